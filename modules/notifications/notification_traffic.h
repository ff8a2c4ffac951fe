#pragma once
// The traffic panel under a service group's notifications, to help set traffic thresholds: the
// group's rated usage and its cost in a chosen month (from its first moment to the next
// month's), its traffic of the previous day and its average daily traffic over a number of days,
// for all services or one type. Each figure is shown in its own unit (durations for class "T").

#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;

class TNotificationTrafficPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TNotificationTrafficPanel(QWidget *AParent = nullptr);

    qint64 ServiceGroupId() const { return FServiceGroupId; }
    // Shows the group's figures for the current month.
    void SetServiceGroup(qint64 AServiceGroupId);
    // The group's service class: "T" measures durations, others kilobytes. The unit lists follow.
    void SetServiceClass(const QString &AClass);
    const QString &ServiceClass() const { return FServiceClass; }
    // All three figures; the month's volume and cost; the previous day; the average.
    void Recalc();
    void RecalcMonth();
    void RecalcLastDay();
    void RecalcNDays();
    // The moment the previous day and the average count back from (default: now). Tests fix it.
    QDateTime Now() const;
    QDateTime FixedNow;

    QDateEdit *edMonth = nullptr;
    QComboBox *cbServiceType = nullptr, *cbUnits = nullptr, *cbUnitsLastDays = nullptr, *cbUnitsNDays = nullptr;
    QPushButton *btnRecalc = nullptr, *btnRecalcLastDay = nullptr, *btnRecalcNDays = nullptr;
    QLabel *lblTraffic = nullptr, *lblCost = nullptr, *lblTrafficLastDay = nullptr, *lblTrafficNDays = nullptr;
    QSpinBox *edDays = nullptr;
    QCheckBox *chbInclPrevDay = nullptr;

private:
    QString Format(const QString &ATraffic, qint64 ADays, QComboBox *AUnits) const;
    qint64 FServiceGroupId = 0;
    QString FServiceClass;
    qint64 FKBytes = 1024;
};
