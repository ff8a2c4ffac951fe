/*
 * A connect picks a connection string, opens and checks a new connection beside the current one,
 * and swaps it in only when it is accepted. The connection, its string, the parameters and the
 * last result are kept in the session's private data d, which these methods share. Connect leads
 * through ConnectWithString to the session's DoConnect; the string is then recorded and saved and
 * the rule classes are reset. Reconnect takes the other path and reopens the existing connection
 * object, and DoKeepAlive uses it when a ping fails.
 */
#include "session/session_connector.h"

#include "base/connection_string.h"
#include "base/db_metainfo.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/progress_manager.h"
#include "base/wait_cursor.h"
#include "session/connection_sources.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/multilanguage.h"
#include "session/permissions.h"
#include "session/read_route.h"
#include "session/session_p.h"

#include <typeinfo>

namespace {

const QString kServer = QStringLiteral("server");
const QString kLastLogin = QStringLiteral("last_login");
const QString kLastConnect = QStringLiteral("LastConnect");

// The mode is compared in upper case, so "oci" counts as well as "OCI".
bool isOracleMode(const QString &mode)
{
    const QString m = mode.toUpper();
    return m == QLatin1String("BVX") || m == QLatin1String("OCI");
}

QString errorText(const std::exception &e)
{
    // An Exception gives its own message; for other exceptions the bytes of what() are read in the
    // local 8-bit encoding.
    if (auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// ---- connection strings ----

QString TSessionConnector::ParamValue(const QString &Name) const
{
    // The equals sign belongs to the prefix, so "port" does not match a line such as "portal=1".
    // With "Port=5432" the name "port" gives "5432". The first matching line wins, and a missing
    // name gives a null string.
    const QString prefix = Name + QLatin1Char('=');
    for (const QString &line : d.FParams)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return QString();
}

void TSessionConnector::SetParamValue(const QString &Name, const QString &Value)
{
    const QString prefix = Name + QLatin1Char('=');
    // The first line with this name is replaced in place, with the name in the caller's spelling.
    // That is also the line ParamValue finds, so a later read returns the new value.
    for (QString &line : d.FParams) {
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + Value;
            return;
        }
    }
    d.FParams.append(prefix + Value);
}

void TSessionConnector::SetKeepConnection(quint32 Seconds)
{
    // Seconds come in, milliseconds are kept. 0 stays 0 and switches the keep-alive off; a shorter
    // interval than five seconds is raised, so 3 becomes 3000 and then 5000, while 10 gives 10000.
    quint32 ms = Seconds * 1000;
    if (ms != 0 && ms < 5000)
        ms = 5000;
    d.FKeepConnection = ms;
}

QString TSessionConnector::ChooseConnectionString()
{
    // A connection object that exists, even a closed one, settles the choice: its recorded string
    // is returned and the settings are not read again.
    if (d.FDB)
        return d.FConnStr;

    // The present value is passed as the default, so a key absent from the settings keeps what
    // FParams already holds.
    for (const char *name : {"port", "fetchrows", "postrows", "lock_timeout", "sslmode", "sslrootcert"}) {
        const QString key = QString::fromLatin1(name);
        SetParamValue(key, GlobalReadString(kServer, key, ParamValue(key)));
    }
    SetParamValue(QStringLiteral("application_id"), d.FApplicationName);

    // The sources are tried in order of precedence: command line, shared memory, the saved last
    // login, then the server settings. A later one is read only while the result is still empty,
    // and the shared and saved forms also need their own switch above 0.
    QString result = CommandLineConnectionString(d.FArguments);
    // A parent program hands its password through an inherited pipe, not on the command line.
    if (!result.isEmpty())
        result = RestoreInheritedPassword(d.FArguments, result);
    if (result.isEmpty() && GlobalReadInteger(kServer, QStringLiteral("shared_read"), 0) > 0
        && !d.FSharedMemName.isEmpty())
        result = ReadSharedConnectionString(d.FSharedMemName);
    TGlobalConfig *cfg = GlobalConfig();
    if (result.isEmpty() && GlobalReadInteger(kServer, QStringLiteral("registry_read"), 0) > 0 && cfg)
        result = DecodeConnectionString(cfg->ReadString(kLastLogin, kLastConnect, QString()));
    if (result.isEmpty()) {
        // The ini file is the administrator's, read-only for the programs; its password key is
        // taken as it stands.
        result = MakeConnectionString(GlobalReadString(kServer, QStringLiteral("mode"), QString()),
                                      GlobalReadString(kServer, QStringLiteral("host"), QString()),
                                      GlobalReadString(kServer, QStringLiteral("user"), QString()),
                                      GlobalReadString(kServer, QStringLiteral("password"), QString()), d.FParams);
    }
    // The saved forms and a parent's "-cs" come without the password: it is in the secret store.
    if (cfg)
        result = RestoreConnectionPassword(*cfg, result);
    return result;
}

void TSessionConnector::SaveConnectionString(const QString &ConnStr)
{
    TGlobalConfig *cfg = GlobalConfig();
    const bool toRegistry = GlobalReadInteger(kServer, QStringLiteral("registry_write"), 0) > 0 && cfg;
    const bool toShared =
        GlobalReadInteger(kServer, QStringLiteral("shared_write"), 0) > 0 && !d.FSharedMemName.isEmpty();
    // This return comes before the password is stored, so with both targets off nothing at all is
    // kept.
    if (!toRegistry && !toShared)
        return;
    if (cfg)
        KeepConnectionPassword(*cfg, ConnStr);
    // The password has gone to its own store by now; the text written to either target is made
    // from the string without it.
    const QString text = EncodeConnectionString(PasswordlessConnectionString(ConnStr));
    if (toRegistry)
        cfg->WriteString(kLastLogin, kLastConnect, text);
    // The text is written only if it is shorter than the block size less one; otherwise the block
    // is left alone. The block is created at the first write and kept in d for later saves.
    if (toShared && text.size() < SharedLoginInfoSize - 1) {
        if (!d.FSharedMem)
            d.FSharedMem = std::make_unique<TSharedMemory>(d.FSharedMemName, SharedLoginInfoSize, false);
        d.FSharedMem->WriteStr(text);
    }
}

QStringList TSessionConnector::ChildConnectionArguments() const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (d.FConnStr.isEmpty())
        return {};
    // The leading :: selects the free function of the same name; without it the call would look up
    // this method. With no configuration object, only the string without its password is passed.
    QStringList args = cfg ? ::ChildConnectionArguments(*cfg, d.FConnStr)
                           : QStringList{QStringLiteral("-cs"), PasswordlessConnectionString(d.FConnStr)};
    // The child reads where its parent reads; its own session's password serves the standby.
    const QString standby = TReadOnlyRoute(&d.q).StandbyConnectionString();
    if (!standby.isEmpty())
        args << QStringLiteral("-csr") << PasswordlessConnectionString(standby);
    return args;
}

// Takes ownership of a connection opened elsewhere and records its string and result as given,
// without a check or a save. A null connection clears the session's one and leaves the rules
// alone.
void TSessionConnector::SetConnection(std::unique_ptr<TbuDBConnection> ADB, const QString &AConnStr,
                                      TConnectResult AResult)
{
    d.FDB = std::move(ADB);
    d.FDatabase->SetDBConnection(d.FDB.get());
    d.FConnStr = AConnStr;
    d.FConnectResult = AResult;
    if (d.FDB)
        ResetRules();
}

void TSessionConnector::ResetRules()
{
    TbvxFeatures::Reset();
    TbvxSecure::Reset();
    TbvxDeprecated::Reset();
    TbvxGlobalParams::Reset();
    TbvxPermissions::Reset();
    TbvxMUD::Reset();
}

// ---- connect ----

void TSessionConnector::Connect()
{
    // Failure is assumed first. ConnectWithString overwrites it only on success, so an abort or a
    // run of failed attempts leaves crFailed.
    d.FConnectResult = crFailed;
    QString connStr = ChooseConnectionString();

    bool prompt = true;
    if (!connStr.isEmpty()) {
        const int mode =
            CommandLineLoginPrompt(d.FArguments, GlobalReadInteger(kServer, QStringLiteral("login_prompt"), 0));
        // An empty string always asks for the prompt. Otherwise a positive mode asks, a negative
        // one does not, and 0 asks only if the session already has a connection: a first start
        // with a saved string and mode 0 connects straight away.
        prompt = mode > 0 || (mode == 0 && d.FDB);
    }

    if (prompt && d.q.OnBeforeConnect) {
        // At least one attempt is made, even for a setting of 0. Both a crFailed result and an
        // exception use up an attempt, and the exception is shown before the handler is called
        // again.
        const int attempts = qMax(1, GlobalReadInteger(kServer, QStringLiteral("retry_count"), 3));
        for (int i = 0; i < attempts; ++i) {
            try {
                bool abort = false;
                d.q.OnBeforeConnect(&d.q, connStr, d.FParams, abort);
                if (abort)
                    break;
                if (ConnectWithString(connStr) != crFailed)
                    break;
            } catch (const std::exception &e) {
                d.Messages.HandleApplicationException(e);
            }
        }
        return;
    }
    // Reached without a prompt or without a handler: there is a single attempt, and its exceptions
    // go to the caller.
    ConnectWithString(connStr);
}

namespace {

QString WithPassword(const QString &ConnStr, const QString &Password)
{
    QString mode, database, user, password;
    ParseConnectionString(ConnStr, mode, database, user, password);
    return MakeConnectionString(mode, database, user, Password);
}

} // namespace

void TSessionConnector::PasswordChanged(const QString &Password, TbuDBConnection *ADB)
{
    if (!ADB)
        return;
    // A change at the login (an expired password) happens inside the connect, which records
    // its string afterwards: it takes the new password then.
    if (d.FConnecting && ADB != d.FDB.get()) {
        d.FChangedPassword = Password;
        return;
    }
    if (ADB != d.FDB.get())
        return;
    // Reconnect calls Connect on this same object, so the object needs the new password as well as
    // the recorded string.
    d.FDB->SetPassword(Password);
    if (d.FConnStr.isEmpty())
        return;
    d.FConnStr = WithPassword(d.FConnStr, Password);
    SaveConnectionString(d.FConnStr);
}

TConnectResult TSessionConnector::ConnectWithString(const QString &ConnStr)
{
    TWaitCursorGuard wait;
    d.FChangedPassword.clear();
    d.FConnecting = true;
    // The destructor also runs when DoConnect throws, so the connecting state and the noted
    // password do not outlast the attempt.
    struct TDone
    {
        TBrovixConnectionPrivate &d;
        ~TDone()
        {
            d.FConnecting = false;
            d.FChangedPassword.fill(QLatin1Char(' '));
            d.FChangedPassword.clear();
        }
    };
    TConnectResult result = crFailed;
    QString changed;
    {
        TDone done{d};
        result = d.q.DoConnect(ConnStr, true);
        // The copy has to be taken inside the block, because the guard clears the noted password
        // at its end.
        changed = d.FChangedPassword;
    }
    // A failed attempt returns before anything is recorded, so the earlier string and result stay
    // in force.
    if (result == crFailed)
        return result;
    const QString used = changed.isEmpty() ? ConnStr : WithPassword(ConnStr, changed);
    if (!changed.isEmpty() && d.FDB)
        d.FDB->SetPassword(changed);
    changed.fill(QLatin1Char(' '));
    d.FConnStr = used;
    d.FConnectResult = result;
    SaveConnectionString(used);
    // The rules are reset before the handler runs, so it does not work with those of the former
    // login. The database object is invalidated last, and only for crDataBaseChanged.
    ResetRules();
    if (d.q.OnAfterConnect)
        d.q.OnAfterConnect(&d.q);
    if (result == crDataBaseChanged)
        d.FDatabase->Invalidate();
    return result;
}

void TSessionConnector::Disconnect()
{
    if (!Connected())
        return;
    // The object is closed but kept, so Reconnect can open it again and DoConnect can compare a
    // new login with it.
    d.FDB->Disconnect();
    d.Log.WriteHints();
}

bool TSessionConnector::Connected() const
{
    return d.FDB && d.FDB->Connected();
}

bool TSessionConnector::CheckConnected()
{
    if (d.FAutoReconnect)
        Reconnect();
    else if (MsgInfo(nullptr, QStringLiteral("Нет соединения с сервером, переподключиться?"), MB_OKCANCEL) == IDOK)
        Reconnect();
    return Connected();
}

void TSessionConnector::RefreshUserInfo()
{
    if (!d.FDB)
        return;
    // The result is local and dropped after the call: a crFailed from the check does not close the
    // connection here.
    TConnectResult result = crReconnected;
    d.q.CheckConnect(d.FDB.get(), result);
}

TConnectResult TSessionConnector::DoConnect(const QString &ConnStr, bool CheckConnect)
{
    QString mode, database, user, password;
    ParseConnectionString(ConnStr, mode, database, user, password);
    std::unique_ptr<TbuDBConnection> db = CreateDBConnection(mode);
    // The handlers are attached before the login so that they are in place while it runs. Each
    // failing way out below detaches them again.
    d.Events.AttachConnectionHandlers(db.get());

    TConnectResult result = crFailed;
    try {
        db->SetParams(d.FParams);
        db->SetDatabase(database);
        db->SetUser(user);
        db->SetPassword(password);
        // One try per call: repeating is left to the loop in Connect.
        db->SetParamValue(QStringLiteral("retry_count"), QStringLiteral("1"));
        db->Connect();

        if (db->Connected()) {
            // The first connection gives crConnected. Another class, database or user gives
            // crDataBaseChanged, with case ignored, so "SCOTT" and "scott" are one user. For the
            // same login the old connection decides: still open means crDataBaseChanged, lost
            // means crReconnected. typeid is applied to references so that it compares the actual
            // classes.
            if (!d.FDB)
                result = crConnected;
            else if (const TbuDBConnection &current = *d.FDB, &fresh = *db;
                     typeid(current) != typeid(fresh)
                     || current.Database().compare(fresh.Database(), Qt::CaseInsensitive) != 0
                     || current.User().compare(fresh.User(), Qt::CaseInsensitive) != 0)
                result = crDataBaseChanged;
            else
                result = d.FDB->Connected() ? crDataBaseChanged : crReconnected;
        }
        // The check may turn the result into crFailed. The old connection is still in d.FDB at
        // this point, so a refused login leaves the session as it was.
        if (CheckConnect && result != crFailed)
            d.q.CheckConnect(db.get(), result);
    } catch (...) {
        d.Events.DetachConnectionHandlers(db.get());
        throw;
    }

    if (result == crFailed) {
        d.Events.DetachConnectionHandlers(db.get());
        return result;
    }

    d.Events.AttachLoginIdleHandlers(db.get());
    if (d.FDB) {
        d.Log.WriteHints();
        d.Events.DetachConnectionHandlers(d.FDB.get());
    }
    // The old connection is set aside and destroyed only after FDatabase points to the new one;
    // destroying it earlier would leave FDatabase with a dangling pointer.
    std::unique_ptr<TbuDBConnection> old = std::move(d.FDB);
    d.FDB = std::move(db);
    d.FDatabase->SetDBConnection(d.FDB.get());
    try {
        old.reset();
    } catch (const std::exception &e) {
        d.Messages.HandleApplicationException(e);
    }
    if (d.FDB->SessionUser().compare(d.FDB->SessionSchema(), Qt::CaseInsensitive) != 0 && d.FDB->DBMetainfo())
        d.FDB->DBMetainfo()->SetCheckPublic(false);
    if (d.q.OnRegSession)
        d.q.OnRegSession(&d.q);
    return result;
}

// Works on a connection of its own and leaves d.FDB alone. A mode outside the Oracle ones gives
// false without an attempt, and an exception from the connect reaches the caller.
bool TSessionConnector::TestConnection(const QString &Mode, const QString &Database, const QString &User,
                                       const QString &Password)
{
    if (!isOracleMode(Mode))
        return false;
    std::unique_ptr<TbuDBConnection> db = CreateDBConnection(Mode);
    db->SetDatabase(Database);
    db->SetUser(User);
    db->SetPassword(Password);
    db->SetLoginPrompt(lmNone);
    db->SetParamValue(QStringLiteral("retry_count"), QStringLiteral("1"));
    db->SetParamValue(QStringLiteral("login_timeout"), QStringLiteral("5"));
    // The port falls back to the new connection's own value, while the two SSL settings below fall
    // back to the session's parameters.
    const QString port = GlobalReadString(kServer, QStringLiteral("port"), db->ParamValue(QStringLiteral("port")));
    if (!port.isEmpty())
        db->SetParamValue(QStringLiteral("port"), port);
    for (const char *name : {"sslmode", "sslrootcert"}) {
        const QString key = QString::fromLatin1(name);
        db->SetParamValue(key, GlobalReadString(kServer, key, ParamValue(key)));
    }
    db->SetParamValue(QStringLiteral("application_id"), d.FApplicationName);
    db->Connect();
    const bool result = db->Connected();
    db->Disconnect();
    return result;
}

TConnectResult TSessionConnector::CustomConnect(const QString &Mode, const QString &Database, const QString &User,
                                                const QString &Password, bool CheckConnect)
{
    // The string with the password lives only for this call.
    return d.q.DoConnect(MakeConnectionString(Mode, Database, User, Password, d.FParams, false), CheckConnect);
}

bool TSessionConnector::IsSuperUser() const
{
    // Without an open connection the answer is false, whatever user the object holds.
    return Connected() && d.FDB->User().toUpper() == QLatin1String("BROVIX");
}

void TSessionConnector::Reconnect()
{
    if (!d.FDB)
        return;
    TWaitCursorGuard wait;
    // The same object is opened again, so its handlers and the pointer in FDatabase stay valid and
    // nothing has to be swapped.
    d.FDB->Connect();
    if (!d.FDB->Connected())
        return;
    TConnectResult result = crReconnected;
    try {
        d.q.CheckConnect(d.FDB.get(), result);
    } catch (...) {
        // A refused check leaves no connection to work on.
        d.FDB->Disconnect();
        throw;
    }
    // A crFailed result closes the connection just as an exception does; otherwise the reopened
    // session is announced through OnRegSession.
    if (result == crFailed)
        d.FDB->Disconnect();
    else if (d.q.OnRegSession)
        d.q.OnRegSession(&d.q);
}

void TSessionConnector::DoKeepAlive(TbuDBConnection *)
{
    if (!Connected() || d.FKeepConnection == 0)
        return;
    const quint32 now = d.q.CurrentTick();
    // With an interval of 5000 and a last tick of 10000, 12000 returns and 15000 pings. If the
    // tick has wrapped, say from 4294967000 to 200, the first condition fails and the ping is sent
    // at once.
    if (now >= d.FLastDBOperTick && now - d.FLastDBOperTick < d.FKeepConnection)
        return;
    // Stamped before the ping, so a failed one also waits a full interval before the next try.
    d.FLastDBOperTick = now;
    try {
        d.FDB->Ping();
    } catch (const std::exception &e) {
        // The first letter is the Cyrillic С, as the log readers know the line.
        d.Log.SQLLog(QStringLiteral("Сonnection lost:\r\n") + errorText(e) + QStringLiteral("\r\n   reconnecting..."));
        // Work not committed died with the old session: the user hears of it before the new
        // session runs anything of theirs.
        const bool workLost = d.FDB->TransactionLost();
        // A failed reconnect is caught and logged here. Once this inner handler has ended, the
        // bare throw below refers to the ping's exception again.
        try {
            Reconnect();
        } catch (const std::exception &r) {
            d.Log.ErrorLog(errorText(r));
        }
        // What the idle caller shows is the loss, not the failed attempt to repair it.
        if (!Connected() || workLost)
            throw;
    }
}
