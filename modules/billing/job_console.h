#pragma once
// The billing job console: every server job grouped by its category, one row per job and
// company, with its state and status; the operator starts and stops a job, views and clears its
// queue (through the database's routines, by the job's code and company) and reads its full
// state in the job state window.

#include "billing/data/console_routines.h"

#include <QDateTime>
#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

// The state of one job as two groups of captions and values: the job and its state.
class TfrmJobState : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmJobState(QWidget *Parent = nullptr);
    void Preload(const TJobRow &ARow);
    QTreeWidget *vstData = nullptr;
};

class TframeJobConsole : public QWidget
{
    Q_OBJECT
public:
    explicit TframeJobConsole(QWidget *Parent = nullptr);
    ~TframeJobConsole() override;
    void Setup(TbuDBConnection *ADB);
    // Reads every job again; the focused one stays focused.
    void Refresh();
    // Reads the focused job again; a beep without one.
    void RefreshCurrent();
    const TJobRow *CurrentJob() const;
    bool SelectJob(const QString &ACode, qint64 ACompanyId = 0);
    QTreeWidgetItem *JobItem(const QString &ACode, qint64 ACompanyId = 0) const;
    void UpdateActions();

    void StartJob();
    void StopJob();
    void ClearQueue();
    void ViewQueue();
    void ShowInfo();
    void SendBreak();

    // How a start is asked for: the start dialog of the suite by default (none when the job's
    // parameter dialog asked to start at once, AutoStart); true when started.
    std::function<bool(QWidget *Owner, const TJobRow &Row, bool AutoStart)> AskAndStart;
    // The job's parameter dialog before the start: -1 the job has none, 0 cancelled or nothing
    // queued (no start is offered), 1 queued; AutoStart is the dialog's start-at-once choice,
    // Unqueue takes what it queued out again (a deletion whose start is declined).
    std::function<int(QWidget *Owner, const TJobRow &Row, bool &AutoStart, std::function<void()> &Unqueue)>
        OpenJobParams;
    // Shows the queue or the state window; modal by default.
    std::function<void(QDialog *Dialog)> ShowDialog;
    // Shows a job's parameter dialog (modal by default); its result.
    std::function<int(QDialog *Dialog)> ExecParams;
    // The client notification job's dialog: the notifications of clients, this user's marks; its
    // modal result (mrOk or mrCancel). Default: the notifications frame in a dialog form.
    std::function<int(QWidget *Owner)> ShowNotifyClients;
    // How a deletion job is fed: -1 cancelled, 0 by calls, 1 by files; the mode dialog by default.
    std::function<int(QWidget *Owner)> AskDelCallsMode;
    // The connected user may switch the job processing: the schema's owner, or one with the
    // right to edit "JOB_PROCESSING" (the server checks it again).
    std::function<bool()> MaySwitchProcessing;

    // The files of the last deletion by files and their period, kept for the next one (the period
    // also between sessions).
    QList<qint64> FFiles;
    QDateTime FFilesBeginDt, FFilesEndDt;
    // Switches the job processing over (an allowed user); reads the switch again.
    void SwitchJobProcessing();

    QToolBar *tbMain = nullptr;
    QAction *acJobStart = nullptr, *acJobStop = nullptr, *acJobTableClear = nullptr, *acJobTableView = nullptr,
            *acJobInfo = nullptr, *acJobInfoRefresh = nullptr, *acRefresh = nullptr, *acJobBreak = nullptr,
            *acJobQueueProcesses = nullptr;
    QComboBox *cbJtType = nullptr, *cbJtState = nullptr;
    QCheckBox *cbCheckJobCount = nullptr;
    QTreeWidget *tvJobs = nullptr;
    QPlainTextEdit *memInfo = nullptr;

    enum { colName, colState, colStatus, colCount, colCompany };

private:
    void Fill();
    bool Accept(const TJobRow &ARow) const;
    void SetRowItem(QTreeWidgetItem *AItem, const TJobRow &ARow);
    void FocusChanged();
    TbuDBConnection *FDB = nullptr;
    QList<TJobRow> FRows;
    bool FFirstRefresh = true;
    // Once hidden (not the owner, or the switch cannot be read) the switch stays hidden.
    bool FSwitchHidden = false;
    QList<QAction *> FSwitchSeparators;
    void RefreshSwitch();
};

// The client notification job's dialog, of the notifications module above this one, which the
// program installs at start: its modal result (mrOk or mrCancel). Unset: cancelled.
extern std::function<int(QWidget *Owner, TbuDBConnection *ADB)> NotifyClientsDialog;
