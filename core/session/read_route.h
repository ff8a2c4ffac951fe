#pragma once
// The read-only route: where the session's reads that need not see its own last write go
// (statistics and charts, the data of reports that only read, the financial reports, the
// debtors' list, the big lists' searches). Everything that writes, locks or reads back what it
// just wrote stays on the session's own connection.
//
// With a second connect string set (command line "-csr" or "-csre", as "-cs"/"-cse" give the
// first; else the keys standby_mode, standby_host, standby_user, standby_password of section
// "server", user and password defaulting to the session's), the route opens, at its first use,
// a read-only session there: read-only transactions, no temporary tables, and a statement limit
// for reports ([server] standby_statement_timeout, seconds, default 1800). It reads a hot
// standby, where no read holds a lock the primary waits for. A write through it is refused
// (ORA-16000, in the user's words). Without the string the route is the session's connection,
// as before.
//
// A read that must see the session's own last write stays on the primary: while the session's
// transaction holds writes, and after it committed until the standby has replayed that far.
//
// A standby that cannot be reached, or stops while a read runs, sends the reads to the primary:
// the user hears it once (a status message) and the log gets the reason; the read is run again
// there. The standby is tried again after [server] standby_retry seconds (default 60).
//
// How old the standby's data is: its lag (now() - pg_last_xact_replay_timestamp(), and 0 when
// it has replayed all it received). Past [server] standby_max_lag seconds (default 60) Note()
// gives the text a page shows beside its rows, and the user hears it once while it lasts.

#include "base/db_connection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TBrovixConnection;

// The second connect string of the command line ("-csr" plain, "-csre" base64; any case);
// empty when there is none.
QString CommandLineStandbyConnectionString(const QStringList &arguments);

class TReadOnlyRoute
{
public:
    // Session null: the process's session (CurrentConnection()) at each use.
    explicit TReadOnlyRoute(TBrovixConnection *Session = nullptr);
    ~TReadOnlyRoute();
    TReadOnlyRoute(const TReadOnlyRoute &) = delete;
    TReadOnlyRoute &operator=(const TReadOnlyRoute &) = delete;

    // The standby's string as given (command line first, then the settings), with the
    // session's user and password where it names none; empty when no standby is set.
    QString StandbyConnectionString() const;
    bool StandbySet() const { return !StandbyConnectionString().isEmpty(); }

    // The connection a read runs on: the standby's (opened at the first call) or, without a
    // standby or when it cannot be reached, the session's. Null without a session.
    TbuDBConnection *Connection();
    // Runs Work on Connection(); when the standby is lost during it, falls back and runs Work
    // again on the session's connection; a read the standby cancelled for its replay, or one
    // naming a relation it has not (a temporary table of the session), runs again there too.
    // Other errors reach the caller.
    void Run(const std::function<void(TbuDBConnection *DB)> &Work);

    // The last read ran on the standby.
    bool OnStandby() const { return FOnStandby; }
    // The standby is set but the reads go to the primary.
    bool FellBack() const { return FFellBack; }
    // The standby's lag in seconds (0 on the primary or when the standby has replayed all it
    // received), read from the standby now.
    double Lag();
    // What a page says beside its rows: the fallback, or the time its data is as of when the
    // standby lags more than the setting; empty otherwise.
    QString Note();

    // The text the user hears once per fallback; by default the session's status message.
    std::function<void(const QString &Text)> OnNotice;
    // Forgets the standby's session (the next read opens it again).
    void Reset();
    // The session wrote and committed: reads stay on the primary until the standby has it.
    void NoteWrite();

private:
    TBrovixConnection *Session() const;
    bool OpenStandby(QString &Why);
    void FallBack(const QString &Why);
    void Notice(const QString &Text);
    // Tells the user, once while it lasts, that the standby's data is older than the setting.
    void TellAge();
    void Follow(TbuDBConnection *Primary);
    // The standby has not yet replayed the session's last commit.
    bool BehindOwnWrite(TbuDBConnection *Primary);

    TBrovixConnection *FSession = nullptr;
    std::unique_ptr<TbuDBConnection> FStandby;
    QString FStandbyFor; // the session's user@database the standby was opened for
    qint64 FRetryAt = 0; // msecs since epoch before which the standby is not tried again
    bool FOnStandby = false;
    bool FFellBack = false;
    bool FNoticeSaid = false;
    bool FAgeSaid = false;
    TbuDBConnection *FFollowed = nullptr; // the primary whose commits are followed
    quint64 FSeenCommits = 0;             // its write commits when last looked at
    bool FWrote = false;                  // a commit since the last position was read
    QString FWriteLsn;                    // the primary's position after the session's last commit
};

// The route of the process's session (made at the first call); null when there is no session.
TReadOnlyRoute *ReadOnlyRoute();
// Runs Work on the read-only route of the process's session; false without a session.
bool RunReadOnly(const std::function<void(TbuDBConnection *DB)> &Work);
// The process's route's note for a page (empty without a session).
QString ReadOnlyNote();
// Sql names a temporary table of the process's session (whose rows only that session has): it
// must run there, not on the route.
bool ReadsSessionTables(const QString &Sql);
