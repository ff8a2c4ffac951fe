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
class QRadioButton;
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
    // Queues the work; the number of rows queued, -1 when the user declined a question (the dialog
    // stays open), kCheckDeclined when he declined the check of what was queued (nothing stays
    // queued and the dialog ends with Cancel). Raises on bad input.
    virtual qint64 Queue() = 0;
    static constexpr qint64 kCheckDeclined = -2;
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
    QPushButton *btnSelectGroups = nullptr;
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
    QString FFilter; // the entity selector's filter text, kept between sessions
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
    QLineEdit *edPhones = nullptr, *edLines = nullptr, *edExtIn = nullptr, *edExtOut = nullptr, *edHWA = nullptr,
              *edFlags = nullptr;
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
    QString FFilter; // the entity selector's filter text, kept between sessions
    void RefreshLabels();
    void Unqueue() override;
    void done(int Result) override;

protected:
    qint64 Queue() override;

private:
    QString FPeriodPreset;
};

// How a deletion job is fed: "Параметры вызова задания", by calls or by whole files. The choice
// is kept for the next time whatever the result.
class TfrmJTDelCallsOptions : public QDialog
{
    Q_OBJECT
public:
    enum TJtDelCallsMode { dcmByCalls = 0, dcmByFiles = 1 };
    explicit TfrmJTDelCallsOptions(QWidget *Parent = nullptr);
    ~TfrmJTDelCallsOptions() override;
    TJtDelCallsMode Mode() const;
    QRadioButton *rbCalls = nullptr, *rbFiles = nullptr;
};

// The loaded files whose rated records a deletion job takes: the files of the class loaded in a
// period, ticked; OK queues every rated record of the ticked files once.
class TfrmDelCallsByFiles : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TfrmDelCallsByFiles(QWidget *Parent, TbuDBConnection *ADB);
    QString ServiceClass = QStringLiteral("T");
    // In: the files and the period chosen last; out after OK: those of this choice.
    QList<qint64> Files;
    QDateTime FilesBeginDt, FilesEndDt;
    QDateTimeEdit *edFrom = nullptr, *edTo = nullptr;
    QCheckBox *cbNoEnd = nullptr;
    QListWidget *lstFiles = nullptr;
    QPushButton *btnRefresh = nullptr;
    void RefreshFiles();
    void Unqueue() override;

protected:
    qint64 Queue() override;
    void showEvent(QShowEvent *Event) override;
};

struct TSelectClientEntityCallBackExtraData;
// The client-entity selector of the suite shown modally over the exchange record (its checked ids
// and filter text in and out); true on OK. Replaceable by tests.
extern std::function<bool(QWidget *Owner, TSelectClientEntityCallBackExtraData &AData)> PickClientEntities;

// Picks ids from id and name pairs in a checkable list; false on Cancel. Replaceable by tests.
// AFilter, when given, is the filter text shown at first and, on OK, the one the user left.
extern std::function<bool(QWidget *Owner, const QString &ACaption, const QList<QPair<QString, QString>> &AItems,
                          QStringList &AChecked, QString *AFilter)>
    PickJobParamItems;

// True when the job's queue holds no unfinished work of the company, or the user goes on after
// the question "В очереди для ... существуют незавершенные задания".
bool CheckJobQueue(QWidget *Owner, TbuDBConnection *ADB, const QString &ACode, const QString &AName, qint64 ACompanyId);

// The services of a selection whose months are billed already, listed in services_temp, shown for
// the user's decision (the marked-services list); true to keep the selection. Replaceable by tests.
extern std::function<bool(QWidget *Owner, TbuDBConnection *ADB)> ConfirmBilledServices;

// The parameter dialog of the job code, or null for a job without one.
TfrmJobParamsBase *CreateJobParamsDialog(QWidget *Parent, TbuDBConnection *ADB, const QString &ACode);
// The dialog of a job that a module above this one makes; the program registers it at start.
void RegisterJobParamsDialog(const QString &ACode,
                             const std::function<TfrmJobParamsBase *(QWidget *, TbuDBConnection *)> &AMake);
