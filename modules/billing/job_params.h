#pragma once
// The parameter dialogs of the billing jobs that the console opens before a start: the bills of
// service groups, the recount of periodic charges, the archiving date, the call filter panel with
// the call selection for re-rating or deletion, and the internet record selection. Each dialog
// queues its work on OK through the database's routines and closes with OK only when something
// was queued; Cancel, a declined check or nothing queued ends the command.

#include "billing/data/job_param_routines.h"

#include <QDialog>
#include <QWidget>

#include <QHash>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class TbuDBConnection;

// A dialog of a job start: the job, its company and the start-at-once choice.
class TfrmJobParamsBase : public QDialog
{
    Q_OBJECT
public:
    TfrmJobParamsBase(QWidget *Parent, TbuDBConnection *ADB);
    QString _JobName, _JobTitle;
    qint64 CompanyId = 0;
    bool _StartJob = false;
    QCheckBox *cbStartJob = nullptr;
    QPushButton *btnOk = nullptr;
    // The id of the rows a selection queued (0 for the other dialogs).
    qint64 QueueId = 0;
    void accept() override;
    // Takes what this dialog queued out of the queue again, where that is possible.
    virtual void Unqueue() {}

protected:
    // Queues the work; the number of rows queued. Raises on bad input.
    virtual qint64 Queue() = 0;
    // Asks before adding to a queue that still holds work; false when the user declined.
    bool CheckQueue();
    void showEvent(QShowEvent *Event) override;
    QWidget *FBody = nullptr;
    TbuDBConnection *FDB = nullptr;
    bool FHasStartJob = true;
};

// Bills: "Выбор услуг".
class TfrmSelectClientService : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmSelectClientService(QWidget *Parent, TbuDBConnection *ADB);
    QDateEdit *edFrom = nullptr, *edTo = nullptr, *edCreate = nullptr;
    QListWidget *vstDocs = nullptr, *lstGroups = nullptr;
    QLineEdit *edGroupFilter = nullptr;
    QComboBox *cbOperator = nullptr, *cbBillGroup = nullptr;
    QCheckBox *chbNumerate = nullptr;
    // The service types to bill, where the installation uses them.
    QWidget *pnlServiceTypes = nullptr;
    QLabel *lblServiceTypes = nullptr;
    QToolButton *btnSelectST = nullptr, *btnClearST = nullptr;
    QString FSrvTypes; // comma-separated ids

protected:
    qint64 Queue() override;

private:
    void UpdateServiceTypesLabel();
    // The period, the document types and the service types are kept between sessions.
    void ReadSettings();
    void WriteSettings(const QList<qint64> &ADocTypeIds);
    bool FOperatorShown = false, FNumerateShown = false, FServiceTypesShown = false;
    QString FPeriodPreset;
};

// Recount of periodic charges: "Перерасчет абонентской платы".
class TfrmRPeriodicWires : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmRPeriodicWires(QWidget *Parent, TbuDBConnection *ADB);
    QComboBox *cbOperType = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateEnd = nullptr;
    QPushButton *lbServices = nullptr;
    QLineEdit *edWires = nullptr;
    QList<qint64> SrvGroupsIDs;
    void UpdateServicesLabel();

protected:
    qint64 Queue() override;
};

// Archiving: "Архивирование звонков".
class TfrmSelectArcDate : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmSelectArcDate(QWidget *Parent, TbuDBConnection *ADB);
    QDateEdit *DateEdit1 = nullptr;

protected:
    qint64 Queue() override;
};

// The call filter panel.
class TframeCallListParams : public QWidget
{
    Q_OBJECT
public:
    TframeCallListParams(QWidget *Parent, TbuDBConnection *ADB);
    // Keeps the period and the services' filter text for the next session.
    ~TframeCallListParams() override;
    // Takes the class and the period and filter text kept last.
    void Init(const QString &AServiceClass);
    // The filter of the controls; raises "Неверный диапазон дат", "Неверная длительность звонка".
    void ControlsToParams(TCallsListParams &Params) const;
    void ResetControls();
    QCheckBox *cbAllDates = nullptr;
    QDateTimeEdit *edDtFr = nullptr, *edDtTo = nullptr;
    QTimeEdit *edTimeOfDay1 = nullptr, *edTimeOfDay2 = nullptr;
    QLineEdit *edCallLength1 = nullptr, *edCallLength2 = nullptr;
    QPushButton *lbSources = nullptr, *lbCallTypes = nullptr, *lbServices = nullptr, *lbPhoneCode = nullptr;
    QLineEdit *edPhones = nullptr, *edLines = nullptr;
    QStringList FCallTypes;
    QList<qint64> FSources, FServices, FPhoneCodes;
    void RefreshLabels();

    // The services' filter text.
    QString FFilter;

private:
    QString Section() const;
    void ChosenLabel(QPushButton *ALabel, const QString &AKind, const QString &AWhat, const QStringList &ACodes);
    TbuDBConnection *FDB = nullptr;
    QString FServiceClass = QStringLiteral("T");
    QString FPeriodPreset, FSection;
    // The names of the chosen records' references, loaded once.
    QHash<QString, QHash<QString, QString>> FNames;
};

// Calls for REBILL and DEL_CALLS: "Выбор звонков по параметрам".
class TfrmRebillParams : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmRebillParams(QWidget *Parent, TbuDBConnection *ADB);
    TframeCallListParams *FframeCallListParams = nullptr;
    QPushButton *btClear = nullptr;
    void Unqueue() override;

protected:
    qint64 Queue() override;
    void showEvent(QShowEvent *Event) override;
};

// Internet records for IREBILL and DEL_I_CALLS: "Выбор Интернет записей по параметрам".
class TfrmIRebillParams : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmIRebillParams(QWidget *Parent, TbuDBConnection *ADB);
    QDateTimeEdit *edDateFrom = nullptr, *edDateTo = nullptr;
    QPushButton *lbSources = nullptr, *lbServices = nullptr, *btCallTypes = nullptr;
    QLineEdit *edIntfs = nullptr, *edCallTypes = nullptr;
    QPushButton *btClear = nullptr;
    TIStatListParams FParams;
    void RefreshLabels();
    void Unqueue() override;

protected:
    qint64 Queue() override;
};

// Picks ids from id and name pairs in a checkable list; false on Cancel. Replaceable by tests.
// AFilter, when given, is the filter text shown at first and, on OK, the one the user left.
extern std::function<bool(QWidget *Owner, const QString &ACaption, const QList<QPair<QString, QString>> &AItems,
                          QStringList &AChecked, QString *AFilter)>
    PickJobParamItems;

// The parameter dialog of the job code, or null for a job without one.
TfrmJobParamsBase *CreateJobParamsDialog(QWidget *Parent, TbuDBConnection *ADB, const QString &ACode);
// The dialog of a job that a module above this one makes; the program registers it at start.
void RegisterJobParamsDialog(const QString &ACode,
                             const std::function<TfrmJobParamsBase *(QWidget *, TbuDBConnection *)> &AMake);
