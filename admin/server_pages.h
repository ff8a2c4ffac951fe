#pragma once
// bxAdmin's server pages: the host's processes, the database sessions (active and history)
// and the host-command console; and the sequence alignment dialog; the import tables of the metadata.

#include "data/server_tools.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;
class TbuDatabase;

// The stop confirmation with its "Принудительно" box; returns false on anything but OK.
bool ConfirmStop(QWidget *AOwner, const QString &AMessage, bool &AForced);

class TframeProcesses : public QWidget
{
    Q_OBJECT
public:
    explicit TframeProcesses(TbuDBConnection *ADB, QWidget *Parent = nullptr);

    void Refresh();
    // Makes the process current; false (and a beep) when it is not listed.
    bool GoToProcess(qint64 APid);
    const QList<TProcessRow> &Rows() const { return FRows; }
    qint64 CurrentPid() const;
    // What the page's stop does for the selected processes: the plain and the forced ids.
    void StopSelected();
    std::function<void(qint64)> OnGoToSession;

    QAction *acAsTree = nullptr, *acUsers = nullptr, *acOnlySessions = nullptr, *acKillProcess = nullptr,
            *acGoToSession = nullptr, *acRefresh = nullptr;
    QTreeWidget *vstProcesses = nullptr;

private:
    void Fill();
    void UpdateActions();

    TbuDBConnection *FDB;
    QList<TProcessRow> FRows;
    qint64 FOwnPid = 0;
    bool FCanBrowse = false, FCanDelete = false;
};

class TframeAllSessions : public QWidget
{
    Q_OBJECT
public:
    explicit TframeAllSessions(TbuDBConnection *ADB, QWidget *Parent = nullptr);

    void Refresh();
    void RefreshHistory();
    bool GoToSession(qint64 ASessionId);
    bool GoToSpid(qint64 ASpid);
    void StopSelected();
    const QList<TServerSession> &Sessions() const { return FSessions; }
    std::function<void(qint64)> OnGoToProcess;

    QTabWidget *PageControl = nullptr;
    QAction *acHideBGSessions = nullptr, *acKillSession = nullptr, *acGoToProcess = nullptr, *acRefresh = nullptr,
            *acOnlyActive = nullptr, *acHistoryGoToProcess = nullptr;
    QTreeWidget *vstActive = nullptr, *vstHistory = nullptr;
    QComboBox *cmbApplication = nullptr, *cmbPerson = nullptr;
    QDateTimeEdit *edFrom = nullptr, *edTo = nullptr;

private:
    void FillActive();
    void UpdateActions();

    TbuDBConnection *FDB;
    QList<TServerSession> FSessions;
    QList<TSessionHistoryRow> FHistory;
    qint64 FOwnSessionId = 0;
    bool FCanDelete = false;
};

class TframeCommand : public QWidget
{
    Q_OBJECT
public:
    explicit TframeCommand(TbuDBConnection *ADB, QWidget *Parent = nullptr);
    ~TframeCommand() override { SaveState(); }

    void Run();
    void ShowResult();
    void SaveState();
    QStringList History() const;
    const QByteArray &RawOutput() const { return FOutput; }

    QComboBox *cmbCmd = nullptr, *cmbCodePage = nullptr;
    QPushButton *btnRun = nullptr;
    QCheckBox *chkGZ = nullptr, *chkPS = nullptr;
    QTextEdit *reResult = nullptr;

private:
    TbuDBConnection *FDB;
    QByteArray FOutput;
};

class TfrmSequences : public QDialog
{
    Q_OBJECT
public:
    TfrmSequences(TbuDBConnection *ADB, const QList<TSequencePair> &APairs, QWidget *Parent = nullptr);

    void Check();
    // Asks before aligning one sequence (tests answer it).
    std::function<bool(const TSequencePair &, const TSequenceState &)> OnConfirm;

    QPushButton *btCheck = nullptr, *btStop = nullptr;
    QCheckBox *TntCheckBox1 = nullptr, *TntCheckBox2 = nullptr;
    QPlainTextEdit *mmLog = nullptr;
    QLabel *lbInfo = nullptr, *lbClear = nullptr;

private:
    TbuDBConnection *FDB;
    QList<TSequencePair> FPairs;
    bool FStop = false;
};

// One import table of the metadata: its name, caption and columns.
struct TImportTableDef
{
    QString Name, Caption;
    QList<TTableImportColumn> Columns; // every data column except "rowid"
    QStringList Offered;          // the columns offered to the mapping (no "brovix_")
};

QList<TImportTableDef> ImportTables(const TbuDatabase *ADatabase);

