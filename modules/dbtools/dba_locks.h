#pragma once
// The server's locks ("Все": every lock held or awaited, the blocking ones marked) and its
// blocking pairs ("Взаимные", with the statements of both sessions), and the window of the
// active sessions; each list is read on refresh only and changes nothing on the server.

#include "dbtools/data/db_tools.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;
class TbuDBConnection;
class TframeDBASessions;

class TfrmDBALocks : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDBALocks(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    void Refresh();
    // Shows "Все" positioned on the lock of the pair's blocker (unchanged when it holds none).
    void GoToCurrentLock(const TDbBlockPair &APair);
    // The sessions window on the current lock's session.
    TframeDBASessions *ShowCurrentSession();
    QList<TDbLock> Locks() const { return FLocks; }
    QList<TDbBlockPair> Pairs() const { return FPairs; }
    int CurrentLock() const;
    int CurrentPair() const;
    bool SelectPair(qint64 ABlockedSid);
    // "Значение записи" of the current row of the page shown (window modal, freed on close).
    QDialog *ShowRecord();

    QTabWidget *pcPages = nullptr;
    QTreeWidget *frameDBALocks = nullptr, *frameDBASelfLocks = nullptr;
    QPlainTextEdit *reSqlBlocker = nullptr, *reSqlBlocked = nullptr;
    QAction *acRefresh = nullptr, *acShowSession = nullptr, *acGoToBlocker = nullptr, *acView = nullptr;

private:
    void FillLocks();
    void FillPairs();
    void UpdateActions();
    TbuDBConnection *FDB = nullptr;
    QList<TDbLock> FLocks;
    QList<TDbBlockPair> FPairs;
    bool FPairsRead = false;
};

// "Активные сессии": the server's sessions, with the statement of the current one below.
class TframeDBASessions : public QDialog
{
    Q_OBJECT
public:
    explicit TframeDBASessions(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    void Refresh();
    bool GoToActiveSession(qint64 ASid, qint64 ASerial);
    QList<TDbSession> Sessions() const { return FSessions; }
    int Current() const;

    // "Статистика SQL", read when its page is first chosen and on refresh after.
    void RefreshSqlStat();
    QList<TSqlStatRow> SqlStat() const { return FSqlStat; }

    // The current session ended after the question; the server's refusal or note is shown.
    void StopCurrentSession();

    QAction *acActiveOnly = nullptr, *acRefresh = nullptr, *acHideBGSessions = nullptr, *acKillSession = nullptr;
    QTabWidget *pcPages = nullptr;
    QTreeWidget *vstSessions = nullptr, *vstSqlStat = nullptr;
    QPlainTextEdit *reFullText = nullptr, *reSqlFullText = nullptr;

private:
    void UpdateActions();
    TbuDBConnection *FDB = nullptr;
    QList<TDbSession> FSessions;
    QList<TSqlStatRow> FSqlStat;
    bool FSqlStatRead = false;
    bool FCanStop = false;
};

TfrmDBALocks *ShowDBALocks(QWidget *AOwner, TbuDBConnection *ADB);
TframeDBASessions *ShowDBASessions(QWidget *AOwner, TbuDBConnection *ADB);
