#pragma once
// The background tasks on screen: the list of tasks in a window of its own (TframeWinSrvQueue)
// with the task actions, and the task card (TfrmWinSrvQueue) with its main data, the parameter
// page of its type, its schedule, its processing log and its mails. The card saves the task,
// its schedule and its parameters as one unit, which the database plans at once.

#include "tasks/data/task_routines.h"
#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QTreeWidget;

class TframeWinSrvQueue : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeWinSrvQueue(QObject *AOwner = nullptr);

    void Reload();
    qint64 CurrentId() const;
    bool GoToID(qint64 Id);
    const TTaskRow *Current() const;

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    // "start_task", "stop_task" or "force_exec_task" for the current task.
    void RunTaskAction(const QString &Procedure);
    // Edit and delete follow the rights, and never a task a session is processing.
    void UpdateActions();

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acRefresh = nullptr, *acStartTask = nullptr,
            *acStopTask = nullptr, *acForceExec = nullptr;
    QMenu *pmData = nullptr;
    QTreeWidget *tvList = nullptr;

protected:
    void DoRefresh() override;
    void DoLoadData() override;

private:
    void ReRead(qint64 Id);
    void Fill(int Index);

    QList<TTaskRow> FRows;
};

class TfrmWinSrvQueue : public QDialog
{
    Q_OBJECT
public:
    // Id 0: a new task.
    TfrmWinSrvQueue(QWidget *Parent, qint64 Id);

    qint64 Id() const { return FId; }
    void done(int R) override;
    // The input of the card, checked; throws with the message for the user.
    TTaskInput Input() const;

    // The schedule page's row dialog; tests replace it. False on Cancel.
    static std::function<bool(QWidget *, TTaskSchedule &)> &EditScheduleRow();
    void AddScheduleRow();
    void EditScheduleRowAt(int Row);
    void DeleteScheduleRow(int Row);

    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr, *tsParams = nullptr, *tsSchedule = nullptr, *tsLog = nullptr, *tsMails = nullptr;
    QComboBox *cmbType = nullptr;
    QLineEdit *edName = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    QCheckBox *chkDebug = nullptr, *chkEnabled = nullptr;
    QStackedWidget *stParams = nullptr;
    // The report page.
    QWidget *pgReport = nullptr;
    QComboBox *cmbReport = nullptr, *cmbFormat = nullptr;
    QPushButton *btnReportParams = nullptr;
    // "Дополнительные параметры...": the report asks its parameters as a task's; true when it
    // finished and its parameters are kept for the save.
    bool AskReportParams();
    QLineEdit *edFileName = nullptr, *edSender = nullptr, *edMailList = nullptr, *edCopyList = nullptr, *edSubject = nullptr;
    QPlainTextEdit *memMessage = nullptr;
    // The script page.
    QWidget *pgScript = nullptr;
    QComboBox *cmbScript = nullptr;
    // The listing page: a service group's call listing of a period, mailed as a PDF (the mail
    // fields are those of the report page).
    QWidget *pgListing = nullptr;
    QLineEdit *edGroup = nullptr;
    QLabel *lblGroupName = nullptr;
    QPushButton *btnGroup = nullptr;
    QDateEdit *edListFrom = nullptr, *edListTo = nullptr;
    QComboBox *cmbListType = nullptr;
    QListWidget *lstCallTypes = nullptr;
    // The ticked call types' letters in list order; empty when all are ticked.
    QString ListingCallTypes() const;
    // Picks the listing's service group; tests replace it. False on Cancel.
    static std::function<bool(QWidget *, qint64 &)> &PickServiceGroup();
    QTreeWidget *tvSchedule = nullptr, *tvLog = nullptr, *tvMails = nullptr;

private:
    void PageChanged(int Index);
    void BuildParamsPage();
    QWidget *MailGroup(QWidget *Parent, const QString &FileName, const QString &Sender, const QString &MailList,
                       const QString &CopyList, const QString &Subject, const QString &Message);
    void ShowGroupName();
    void FillSchedule();
    void LoadLog();
    void LoadMails();

    qint64 FId = 0;
    QString FParamsType; // the type whose page is built; empty: none yet
    bool FLogLoaded = false, FMailsLoaded = false;
    QList<TTaskSchedule> FSchedule;
    QList<TTaskRef> FPeriods;
    QList<TDayGroup> FDayGroups;
    qint64 FStoredReportId = 0;
    QString FStoredReportParams;
};

class TfrmWinSrvQueueSchedule : public QDialog
{
    Q_OBJECT
public:
    TfrmWinSrvQueueSchedule(QWidget *Parent, const TTaskSchedule &Row, const QList<TTaskRef> &Periods,
                            const QList<TDayGroup> &DayGroups, bool IsNew);
    TTaskSchedule Row() const;
    void done(int R) override;

    QDateTimeEdit *edStart = nullptr;
    QDateEdit *edStop = nullptr;
    QComboBox *cmbPeriod = nullptr, *cmbDayGroup = nullptr;
};

// Opens the task list (one window at a time).
void ShowWinSrvQueue();
void RegisterTaskClasses();
