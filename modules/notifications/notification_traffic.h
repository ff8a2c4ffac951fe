#pragma once
// The traffic panel under a service group's notifications, to help set traffic thresholds: the
// group's rated usage and its cost in the current month, or in a statistics period (a day, hour,
// week or month, or the one before it) when the schema has them; its traffic of the previous day
// and its average daily traffic over a number of days, for all services or one type; the volume
// and cost optionally only over chosen destination codes or a code mask. Each figure is shown in
// its own unit (durations for class "T"); units and service type are kept per service class.

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

class TNotificationTrafficPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TNotificationTrafficPanel(QWidget *AParent = nullptr);

    qint64 ServiceGroupId() const { return FServiceGroupId; }
    // Shows the group's figures.
    void SetServiceGroup(qint64 AServiceGroupId);
    // The group's service class: "T" measures durations, others kilobytes. The unit lists and
    // the service type take the choices saved for that class.
    void SetServiceClass(const QString &AClass);
    const QString &ServiceClass() const { return FServiceClass; }
    // All three figures; the period's volume and cost; the previous day; the average.
    void Recalc();
    void RecalcMonth();
    void RecalcVolume();
    void RecalcCost();
    void RecalcLastDay();
    void RecalcNDays();
    // The settings, in the list's section.
    void LoadSettings(const QString &ASection);
    void SaveSettings(const QString &ASection) const;
    // The destination codes counted: the session's table refilled (with the mask when asked)
    // and their names shown.
    void SetPhoneCodeIds(const QList<qint64> &AIds);
    const QList<qint64> &PhoneCodeIds() const { return FPhoneCodeIdList; }
    bool ByPhoneCodes() const;
    // Whether the schema has statistics periods (then the period and the codes page show).
    bool HasQntTypes() const { return FHasQntTypes; }
    // The moment the figures count back from (default: now). Tests fix it.
    QDateTime Now() const;
    QDateTime FixedNow;
    // Picks destination codes of a class into the list; true on OK. Default: a check list.
    std::function<bool(QWidget *, QList<qint64> &, const QString &)> SelectPhoneCodes;

    QTabWidget *pcStatisticParams = nullptr;
    QWidget *tsMain = nullptr, *tsPhoneCodes = nullptr, *pnlServiceType = nullptr, *pnlQntType = nullptr;
    QComboBox *cbServiceType = nullptr, *cbQntType = nullptr, *cmbCurrency = nullptr;
    QComboBox *cbUnits = nullptr, *cbUnitsLastDays = nullptr, *cbUnitsNDays = nullptr;
    QCheckBox *chbIsPrevQnt = nullptr, *chbInclPrevDay = nullptr, *chbMask = nullptr;
    QPushButton *btnRecalc = nullptr, *btnRecalcLastDay = nullptr, *btnRecalcNDays = nullptr;
    QLabel *lblTraffic = nullptr, *lblCost = nullptr, *lblTrafficLastDay = nullptr, *lblTrafficNDays = nullptr;
    QSpinBox *edDays = nullptr;
    QPlainTextEdit *memPhoneCodes = nullptr, *memPhoneCodeMask = nullptr;
    QToolButton *btPhoneSelect = nullptr, *btPhoneClear = nullptr;

private:
    QString Format(const QString &ATraffic, qint64 ADays, QComboBox *AUnits) const;
    void FillParams(struct TTrafficStatParams &AParams) const;
    void FillPhoneCodes(bool AWithMask);
    void ShowPhoneCodeNames();
    bool PickPhoneCodes(QList<qint64> &AIds);
    void FillServiceTypes();
    qint64 ServiceTypeId() const;
    qint64 FServiceGroupId = 0;
    QString FServiceClass;
    QString FSection;
    qint64 FKBytes = 1024;
    bool FHasQntTypes = false;
    QList<qint64> FPhoneCodeIdList;
    QList<std::pair<qint64, QString>> FServiceTypes;
};
