#include "session/session.h"

#include "session/multilanguage.h"
#include "session/permissions.h"

#include "containers/calc_fields.h"

#include "base/connection_string.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/connection_sources.h"
#include "session/features.h"
#include "session/global_params.h"
#include "win/shared_memory.h"

#include <QCoreApplication>

namespace {

TBrovixConnection *g_currentConnection = nullptr;

const QString kServer = QStringLiteral("server");
const QString kDebug = QStringLiteral("debug");
const QString kLastLogin = QStringLiteral("last_login");
const QString kLastConnect = QStringLiteral("LastConnect");

// The integer after a two-letter option; 1 when nothing or no number follows.
int optionLevel(const QString &arg)
{
    bool ok = false;
    const int v = arg.mid(2).toInt(&ok);
    return ok ? v : 1;
}

} // namespace

TCheckConnectInfo::TCheckConnectInfo()
    : DataBaseInfo(std::make_unique<TDataBaseInfo>()), UserInfo(std::make_unique<TUserInfo>())
{
}

TCheckConnectInfo::~TCheckConnectInfo() = default;

TBrovixConnection *CurrentConnection()
{
    return g_currentConnection;
}

namespace {

// The rules services ask one another through hooks so that each can be tested alone; the
// session joins them here. A hook a test has set stays as it is.
void InstallRuleHooks()
{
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
    TCalcFieldSettings &calc = CalcFieldSettings();
    if (!calc.GlobalParamValue)
        calc.GlobalParamValue = [](const QString &ACode) { return TbvxGlobalParams::GetGlobalParam(ACode, true); };
    if (!calc.LoadedContainer)
        calc.LoadedContainer = [](TbuDatabase *ADatabase, const QString &AName) {
            TbuDataContainer *c = ADatabase->GetContainer(AName);
            if (ADatabase->DBConnection() && ADatabase->DBConnection()->Connected())
                c->SQLCheckUp(false, false);
            return c;
        };
}

} // namespace

TBrovixConnection::TBrovixConnection(const QStringList &Arguments)
    : FArguments(Arguments.isEmpty() ? QCoreApplication::arguments() : Arguments)
{
    FDebug = GlobalReadInteger(kDebug, QStringLiteral("debug"), 0);
    FSQLLog = GlobalReadInteger(kDebug, QStringLiteral("sqllog"), 0);
    FLogHints = GlobalReadInteger(kDebug, QStringLiteral("hintslog"), 0);

    FUserInfo = std::make_unique<TUserInfo>();
    FDataBaseInfo = std::make_unique<TDataBaseInfo>();

    FDatabase = std::make_unique<TbuDatabase>(nullptr, FDebug > 0);
    FDatabase->SetAlwaysReselectBeforeEdit(GlobalReadBoolean(kServer, QStringLiteral("reselectbeforeedit"), false));
    FDatabase->SetAlwaysReselectAfterPost(GlobalReadBoolean(kServer, QStringLiteral("reselectafterpost"), false));
    RegisterStdCalcFields(FDatabase.get());
    InstallEventHooks();

    SetKeepConnection(quint32(qMax(0, GlobalReadInteger(kServer, QStringLiteral("keepconnect"), 0))));

    // Only the two-letter prefix counts, so any argument beginning "-d" or "-s" sets a level;
    // later arguments win.
    for (int i = 1; i < FArguments.size(); ++i) {
        const QString prefix = FArguments.at(i).left(2).toLower();
        if (prefix == QLatin1String("-d"))
            FDebug = optionLevel(FArguments.at(i));
        else if (prefix == QLatin1String("-s"))
            FSQLLog = optionLevel(FArguments.at(i));
    }

    if (!g_currentConnection)
        g_currentConnection = this;
    InstallRuleHooks();
}

TBrovixConnection::~TBrovixConnection()
{
    UnRegAllNotifyEvents();
    SetKeepConnection(0);
    FDatabase.reset();
    if (FDB) {
        WriteHints();
        DetachConnectionHandlers(FDB.get());
        FDB.reset();
    }
    FUserInfo.reset();
    FDataBaseInfo.reset();
    FSharedMem.reset();
    if (g_currentConnection == this)
        g_currentConnection = nullptr;
}

QString TBrovixConnection::ParamValue(const QString &Name) const
{
    const QString prefix = Name + QLatin1Char('=');
    for (const QString &line : FParams)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return QString();
}

void TBrovixConnection::SetParamValue(const QString &Name, const QString &Value)
{
    const QString prefix = Name + QLatin1Char('=');
    for (QString &line : FParams) {
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + Value;
            return;
        }
    }
    FParams.append(prefix + Value);
}

void TBrovixConnection::SetKeepConnection(quint32 Seconds)
{
    quint32 ms = Seconds * 1000;
    if (ms != 0 && ms < 5000)
        ms = 5000;
    FKeepConnection = ms;
}

QString TBrovixConnection::ChooseConnectionString()
{
    if (FDB)
        return FConnStr;

    for (const char *name : {"port", "fetchrows", "postrows", "lock_timeout"}) {
        const QString key = QString::fromLatin1(name);
        SetParamValue(key, GlobalReadString(kServer, key, ParamValue(key)));
    }
    SetParamValue(QStringLiteral("application_id"), FApplicationName);

    QString result = CommandLineConnectionString(FArguments);
    if (result.isEmpty() && GlobalReadInteger(kServer, QStringLiteral("shared_read"), 0) > 0 && !FSharedMemName.isEmpty())
        result = ReadSharedConnectionString(FSharedMemName);
    TGlobalConfig *cfg = GlobalConfig();
    if (result.isEmpty() && GlobalReadInteger(kServer, QStringLiteral("registry_read"), 0) > 0 && cfg)
        result = DecodeConnectionString(cfg->ReadString(kLastLogin, kLastConnect, QString()));
    if (result.isEmpty()) {
        // The ini file is the administrator's, read-only for the programs; its password key is
        // taken as it stands.
        result = MakeConnectionString(GlobalReadString(kServer, QStringLiteral("mode"), QString()),
                                      GlobalReadString(kServer, QStringLiteral("host"), QString()),
                                      GlobalReadString(kServer, QStringLiteral("user"), QString()),
                                      GlobalReadString(kServer, QStringLiteral("password"), QString()), FParams);
    }
    // The saved forms and a parent's "-cs" come without the password: it is in the secret store.
    if (cfg)
        result = RestoreConnectionPassword(*cfg, result);
    return result;
}

void TBrovixConnection::SaveConnectionString(const QString &ConnStr)
{
    TGlobalConfig *cfg = GlobalConfig();
    const bool toRegistry = GlobalReadInteger(kServer, QStringLiteral("registry_write"), 0) > 0 && cfg;
    const bool toShared = GlobalReadInteger(kServer, QStringLiteral("shared_write"), 0) > 0 && !FSharedMemName.isEmpty();
    if (!toRegistry && !toShared)
        return;
    if (cfg)
        KeepConnectionPassword(*cfg, ConnStr);
    const QString text = EncodeConnectionString(PasswordlessConnectionString(ConnStr));
    if (toRegistry)
        cfg->WriteString(kLastLogin, kLastConnect, text);
    if (toShared && text.size() < SharedLoginInfoSize - 1) {
        if (!FSharedMem)
            FSharedMem = std::make_unique<TSharedMemory>(FSharedMemName, SharedLoginInfoSize, false);
        FSharedMem->WriteStr(text);
    }
}

QStringList TBrovixConnection::ChildConnectionArguments() const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (FConnStr.isEmpty())
        return {};
    if (!cfg)
        return {QStringLiteral("-cs"), PasswordlessConnectionString(FConnStr)};
    return ::ChildConnectionArguments(*cfg, FConnStr);
}

void TBrovixConnection::SetConnection(std::unique_ptr<TbuDBConnection> ADB, const QString &AConnStr,
                                      TConnectResult AResult)
{
    FDB = std::move(ADB);
    FDatabase->SetDBConnection(FDB.get());
    FConnStr = AConnStr;
    FConnectResult = AResult;
    if (FDB)
        ResetRules();
}

TBrovix3Connection::TBrovix3Connection(const QStringList &Arguments) : TBrovixConnection(Arguments)
{
    FSharedMemName = SharedLoginInfoName();
    SetParamValue(QStringLiteral("port"), QStringLiteral("1971"));
    SetParamValue(QStringLiteral("string_mode"), QStringLiteral("UTF8"));
    RegisterPeriodicCheck();
}

TBrovix3Connection::~TBrovix3Connection()
{
    UnregisterPeriodicCheck();
    RemoveFieldHooks();
}

void TBrovixConnection::ResetRules()
{
    TbvxFeatures::Reset();
    TbvxSecure::Reset();
    TbvxDeprecated::Reset();
    TbvxGlobalParams::Reset();
    TbvxPermissions::Reset();
    TbvxMUD::Reset();
}
