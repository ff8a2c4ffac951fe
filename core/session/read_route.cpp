/*
 * Sends reads to a standby server when one is configured and falls back to the primary when the
 * standby fails or has not yet replayed the session's own writes. Run asks Connection() for the
 * server, does the work there and repeats it on the primary if the standby could not serve it.
 * Connection() opens the standby on demand, reopens it after a pause and keeps the flags from
 * which Note() tells the user how old the data is. The free functions at the end serve the current
 * session through one shared route.
 */
#include "session/read_route.h"

#include "base/connection_string.h"
#include "base/global_config.h"
#include "base/ora_connection.h"
#include "session/connection_sources.h"
#include "session/session.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kServer = QStringLiteral("server");

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int setting(const char *name, int def)
{
    // A negative setting counts as unset: -5 with default 60 gives 60, while 0 is kept.
    const int v = GlobalReadInteger(kServer, QString::fromLatin1(name), def);
    return v >= 0 ? v : def;
}

QString textOf(const std::exception &e)
{
    if (auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

// A read the standby cancelled because replay needed its rows, or one that names a relation
// the standby has not (a temporary table of the session): the primary has them.
bool primaryHasIt(const EDBError &e)
{
    auto *o = dynamic_cast<const EOciError *>(&e);
    if (!o)
        return false;
    if (o->SqlState() == "42P01")
        return true;
    // The codes alone do not suffice: 40001 is also an ordinary serialization failure, so the
    // message has to name the recovery conflict.
    return (o->SqlState() == "40001" || o->SqlState() == "57P04")
           && o->Text().contains(QLatin1String("conflict with recovery"));
}

QString lagText(double seconds)
{
    // Rounded to whole seconds before the unit is chosen: 119.6 becomes 120 and shows as 2
    // minutes, 7500 as 2 hours 5 minutes.
    const qint64 s = qint64(seconds + 0.5);
    if (s < 120)
        return QStringLiteral("%1 с").arg(s);
    if (s < 7200)
        return QStringLiteral("%1 мин").arg(s / 60);
    return QStringLiteral("%1 ч %2 мин").arg(s / 3600).arg(s % 3600 / 60);
}

const QString kFallbackNote =
    QStringLiteral("Резервный сервер недоступен: данные читаются с основного сервера");

} // namespace

QString CommandLineStandbyConnectionString(const QStringList &arguments)
{
    // Starts after the program name and stops one short of the end, so a key without a value is
    // ignored. The first key found wins.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a.compare(QLatin1String("-csr"), Qt::CaseInsensitive) == 0)
            return arguments.at(i + 1);
        if (a.compare(QLatin1String("-csre"), Qt::CaseInsensitive) == 0)
            return DecodeConnectionString(arguments.at(i + 1));
    }
    return QString();
}

TReadOnlyRoute::TReadOnlyRoute(TBrovixConnection *Session) : FSession(Session) {}

TReadOnlyRoute::~TReadOnlyRoute()
{
    // An error while closing the standby must not leave the destructor, which would end the
    // program.
    try {
        FStandby.reset();
    } catch (...) {
    }
}

TBrovixConnection *TReadOnlyRoute::Session() const
{
    return FSession ? FSession : CurrentConnection();
}

QString TReadOnlyRoute::StandbyConnectionString() const
{
    TBrovixConnection *s = Session();
    QString mode, database, user, password;
    const QString given = s ? CommandLineStandbyConnectionString(s->Arguments()) : QString();
    // A string from the command line replaces the settings as a whole; the two are not mixed.
    if (!given.isEmpty()) {
        ParseConnectionString(given, mode, database, user, password);
    } else {
        // The keys the first string is read from, with the prefix of the second.
        mode = GlobalReadString(kServer, QStringLiteral("standby_mode"), QString());
        database = GlobalReadString(kServer, QStringLiteral("standby_host"), QString());
        user = GlobalReadString(kServer, QStringLiteral("standby_user"), QString());
        password = GlobalReadString(kServer, QStringLiteral("standby_password"), QString());
    }
    database = database.trimmed();
    // No host means no standby, and the empty result switches the route off.
    if (database.isEmpty())
        return QString();
    // A physical standby has the primary's logins: the session's own by default.
    if (TbuDBConnection *db = s ? s->DB() : nullptr) {
        if (mode.isEmpty())
            mode = db->Mode();
        // The session's password is borrowed only for the session's own user. Another user without
        // a password keeps it empty, so the password is not sent under a foreign login.
        if (user.isEmpty()) {
            user = db->User();
            if (password.isEmpty())
                password = db->Password();
        } else if (password.isEmpty() && user.compare(db->User(), Qt::CaseInsensitive) == 0) {
            password = db->Password();
        }
    }
    return MakeConnectionString(mode, database, user, password);
}

void TReadOnlyRoute::NoteWrite()
{
    // Marks a write the commit counter may not show; the next check then takes a fresh log
    // position.
    FWrote = true;
}

// Notices writes by comparing the connection's commit counter with the last one seen: 3 before and
// 4 now sets FWrote. A connection of another class counts as 0, so for it NoteWrite is the way to
// report writes.
void TReadOnlyRoute::Follow(TbuDBConnection *Primary)
{
    auto *ora = dynamic_cast<TbvxOraConnection *>(Primary);
    const quint64 commits = ora ? ora->Service()->WriteCommits() : 0;
    if (FFollowed != Primary) {
        // A position noted on another connection says nothing about this one, so it is dropped.
        FFollowed = Primary;
        FWriteLsn.clear();
        // What it wrote before the route looked is checked once.
        FWrote = commits > 0;
    } else if (commits != FSeenCommits) {
        FWrote = true;
    }
    FSeenCommits = commits;
}

bool TReadOnlyRoute::BehindOwnWrite(TbuDBConnection *Primary)
{
    // Rows of an open transaction are visible to the primary session alone, so its reads have to
    // stay there.
    if (Primary->InWriteTransaction())
        return true;
    if (FWrote) {
        // Past the session's commit: the server's insert position now is at or after it (the
        // write position may not be, with synchronous_commit off).
        FWriteLsn = Primary->Select(QStringLiteral("select pg_current_wal_insert_lsn()::text"), QVariantList()).toString();
        // Cleared after the position has been read: if that query raises, the mark remains and the
        // next check asks again.
        FWrote = false;
    }
    if (FWriteLsn.isEmpty())
        return false;
    // With the write at 0/5000 and replay at 0/4F00 the answer is false and the read stays on the
    // primary. A server that never replayed gives null and counts as caught up.
    const bool replayed =
        FStandby->Select(QStringLiteral("select coalesce(pg_last_wal_replay_lsn() >= cast(:1 as pg_lsn), true)"),
                         QVariantList{FWriteLsn})
            .toBool();
    // Once passed, the position is forgotten, which saves this query until the next write.
    if (replayed)
        FWriteLsn.clear();
    return !replayed;
}

void TReadOnlyRoute::Reset()
{
    // The record of the session's own writes is left alone: those still have to be found on
    // whichever standby comes next.
    FStandby.reset();
    FStandbyFor.clear();
    FRetryAt = 0;
    FOnStandby = false;
    FFellBack = false;
    FNoticeSaid = false;
    FAgeSaid = false;
}

bool TReadOnlyRoute::OpenStandby(QString &Why)
{
    TBrovixConnection *s = Session();
    TbuDBConnection *primary = s->DB();
    QString mode, database, user, password;
    ParseConnectionString(StandbyConnectionString(), mode, database, user, password);
    std::unique_ptr<TbuDBConnection> db = CreateDBConnection(mode);
    auto *ora = dynamic_cast<TbvxOraConnection *>(db.get());
    if (!ora) {
        Why = QStringLiteral("the connection of mode %1 has no read-only session").arg(mode);
        return false;
    }
    // The setting is in seconds and the service takes milliseconds: 1800 becomes 1800000. Set
    // before Connect, so the session starts read-only.
    ora->Service()->SetReadOnly(true, setting("standby_statement_timeout", 1800) * 1000);
    db->SetLoginPrompt(lmNone);
    // The primary's parameters are copied first, because the port, timeout and retry count below
    // replace some of them.
    db->SetParams(primary->Params());
    // The primary's port is not the standby's unless the settings say so.
    db->SetParamValue(QStringLiteral("port"), GlobalReadString(kServer, QStringLiteral("standby_port"),
                                                               primary->ParamValue(QStringLiteral("port"))));
    // At least one second, also when the setting is 0.
    db->SetParamValue(QStringLiteral("login_timeout"), QString::number(qMax(1, setting("standby_connect_timeout", 5))));
    db->SetParamValue(QStringLiteral("retry_count"), QStringLiteral("1"));
    db->SetDatabase(database);
    db->SetUser(user);
    db->SetPassword(password);
    // A failure becomes text in Why instead of an exception, so the caller can go on with the
    // primary.
    try {
        db->Connect();
    } catch (const std::exception &e) {
        Why = textOf(e);
        return false;
    }
    if (!db->Connected()) {
        Why = QStringLiteral("no connection to %1").arg(database);
        return false;
    }
    // A server that is no standby is still accepted, with a log entry.
    if (!ora->Service()->OnStandby())
        s->SQLLog(QStringLiteral("Read-only route: %1 is not a standby; its reads run there in read-only sessions")
                      .arg(database));
    // Stored only when connected, so a failed attempt leaves no half-open standby behind.
    FStandby = std::move(db);
    return true;
}

void TReadOnlyRoute::Notice(const QString &Text)
{
    // A handler takes the place of the session's own message.
    if (OnNotice)
        OnNotice(Text);
    else if (TBrovixConnection *s = Session())
        s->EventMsg(Text);
}

void TReadOnlyRoute::TellAge()
{
    // Once while the standby stays behind; pages that show a note tell it at every read.
    const QString note = Note();
    // The flag is cleared when there is nothing to tell, so the next delay is announced again.
    if (note.isEmpty()) {
        FAgeSaid = false;
        return;
    }
    if (FAgeSaid)
        return;
    FAgeSaid = true;
    Session()->SQLLog(QStringLiteral("Read-only route: ") + note);
    Notice(note);
}

void TReadOnlyRoute::FallBack(const QString &Why)
{
    TBrovixConnection *s = Session();
    FFellBack = true;
    FOnStandby = false;
    // With the default of 60 the next attempt is due 60000 ms from now; until then Connection()
    // gives the primary without trying.
    FRetryAt = nowMs() + qint64(setting("standby_retry", 60)) * 1000;
    // Closes the link but keeps the object until Connection() replaces it. An error here changes
    // nothing, as the standby is given up anyway.
    if (FStandby) {
        try {
            FStandby->Disconnect();
        } catch (...) {
        }
    }
    s->ErrorLog(QStringLiteral("Read-only route: the standby cannot be read, reads go to the primary:\r\n") + Why);
    // The log gets every failure, the user one notice until the standby answers again.
    if (FNoticeSaid)
        return;
    FNoticeSaid = true;
    Notice(kFallbackNote);
}

TbuDBConnection *TReadOnlyRoute::Connection()
{
    TBrovixConnection *s = Session();
    TbuDBConnection *primary = s ? s->DB() : nullptr;
    if (!primary)
        return nullptr;
    const QString standby = StandbyConnectionString();
    // The settings are read at each call, so removing the standby takes effect at the next read
    // and closes the open session.
    if (standby.isEmpty()) {
        if (FStandby)
            Reset();
        return primary;
    }
    // Another login or another standby: the old session is not this one's.
    const QString forWhom = PasswordlessConnectionString(standby) + u'|' + primary->User() + u'@' + primary->Database();
    // The key leaves out the standby's password, so a change of password alone does not reopen a
    // working session.
    if (FStandby && FStandbyFor != forWhom)
        Reset();
    FStandbyFor = forWhom;
    // Must come before BehindOwnWrite, which relies on the write mark set here.
    Follow(primary);
    if (FStandby && FStandby->Connected()) {
        try {
            if (BehindOwnWrite(primary)) {
                FOnStandby = false;
                return primary;
            }
        } catch (const EDBError &e) {
            // An ordinary query error with the standby still connected goes to the caller; a lost
            // standby is left to the reopening below.
            if (!e.IsConnectionLost() && FStandby->Connected())
                throw;
        }
        if (FStandby->Connected()) {
            FOnStandby = true;
            return FStandby.get();
        }
    }
    // During the pause after a failure no connection is tried, so reads do not each wait for the
    // timeout.
    if (FFellBack && nowMs() < FRetryAt)
        return primary;
    FStandby.reset();
    QString why;
    if (!OpenStandby(why)) {
        FallBack(why);
        return primary;
    }
    if (FFellBack)
        s->ErrorLog(QStringLiteral("Read-only route: the standby answers again; reads go to it"));
    FFellBack = false;
    FNoticeSaid = false;
    // A standby just opened may also lack the session's last commit, so it is checked before its
    // first use.
    FOnStandby = !BehindOwnWrite(primary);
    return FOnStandby ? FStandby.get() : primary;
}

// Work may be called twice, first on the standby and again on the primary, so it must start afresh
// each time and drop results of a broken first pass.
void TReadOnlyRoute::Run(const std::function<void(TbuDBConnection *DB)> &Work)
{
    TbuDBConnection *db = Connection();
    if (!db)
        throw EDBError(QStringLiteral("Нет соединения с сервером"), TDBErrorKind::ConnectionLost, 0);
    // On the primary there is nothing to fall back to, so errors go straight to the caller.
    if (db != FStandby.get()) {
        Work(db);
        return;
    }
    try {
        Work(db);
        TellAge();
        return;
    } catch (const EDBError &e) {
        if (primaryHasIt(e)) {
            Session()->SQLLog(QStringLiteral("Read-only route: the standby could not give a read; it runs on the "
                                             "primary\r\n")
                              + e.Message());
            // Concerns this read alone: the standby stays open, and the next call of Connection()
            // may choose it again.
            FOnStandby = false;
        } else if (e.IsConnectionLost() || !FStandby->Connected()) {
            FallBack(e.Message());
        } else {
            throw;
        }
    }
    TbuDBConnection *primary = Session()->DB();
    if (!primary)
        throw EDBError(QStringLiteral("Нет соединения с сервером"), TDBErrorKind::ConnectionLost, 0);
    Work(primary);
}

double TReadOnlyRoute::Lag()
{
    // Zero also when the last read was not served by the standby, whose age then does not matter.
    if (!FOnStandby || !FStandby || !FStandby->Connected())
        return 0;
    const QVariant v = FStandby->Select(
        // Caught up when replay is at or past what was received: a restarted standby receives
        // nothing until it streams again, and then from its segment's beginning, behind what it
        // has replayed; the time of its last replayed commit says nothing of that.
        QStringLiteral("select greatest(case when coalesce(pg_last_wal_receive_lsn() <= "
                       "pg_last_wal_replay_lsn(), true) then 0 else coalesce(extract(epoch from now() - "
                       "pg_last_xact_replay_timestamp()), 0) end, 0)::float8"),
        QVariantList());
    return v.toDouble();
}

QString TReadOnlyRoute::Note()
{
    if (FFellBack)
        return kFallbackNote;
    if (!FOnStandby)
        return QString();
    double lag = 0;
    try {
        lag = Lag();
    } catch (const std::exception &e) {
        // The note is an extra: if the lag cannot be found out, the read still succeeds without
        // one.
        Session()->SQLLog(QStringLiteral("Read-only route: the standby's lag unknown: ") + textOf(e));
        return QString();
    }
    // The limit itself is tolerated: with 60, a lag of 60 seconds gives no note.
    if (lag <= setting("standby_max_lag", 60))
        return QString();
    // A lag of 90 seconds at 12:00:00 gives 11:58:30.
    const QDateTime asOf = QDateTime::currentDateTime().addMSecs(-qint64(lag * 1000));
    return QStringLiteral("Данные на %1 (резервный сервер отстаёт на %2)")
        .arg(asOf.toString(QStringLiteral("HH:mm:ss")), lagText(lag));
}

TReadOnlyRoute *ReadOnlyRoute()
{
    // Made on first use without a session of its own, so it follows whichever connection is
    // current.
    static std::unique_ptr<TReadOnlyRoute> route;
    if (!CurrentConnection())
        return nullptr;
    if (!route)
        route = std::make_unique<TReadOnlyRoute>();
    return route.get();
}

bool RunReadOnly(const std::function<void(TbuDBConnection *DB)> &Work)
{
    TReadOnlyRoute *r = ReadOnlyRoute();
    // False means that Work was not run and the caller has to read in another way; errors of Work
    // itself pass through.
    if (!r || !r->Connection())
        return false;
    r->Run(Work);
    return true;
}

QString ReadOnlyNote()
{
    TReadOnlyRoute *r = ReadOnlyRoute();
    return r ? r->Note() : QString();
}

bool ReadsSessionTables(const QString &Sql)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db || !db->Connected())
        return false;
    // The session makes its temporary tables at connect: their names are read once per connection.
    static const TbuDBConnection *readFor = nullptr;
    static qint32 readForSid = 0;
    static QSet<QString> names;
    // Both are compared because the same object may reconnect: the session number then changes,
    // and with it the temporary tables.
    if (readFor != db || readForSid != db->SessionSID()) {
        names.clear();
        std::unique_ptr<TbuDBRecords> r = db->Select(
            QStringLiteral("select lower(relname) from pg_class where relnamespace = pg_my_temp_schema()"),
            TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        for (; !r->Eof(); r->Next())
            names.insert(r->GetAsString(0));
        // Noted after the names are complete, so a failed query is repeated at the next call.
        readFor = db;
        readForSid = db->SessionSID();
    }
    if (names.isEmpty())
        return false;
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*"));
    // Compares single words without parsing the SQL: pg_temp.Tmp yields "tmp" and is found, but so
    // is a table name inside a literal or a comment.
    for (auto it = word.globalMatch(Sql); it.hasNext();)
        if (names.contains(it.next().captured().toLower()))
            return true;
    return false;
}
