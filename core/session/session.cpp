/*
 * Builds and tears down the session object, and joins the rules services to one another. The
 * constructor reads the settings, creates the container database, then lets the command line
 * override the debug levels; the first session built becomes the process's current one. The
 * destructor undoes this in a fixed order, so that nothing process-wide still points at a dying
 * session. The members in between hand out the private state or forward to its helpers.
 */
#include "session/session.h"

#include "base/message_sink.h"
#include "session/session_p.h"

#include "session/multilanguage.h"
#include "session/permissions.h"

#include "containers/calc_fields.h"

#include "base/connection_string.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_dictionary.h"
#include "containers/fields.h"
#include "session/connection_sources.h"
#include "session/features.h"
#include "session/global_params.h"
#include "win/shared_memory.h"

#include <QCoreApplication>

namespace {

// Not owned. The first constructor sets it and that same object's destructor clears it; a second
// session alive by then does not take its place.
TBrovixConnection *g_currentConnection = nullptr;

const QString kServer = QStringLiteral("server");
const QString kDebug = QStringLiteral("debug");

// The integer after a two-letter option; 1 when nothing or no number follows.
int optionLevel(const QString &arg)
{
    // "-d3" gives 3 and "-d0" gives 0, while "-d" and "-debug" both give 1, since their rest is no
    // number.
    bool ok = false;
    const int v = arg.mid(2).toInt(&ok);
    return ok ? v : 1;
}

} // namespace

// Both records exist from the start with their default values, so a check can fill them in without
// creating them.
TCheckConnectInfo::TCheckConnectInfo()
    : DataBaseInfo(std::make_unique<TDataBaseInfo>()), UserInfo(std::make_unique<TUserInfo>())
{
}

TCheckConnectInfo::~TCheckConnectInfo() = default;

TBrovixConnection *CurrentConnection()
{
    return g_currentConnection;
}

TbuDatabase *CurrentDatabase()
{
    return g_currentConnection ? g_currentConnection->Database() : nullptr;
}

TbuDBConnection *CurrentDBConnection()
{
    return g_currentConnection ? g_currentConnection->DB() : nullptr;
}

namespace {

// The rules services ask one another through hooks so that each can be tested alone; the
// session joins them here. A hook a test has set stays as it is.
void InstallRuleHooks()
{
    // Each hook is filled only while empty. The functions capture no session, so they stay usable
    // after the session that installed them has gone.
    if (!TbvxGlobalParams::AllowEdit())
        TbvxGlobalParams::AllowEdit() = [](const QString &Code) {
            return TbvxPermissions::AllowParam(Code, avEdit, QString(), true);
        };
    if (!TbvxPermissions::ObjectFeatureCheck())
        TbvxPermissions::ObjectFeatureCheck() = [](const QString &Name) {
            return TbvxObjectsFeatures::CheckObjectFeature(Name);
        };
    if (!TbvxMUD::LocalizableSwitch())
        TbvxMUD::LocalizableSwitch() = [] { return TbvxFeatures::IsFeatureEnabled(QStringLiteral("LOCALIZABLE")); };
    // Fields ask whether multi-language data is on; calculated kinds read global parameters
    // and the data module's containers.
    if (!MultilanguageEnabledHook)
        MultilanguageEnabledHook = [] {
            // A switch that cannot be read (no rules containers) is off, like an unset one.
            try {
                return TbvxMUD::Enabled();
            } catch (const std::exception &) {
                return false;
            }
        };
    // A reference to the shared settings: a copy here would leave the real hooks empty.
    TCalcFieldSettings &calc = CalcFieldSettings();
    if (!calc.GlobalParamValue)
        calc.GlobalParamValue = [](const QString &ACode) { return TbvxGlobalParams::GetGlobalParam(ACode, true); };
    if (!calc.LoadedContainer)
        calc.LoadedContainer = [](TbuDatabase *ADatabase, const QString &AName) {
            // The check-up needs a live server, so offline the container is returned as it stands.
            TbuDataContainer *c = ADatabase->GetContainer(AName);
            if (ADatabase->DBConnection() && ADatabase->DBConnection()->Connected())
                c->SQLCheckUp(false, false);
            return c;
        };
}

} // namespace

// An empty list means the process's own arguments. A list passed in must also begin with the
// program name, because the constructor's scan skips entry 0.
TBrovixConnectionPrivate::TBrovixConnectionPrivate(TBrovixConnection &Q, const QStringList &Arguments)
    : q(Q), FArguments(Arguments.isEmpty() ? QCoreApplication::arguments() : Arguments), Log(*this), Events(*this),
      Messages(*this), Idle(*this), Connector(*this), Hooks(*this)
{
}

TBrovixConnectionPrivate::~TBrovixConnectionPrivate() = default;

// Reaches into the base part's private state, which exists by now because the base class is
// constructed before d3.
TBrovix3ConnectionPrivate::TBrovix3ConnectionPrivate(TBrovix3Connection &Q) : Check(Q, *Q.d_func()) {}

TBrovixConnection::TBrovixConnection(const QStringList &Arguments)
    : d(std::make_unique<TBrovixConnectionPrivate>(*this, Arguments))
{
    // These come first so that arguments can override them: sqllog set to 2 and a bare "-s" end at
    // level 1.
    d->Log.FDebug = GlobalReadInteger(kDebug, QStringLiteral("debug"), 0);
    d->Log.FSQLLog = GlobalReadInteger(kDebug, QStringLiteral("sqllog"), 0);
    d->Log.FLogHints = GlobalReadInteger(kDebug, QStringLiteral("hintslog"), 0);

    d->FUserInfo = std::make_unique<TUserInfo>();
    d->FDataBaseInfo = std::make_unique<TDataBaseInfo>();
    // The filter captures this session, so it must be taken away before the session's members go;
    // the destructor does that first.
    SetMessageTextFilter([this](const QString &AText) { return d->Messages.UserText(AText); });

    // The debug flag passed here follows the level from the settings, as the arguments are read
    // further down.
    d->FDatabase = std::make_unique<TbuDatabase>(nullptr, d->Log.FDebug > 0);
    d->FDatabase->SetAlwaysReselectBeforeEdit(GlobalReadBoolean(kServer, QStringLiteral("reselectbeforeedit"), false));
    d->FDatabase->SetAlwaysReselectAfterPost(GlobalReadBoolean(kServer, QStringLiteral("reselectafterpost"), false));
    RegisterStdCalcFields(d->FDatabase.get());
    InstallEventHooks();

    // Negative settings are raised to 0 before the cast; otherwise -5 would turn into 4294967291
    // seconds instead of switching keep-alive off.
    SetKeepConnection(quint32(qMax(0, GlobalReadInteger(kServer, QStringLiteral("keepconnect"), 0))));

    // Only the two-letter prefix counts, so any argument beginning "-d" or "-s" sets a level;
    // later arguments win.
    const QStringList &args = d->FArguments;
    for (int i = 1; i < args.size(); ++i) {
        const QString prefix = args.at(i).left(2).toLower();
        if (prefix == QLatin1String("-d"))
            d->Log.FDebug = optionLevel(args.at(i));
        else if (prefix == QLatin1String("-s"))
            d->Log.FSQLLog = optionLevel(args.at(i));
    }

    // A later session keeps its own container database but changes neither the current session nor
    // the dictionary's database.
    if (!g_currentConnection) {
        g_currentConnection = this;
        // The view dictionary reads its containers from the program's container database: the
        // SQL generator, the posting code and the edit buffer ask it for keys, sequences and apply
        // procedures.
        if (!TbvxDataDictionary::DataBase())
            TbvxDataDictionary::SetDataBase(d->FDatabase.get());
    }
    // Runs for every session, yet a second one finds the hooks filled and changes nothing.
    InstallRuleHooks();
}

TBrovixConnection::~TBrovixConnection()
{
    SetMessageTextFilter({});
    UnRegAllNotifyEvents();
    SetKeepConnection(0);
    // Compared and cleared while the database still exists, so the dictionary is not left with a
    // dangling pointer. Ending a second session leaves the first one's database in place there.
    if (TbvxDataDictionary::DataBase() == d->FDatabase.get())
        TbvxDataDictionary::SetDataBase(nullptr);
    // The containers go while the connection object still exists.
    d->FDatabase.reset();
    if (d->FDB) {
        // In a destructor virtual calls stop at this class, so a derived HintsFileName() is not
        // used for this last write.
        WriteHints();
        // Detached before the connection is destroyed, so that its closing events do not call into
        // a half-destroyed session.
        DetachConnectionHandlers(d->FDB.get());
        d->FDB.reset();
    }
    d->FUserInfo.reset();
    d->FDataBaseInfo.reset();
    d->FSharedMem.reset();
    if (g_currentConnection == this)
        g_currentConnection = nullptr;
}

// ---- properties ----

TUserInfo *TBrovixConnection::UserInfo() const
{
    return d->FUserInfo.get();
}
TDataBaseInfo *TBrovixConnection::DataBaseInfo() const
{
    return d->FDataBaseInfo.get();
}
const TSessionInfo &TBrovixConnection::SessionInfo() const
{
    return d->FSessionInfo;
}
TbuDatabase *TBrovixConnection::Database() const
{
    return d->FDatabase.get();
}
TbuDBConnection *TBrovixConnection::DB() const
{
    // Null until a connection is in place. A later connect may replace the object, so ask again
    // rather than keep the pointer.
    return d->FDB.get();
}
const QString &TBrovixConnection::ConnectionString() const
{
    return d->FConnStr;
}
TConnectResult TBrovixConnection::ConnectResult() const
{
    return d->FConnectResult;
}
const QStringList &TBrovixConnection::Params() const
{
    return d->FParams;
}
QString TBrovixConnection::ParamValue(const QString &Name) const
{
    return d->Connector.ParamValue(Name);
}
void TBrovixConnection::SetParamValue(const QString &Name, const QString &Value)
{
    d->Connector.SetParamValue(Name, Value);
}
const QString &TBrovixConnection::ApplicationName() const
{
    return d->FApplicationName;
}
void TBrovixConnection::SetApplicationName(const QString &Value)
{
    d->FApplicationName = Value;
}
qint32 TBrovixConnection::ApplicationID() const
{
    return d->FApplicationID;
}
bool TBrovixConnection::ProcessMessagesOnIdle() const
{
    return d->FProcessMessagesOnIdle;
}
void TBrovixConnection::SetProcessMessagesOnIdle(bool Value)
{
    d->FProcessMessagesOnIdle = Value;
}
quint32 TBrovixConnection::KeepConnection() const
{
    // Stored in milliseconds: 5000 reads back as 5. With the five-second minimum, a setting of 2
    // also reads back as 5.
    return d->FKeepConnection / 1000;
}
void TBrovixConnection::SetKeepConnection(quint32 Seconds)
{
    d->Connector.SetKeepConnection(Seconds);
}
bool TBrovixConnection::AutoReconnect() const
{
    return d->FAutoReconnect;
}
void TBrovixConnection::SetAutoReconnect(bool Value)
{
    d->FAutoReconnect = Value;
}
qint32 TBrovixConnection::DebugLevel() const
{
    return d->Log.FDebug;
}
qint32 TBrovixConnection::SQLLogLevel() const
{
    return d->Log.FSQLLog;
}
qint32 TBrovixConnection::LogHintsLevel() const
{
    return d->Log.FLogHints;
}
const QString &TBrovixConnection::SharedMemName() const
{
    return d->FSharedMemName;
}
const QStringList &TBrovixConnection::Arguments() const
{
    return d->FArguments;
}

// ---- connection strings ----

QString TBrovixConnection::ChooseConnectionString()
{
    return d->Connector.ChooseConnectionString();
}
void TBrovixConnection::SaveConnectionString(const QString &ConnStr)
{
    d->Connector.SaveConnectionString(ConnStr);
}
QStringList TBrovixConnection::ChildConnectionArguments() const
{
    return d->Connector.ChildConnectionArguments();
}
void TBrovixConnection::PasswordChanged(const QString &NewPassword, TbuDBConnection *ADB)
{
    d->Connector.PasswordChanged(NewPassword, ADB);
}
void TBrovixConnection::ResetRules()
{
    d->Connector.ResetRules();
}

void TBrovixConnection::SetConnection(std::unique_ptr<TbuDBConnection> ADB, const QString &AConnStr,
                                      TConnectResult AResult)
{
    // Ownership of the connection moves to the connector; the caller's pointer is empty
    // afterwards.
    d->Connector.SetConnection(std::move(ADB), AConnStr, AResult);
}

// ---- TBrovix3Connection ----

TBrovix3Connection::TBrovix3Connection(const QStringList &Arguments)
    : TBrovixConnection(Arguments), d3(std::make_unique<TBrovix3ConnectionPrivate>(*this))
{
    // Set in the constructor, so the name is known before any connect looks for the shared block.
    d_func()->FSharedMemName = SharedLoginInfoName();
    // No port of its own: libpq's defaults (PGPORT, the service file, 5432) decide where neither the
    // connect string nor [server] port names one.
    SetParamValue(QStringLiteral("string_mode"), QStringLiteral("UTF8"));
    // The base constructor has already registered the keep-alive, so this check comes after it
    // among the idle procedures.
    RegisterPeriodicCheck();
}

TBrovix3Connection::~TBrovix3Connection()
{
    // Both removals belong here, while d3 and the base's container database are still alive; the
    // base destructor runs only after this body.
    UnregisterPeriodicCheck();
    RemoveFieldHooks();
}
