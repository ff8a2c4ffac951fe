/*
 * Starts the application, holds its shared objects and shuts it down again. DataModuleCreate runs
 * config, fonts, splash, connection, dictionary, login and main form in that order, since later
 * steps read what earlier ones made; DataModuleDestroy takes them down nearly in reverse. The
 * connection's events call back into the module, which asks for the password on the splash,
 * registers the session and keeps the caption and status bar current. Reconnect repeats the splash
 * and login part over the running main window. The event log, lock and work date methods pass the
 * module's connection to free functions of the same names.
 */
#include "ui/data_module.h"
#include "ui/image_module.h"
#include "ui/res_strings.h"

#include "base/connection_string.h"
#include "base/db_metainfo.h"
#include "base/dbg.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/metadata_source.h"
#include "session/app_info.h"
#include "session/connection_sources.h"
#include "session/account_checks.h"
#include "session/dbms_lock.h"
#include "session/event_log.h"
#include "session/multilanguage.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/font_text.h"
#include "ui/form_layout.h"
#include "ui/nullable_date_edit.h"
#include "ui/number_typing.h"
#include "ui/image_list.h"
#include "ui/scale_controls.h"
#include "ui/status_bar.h"
#include "ui/url_commands.h"
#include "ui/change_password.h"
#include "ui/work_date_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

// QPointer turns null when its object is destroyed, so the tests of frmMain in this module still
// hold after FMainForm is reset.
QPointer<TbvxDataModule> DM;
QPointer<TBaseForm> frmMain;
QPointer<QObject> DI;
QPointer<QObject> DR;

namespace {

const QString kDebug = QStringLiteral("debug");
const QString kForms = QStringLiteral("forms");
const QString kSetup = QStringLiteral("setup");

// The splash's localisable stage texts, with their Russian defaults.
const QString kStageInitialization = QStringLiteral("Инициализация...");
const QString kStageDictionary = QStringLiteral("Словарь...");
const QString kStageAuthentication = QStringLiteral("Проверка прав доступа в систему");
const QString kStageLoading = QStringLiteral("Загрузка...");

// Returns the first IPv4 address that is not a loopback. The first loopback found is kept as a
// fallback: with an IPv6 address, a loopback and a network address in that order, the first is
// skipped, the second remembered and the third returned. A machine without IPv4 gives an empty
// string.
QString FirstIPv4()
{
    QString loopback;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!a.isLoopback())
            return a.toString();
        if (loopback.isEmpty())
            loopback = a.toString();
    }
    return loopback;
}

} // namespace

// ---- default splash ----

TbvxSplash::TbvxSplash(QWidget *Parent) : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    auto *layout = new QVBoxLayout(this);
    FTitle = new QLabel(this);
    QFont f = FTitle->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    FTitle->setFont(f);
    FStatus = new QLabel(this);
    layout->addWidget(FTitle);
    layout->addWidget(FStatus);
    resize(360, 120);
}

void TbvxSplash::SetTitle(const QString &Title)
{
    FTitle->setText(Title);
}

void TbvxSplash::Progress(const QString &Text)
{
    FStatus->setText(Text);
    // Start-up work blocks the event loop, so the new text would not be painted without this call.
    // User input is held back, so a click or key cannot start anything in the middle of a start-up
    // step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Splits the connection string, offers its database, user and password for editing, and builds a
// new string from the answers. The mode is not shown and goes back unchanged. On cancel the method
// returns false before the new string is built.
bool TbvxSplash::QueryPassword(QString &ConnectionString, QStringList &Params)
{
    QString mode, database, user, password;
    ParseConnectionString(ConnectionString, mode, database, user, password);
    // The fields are children of this stack dialog, so their text must be read before the method
    // returns; closing the dialog only hides it.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgLogin"));
    dialog.setWindowTitle(QStringLiteral("Вход в систему"));
    auto *form = new QFormLayout(&dialog);
    auto *edDatabase = new QLineEdit(database, &dialog);
    auto *edUser = new QLineEdit(user, &dialog);
    auto *edPassword = new QLineEdit(password, &dialog);
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    edUser->setObjectName(QStringLiteral("edUser"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("База данных:"), edDatabase);
    form->addRow(QStringLiteral("Пользователь:"), edUser);
    form->addRow(QStringLiteral("Пароль:"), edPassword);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    (user.isEmpty() ? edUser : edPassword)->setFocus();
    TbvxDataModule::SaveKLAndSelectEnglish();
    const bool ok = dialog.exec() == QDialog::Accepted;
    // Runs before the result is tested, so an accepted and a cancelled login both undo the
    // SaveKLAndSelectEnglish call above.
    TbvxDataModule::RestoreKL();
    if (!ok)
        return false;
    ConnectionString = MakeConnectionString(mode, edDatabase->text(), edUser->text(), edPassword->text(), Params);
    return true;
}

// ---- data module ----

TbvxDataModule::TbvxDataModule(QObject *Parent) : QObject(Parent)
{
    // Construction only names the object; the config, the connection and DM itself wait for
    // DataModuleCreate.
    setObjectName(QStringLiteral("DM"));
}

TbvxDataModule::~TbvxDataModule()
{
    // Shuts down only what was started and not yet shut down. A module whose DataModuleCreate
    // never ran has nothing to undo, and an explicit DataModuleDestroy is not repeated.
    if (FCreated && !FDestroyed) {
        try {
            DataModuleDestroy();
        } catch (...) {
            // A destructor must not throw; the shutdown went as far as it could.
        }
    }
    // DM may already point to another module; that one must not lose its global pointer.
    if (DM == this)
        DM = nullptr;
}

// Null before CreateConnection and after FreeConnection, so callers have to test the result.
TbuDBConnection *TbvxDataModule::DBConnection() const
{
    return FConnection ? FConnection->DB() : nullptr;
}

TbuDBMetainfo *TbvxDataModule::DBMetainfo()
{
    TbuDBConnection *db = DBConnection();
    if (!db)
        return nullptr;
    // The metadata object is cached for one connection object and rebuilt when DB() returns a
    // different one. A pointer obtained earlier is then dangling, so ask again rather than keep
    // it.
    if (!FDBMetainfo || FDBMetainfo->DBConnection() != db)
        FDBMetainfo = std::make_unique<TbuDBMetainfo>(db);
    return FDBMetainfo.get();
}

TbuDatabase *TbvxDataModule::Database() const
{
    return FConnection ? FConnection->Database() : nullptr;
}

int TbvxDataModule::Debug() const
{
    return GlobalReadInteger(kDebug, QStringLiteral("debug"), 0);
}

int TbvxDataModule::SQLLog() const
{
    return GlobalReadInteger(kDebug, QStringLiteral("sqllog"), 0);
}

// A login that ends without a connection returns normally and leaves frmMain unset. An exception
// after the login disconnects, drops the main form and goes on to the caller.
void TbvxDataModule::DataModuleCreate()
{
    // Set before the first step, so that the destructor also cleans up after a start-up that
    // stopped halfway.
    FCreated = true;
    DM = this;
    // 1. Title; the URL commands of other processes come through the local channel.
    // The platform appends the display name to every window title that does not end with it, so
    // every dialog would carry the program too: the title is kept here and the name cleared.
    static QString programTitle;
    // The display name is cleared below, so a second module in the same process would find it
    // empty; the static keeps the title from the first run.
    if (const QString shown = QGuiApplication::applicationDisplayName(); !shown.isEmpty())
        programTitle = shown;
    FAppTitle = programTitle;
    QGuiApplication::setApplicationDisplayName(QString());
    qApp->installEventFilter(this);
    // 2.
    InitConfig();
    // 3., 4. Wine and the hand cursor have no counterpart here.
    // 5. Fonts.
    TbvxFont font;
    font.Font = QApplication::font();
    StringToFont(GlobalReadString(kForms, QStringLiteral("font"), QStringLiteral("\"Tahoma\",8")), font);
    QApplication::setFont(font.Font);
    // 6. Theme: a widget style of that name when Qt has one; "Default" keeps the platform's.
    FTheme = GlobalReadString(kSetup, QStringLiteral("theme"), GlobalReadString(kForms, QStringLiteral("theme"), QStringLiteral("Default")));
    // The "setup" value wins over the "forms" value, and "Default" stands in when neither is set.
    // Names compare without regard to case, and a name that matches no style key leaves the
    // current style alone.
    if (FTheme.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0)
        for (const QString &key : QStyleFactory::keys())
            if (key.compare(FTheme, Qt::CaseInsensitive) == 0)
                QApplication::setStyle(key);
    InitIconTheme();
    RegisterStandardScaleCallbacks();
    // "now" in date cells follows the work date while one is set; an expired password at login
    // is changed through this module's dialog.
    InstallWorkDateNowHook();
    TbvxAccountHelper::SetChangePasswordHandler([this](TbuDBConnection *ADB, bool &Result) { Result = ChangePassword(ADB); });
    // The handler above captures this. The flag tells DataModuleDestroy to take both hooks out
    // before the module is gone.
    FHooksInstalled = true;
    // 7.-14.
    CreateSplash();
    // Frees the splash on every way out of the method: the normal end, the early return after a
    // failed login and an exception. From then on BeforeConnect finds no splash and aborts.
    struct TFreeSplash
    {
        TbvxDataModule *M;
        ~TFreeSplash() { M->FreeSplash(); }
    } freeSplash{this};
    SetSplashTitle();
    InitHelpFile();
    ShowProgress(kStageInitialization);
    CreateConnection();
    ShowProgress(kStageDictionary);
    LoadDictionary();
    ShowProgress(kStageAuthentication);
    if (!ConnectToDatabase())
        return;
    try {
        AfterConnect();
        ShowProgress(kStageLoading);
        CreateDataModules();
        CreateMainForm();
        // The keyboard layout stays the user's: nothing to restore here.
        ListenForURLCommands();
        // Start-up is finished: the command-line URL commands follow from the event loop.
        QMetaObject::invokeMethod(
            this, [this] { GuardedCall([this] { ProcessCommandLineURLCommands(); }); }, Qt::QueuedConnection);
    } catch (...) {
        // The connection object itself stays until DataModuleDestroy; here only the session is
        // ended.
        if (FConnection)
            FConnection->Disconnect();
        // No half-made main window stays behind.
        FMainForm.reset();
        throw;
    }
}

void TbvxDataModule::DataModuleDestroy()
{
    if (FDestroyed)
        return;
    // Set before the work begins, so if a step throws, the destructor does not run the whole
    // shutdown a second time.
    FDestroyed = true;
    FTerminating = true;
    qApp->removeEventFilter(this);
    // The receiver's callbacks capture this and reach the main form, so it goes before anything
    // they use.
    FURLReceiver.reset();
    CloseOtherWindows();
    // Lets events posted while the windows closed run now, when the main form, the modules and the
    // connection still exist.
    QCoreApplication::processEvents();
    if (TGlobalConfig *config = GlobalConfig())
        config->WriteString(kSetup, QStringLiteral("theme"), FTheme);
    // What the application owned, the last made first.
    FMainForm.reset();
    // Popping one at a time fixes the order of destruction: with modules A, B and C made in that
    // order, C goes first and A last.
    while (!FDataModules.empty())
        FDataModules.pop_back();
    // Must come before FreeConnection, because FreeDictionary reaches the database through the
    // connection.
    FreeDictionary();
    FreeConnection();
    if (FHooksInstalled) {
        RemoveWorkDateNowHook();
        TbvxAccountHelper::SetChangePasswordHandler(nullptr);
        FHooksInstalled = false;
    }
}

// ---- steps ----

void TbvxDataModule::ShowProgress(const QString &Text)
{
    // ConnectionEvent may have no message for an event; the stage already on the splash then stays
    // readable.
    if (Text.isEmpty())
        return;
    if (FSplashForm)
        FSplashForm->Progress(Text);
    DebugMessage(Text);
}

QString TbvxDataModule::GetCommonRegistryKey()
{
    return QString(BrovixRegistryKey);
}

QString TbvxDataModule::FindConfigFile() const
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return FindIniFile(exe.absolutePath() + QStringLiteral("/brovix"));
}

// Has to run before the first GlobalRead call of the start-up, as fonts and theme are taken from
// these sections. A missing ini file is no error: the empty path is passed on and noted in the
// debug output.
void TbvxDataModule::InitConfig()
{
    const QString ini = FindConfigFile();
    TGlobalConfig &config = CreateGlobalConfig(GetRegistryKey());
    RegisterStandardSections(config, ini);
    DebugMessage(ini.isEmpty() ? QStringLiteral("ini file not found") : QStringLiteral("ini file: ") + ini);
}

void TbvxDataModule::CreateSplash()
{
    std::unique_ptr<TbvxSplash> splash;
    // A program can supply its own splash by registering a TbvxSplash descendant under this name;
    // otherwise the plain one is used. frmMain is null at the first start, so the splash then has
    // no parent, while on a reconnect it belongs to the main window.
    if (TbvxClassRegistry::IsRegistered(QStringLiteral("TfrmSplash")))
        splash = TbvxClassRegistry::CreateAs<TbvxSplash>(QStringLiteral("TfrmSplash"), frmMain);
    else
        splash = std::make_unique<TbvxSplash>(frmMain);
    // Closing the splash must only hide it: progress texts and the login still use it, and
    // FreeSplash is what deletes it.
    splash->setAttribute(Qt::WA_DeleteOnClose, false);
    // Over the main window (a reconnect) the login is the only window that takes input.
    if (splash->parentWidget())
        splash->setWindowModality(Qt::ApplicationModal);
    splash->show();
    FSplashForm = splash.release(); // freed by FreeSplash
}

void TbvxDataModule::SetSplashTitle()
{
    if (FSplashForm)
        FSplashForm->SetTitle(FAppTitle);
}

void TbvxDataModule::FreeSplash()
{
    if (FSplashForm) {
        // The member is cleared while the local pointer still holds the widget, so code that runs
        // during its destruction already sees no splash. A second call finds null and does
        // nothing, which Reconnect relies on.
        std::unique_ptr<TbvxSplash> splash(FSplashForm.data());
        FSplashForm = nullptr;
    }
}

// The outcome is read from Connected() after the attempt; an exception from Connect passes
// straight to the caller.
bool TbvxDataModule::ConnectToDatabase()
{
    FConnection->Connect();
    return FConnection->Connected();
}

void TbvxDataModule::InitHelpFile()
{
    // Help opens as HTML beside the executable (QDesktopServices).
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // completeBaseName drops only the last suffix: "stock.exe" gives "stock.html", and
    // "stock.v2.exe" gives "stock.v2.html".
    FHelpFile = exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral(".html");
}

std::unique_ptr<TBrovix3Connection> TbvxDataModule::NewConnection()
{
    return std::make_unique<TBrovix3Connection>();
}

// The handlers capture this, so they may not outlive the module; FreeConnection takes them off
// again.
void TbvxDataModule::CreateConnection()
{
    FConnection = NewConnection();
    FConnection->SetProcessMessagesOnIdle(true);
    FConnection->SetApplicationName(GetAppName());
    FConnection->OnEvent = [this](TbuDBConnection *Sender, const TEventInfo &Info) { ConnectionEvent(Sender, Info); };
    FConnection->OnBeforeConnect = [this](TBrovixConnection *, QString &ConnStr, QStringList &Params, bool &Abort) {
        BeforeConnect(ConnStr, Params, Abort);
    };
    // Leaves the check information exactly as the connection filled it in.
    FConnection->OnCheckConnect = [](TBrovixConnection *, TCheckConnectInfo &) {};
    FConnection->OnAfterConnect = [this](TBrovixConnection *) { AfterConnectEvent(); };
    FConnection->OnRegSession = [this](TBrovixConnection *) { RegSession(); };
}

void TbvxDataModule::FreeConnection()
{
    // The handlers go first, so that events raised while the connection closes no longer reach a
    // module in the middle of its shutdown.
    if (FConnection) {
        FConnection->OnEvent = nullptr;
        FConnection->OnBeforeConnect = nullptr;
        FConnection->OnCheckConnect = nullptr;
        FConnection->OnAfterConnect = nullptr;
        FConnection->OnRegSession = nullptr;
    }
    // The metadata object points to the connection's DB and so goes before it. The document goes
    // last, since the database's containers may hold elements of it.
    FDBMetainfo.reset();
    FConnection.reset();
    FXMLDocument.reset();
}

QString TbvxDataModule::GetMetadataResourceName()
{
    return QStringLiteral("BROVIX_XMB");
}

// Runs before the login and needs only the Database() object of a connection that has been
// created. The document is kept in a member because the containers go on using its elements after
// the load.
void TbvxDataModule::LoadDictionary()
{
    TMetadataSourceOptions options;
    options.UseXml = GlobalReadBoolean(kDebug, QStringLiteral("usexml"), false);
    options.ExecutablePath = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    options.ResourceName = GetMetadataResourceName();
    options.Debug = [this](const QString &Line) { DebugMessage(Line); };
    FXMLDocument = LoadMetadataDocument(options);
    LoadSchemeDefinition(FXMLDocument.get(), Database(), true, false, QString());
    LoadPreloadedData(FXMLDocument.get(), Database(), QString());
    // Made last, when the definitions and the preloaded data are already in the database it is
    // built on.
    FDD = NewBindings(Database());
}

std::unique_ptr<TDataBaseDefinition> TbvxDataModule::NewBindings(TbuDatabase *ADatabase)
{
    return std::make_unique<TDataBaseDefinition>(ADatabase);
}

void TbvxDataModule::FreeDictionary()
{
    // The bindings were built on the database's contents, so they are dropped before those are
    // cleared.
    FDD.reset();
    // The containers keep their elements of the document: a later load replaces the document,
    // so they go with the dictionary rather than pointing into a freed one.
    if (TbuDatabase *db = Database())
        db->Clear();
}

void TbvxDataModule::AfterConnect()
{
    ShowProgress(kStageLoading);
    // The program's localisable texts; without them every screen shows its defaults.
    try {
        TbvxResStrings::Load(DBConnection(), GetAppName(), TbvxMUD::GetCurrentLangCode());
    } catch (const std::exception &E) {
        // Removes what an earlier login or a half-finished load left behind, so that a reconnect
        // to another database does not show the previous one's texts. Missing texts never stop the
        // login.
        TbvxResStrings::Clear();
        DebugMessage(QStringLiteral("localisable strings not loaded: %1").arg(QString::fromUtf8(E.what())));
    }
    // The resource use-time check of the resource containers arrives with the resource routines.
}

// The object gets no Qt parent because FDataModules owns it; a parent would be a second owner. An
// unregistered class gives null and a debug line, so callers must allow for null.
QObject *TbvxDataModule::CreateRegistered(const QString &ClassName)
{
    if (!TbvxClassRegistry::IsRegistered(ClassName)) {
        DebugMessage(QStringLiteral("no class %1 registered").arg(ClassName));
        return nullptr;
    }
    FDataModules.emplace_back(ClassName, TbvxClassRegistry::Create(ClassName, nullptr));
    return FDataModules.back().second.get();
}

// Compares names without regard to case. If a class was created twice, the first instance is
// returned; an unknown name gives null.
QObject *TbvxDataModule::DataModule(const QString &ClassName) const
{
    for (const auto &[name, module] : FDataModules)
        if (name.compare(ClassName, Qt::CaseInsensitive) == 0)
            return module.get();
    return nullptr;
}

void TbvxDataModule::CreateDataModules()
{
    RegisterImageModule();
    // The registration above comes first, because CreateRegistered returns null for a class that
    // the registry does not know yet.
    DI = CreateRegistered(QStringLiteral("TDI"));
    DR = CreateRegistered(QStringLiteral("TDR"));
}

void TbvxDataModule::CreateMainForm()
{
    FMainForm = TbvxClassRegistry::CreateAs<TBaseForm>(QStringLiteral("TfrmMain"), nullptr);
    // A name the form set for itself is kept.
    if (FMainForm->objectName().isEmpty())
        FMainForm->setObjectName(QStringLiteral("frmMain"));
    frmMain = FMainForm.get();
    // Caption and status are filled in before the window appears, so it does not open blank. The
    // second pass after the repaint reaches any panel or tray icon that the form adds while it is
    // being shown.
    RefreshMainFormCaption();
    RefreshMainFormStatus();
    FMainForm->show();
    FMainForm->repaint();
    RefreshMainFormCaption();
    RefreshMainFormStatus();
}

// This answer governs both routes: ProcessCommandLineURLCommands returns at once on false, and the
// receiver asks through its Supports callback.
bool TbvxDataModule::SupportsURLCommands()
{
    return false;
}

void TbvxDataModule::ProcessURLCommand(const TURLCommand &)
{
    // A program that takes URL commands carries them out here.
}

void TbvxDataModule::Reconnect(QObject *)
{
    // The login dialog and the progress texts run event loops, so a second request can arrive
    // during the first. It only brings the existing splash to the front.
    if (FReconnecting) {
        if (FSplashForm)
            FSplashForm->raise();
        return;
    }
    FReconnecting = true;
    struct TReset
    {
        TbvxDataModule *M;
        ~TReset()
        {
            // Also runs when the connect throws; otherwise the flag would stay set and every later
            // Reconnect would be ignored.
            M->FreeSplash();
            M->FReconnecting = false;
        }
    } reset{this};
    CreateSplash();
    SetSplashTitle();
    if (!ConnectToDatabase()) {
        // The form library went on as if connected; say that the connect failed instead.
        FreeSplash();
        // The splash is application-modal over the main window, so it is freed before this message
        // opens.
        MsgError(nullptr, QStringLiteral("Не удалось подключиться к базе данных."));
        RefreshMainFormCaption();
        RefreshMainFormStatus();
        return;
    }
    // Texts depend on the database, so a change of user alone does not reload them.
    if (FConnection->ConnectResult() == crDataBaseChanged) {
        AfterConnect();
        ShowProgress(kStageLoading);
        // The reports data module refreshes its lists here once it exists (TDR).
        if (DR)
            QMetaObject::invokeMethod(DR, "Refresh", Qt::DirectConnection);
    }
    RefreshMainFormCaption();
    RefreshMainFormStatus();
}

// ---- events of the session ----

void TbvxDataModule::ConnectionEvent(TbuDBConnection *Sender, const TEventInfo &Info)
{
    ShowProgress(FConnection->GetEventMsg(Sender, Info, true));
    // Keeps the last event for the status bar. Events of other connections and debug messages
    // still reach the splash and the debug output, but do not replace the status text.
    if (Sender && Sender == FConnection->DB() && Info.Mode != emDbgMsg) {
        FLastEventInfo = Info;
        // The event's bind variables belong to the statement that is running now.
        FLastEventInfo.BindVariables = nullptr;
        if (frmMain)
            RefreshMainFormStatus();
    }
}

// Abort becomes true in two cases: there is no splash to ask on, or the user cancelled the login
// dialog.
void TbvxDataModule::BeforeConnect(QString &ConnectionString, QStringList &Params, bool &Abort)
{
    // Outside the start-up and Reconnect there is no splash, and a connect never prompts.
    Abort = !FSplashForm || !FSplashForm->QueryPassword(ConnectionString, Params);
}

void TbvxDataModule::AfterConnectEvent()
{
    // Windows opened for another database or user may show data that no longer applies, so they
    // are closed. After a reconnect with neither changed they stay open. OnReconnect is called in
    // both cases.
    const TConnectResult r = FConnection->ConnectResult();
    if (r == crDataBaseChanged || r == crUserChanged)
        CloseOtherWindows();
    if (OnReconnect)
        OnReconnect(this);
}

void TbvxDataModule::RegSession()
{
    TbuDBMetainfo *meta = DBMetainfo();
    // The procedure is optional: a database without it skips the registration, and the work date
    // below is still sent.
    if (meta && meta->IsFunctionExists(QStringLiteral("REG_SESSION_INFO"))) {
        TbuDBConnection *db = DBConnection();
        db->CallProcedure(QStringLiteral("reg_session_info"), QStringLiteral(":local_ip, :app_id, :app_ver"),
                          {FirstIPv4(), FConnection->ApplicationID(), ApplicationInfo().FormatVersionM()},
                          TbuDBQueryOptions());
        // Ends the transaction here, so the registration does not hang on the user's first commit
        // or rollback.
        db->Commit();
    }
    // A new server session knows nothing of the work date yet.
    if (::IsCustomWorkDate())
        SendWorkDate(FConnection.get());
}

// ---- password ----

bool TbvxDataModule::CanChangePassword()
{
    // The tests run left to right, so the account check is made only with a connection that is
    // open.
    return FConnection && FConnection->Connected() && TbvxAccountChecker::CanChangePassword(FConnection->DB());
}

bool TbvxDataModule::ChangePassword(TbuDBConnection *ADB)
{
    // During the login the splash is the window the user sees.
    QWidget *owner = frmMain ? static_cast<QWidget *>(frmMain.data()) : static_cast<QWidget *>(FSplashForm.data());
    // The login handler passes the connection it is working on; a null argument means the
    // session's own.
    TbuDBConnection *db = ADB ? ADB : DBConnection();
    // The session keeps the string it connected with: a later reconnect must not offer or try
    // the old password.
    return ChangeUserPassword(owner, db, [this, db](const QString &APassword) {
        if (FConnection)
            FConnection->PasswordChanged(APassword, db);
    });
}

// ---- event log, server output, locks ----

namespace {

// Turns a missing connection object into a readable exception instead of a null dereference. It
// does not test whether the session is open.
TBrovixConnection &SessionOf(const std::unique_ptr<TBrovix3Connection> &C)
{
    if (!C)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return *C;
}

::TEventLevel LevelOf(TbvxDataModule::TEventLevel L)
{
    // Converts by number, so both enumerations must give the same value to the same level; adding
    // or moving a level in one means changing the other.
    return static_cast<::TEventLevel>(int(L));
}

} // namespace

// The leading :: in these wrappers selects the free function. Without it the name would be looked
// up among the class's own methods.
void TbvxDataModule::WriteEventLog(const QString &AModuleName, TEventLevel AEventLevel, const QString &AEventCode,
                                   const QString &ADescription, bool AAutoCommit)
{
    ::WriteEventLog(SessionOf(FConnection), AModuleName, LevelOf(AEventLevel), AEventCode, ADescription, AAutoCommit);
}

void TbvxDataModule::WriteEventLog(const QString &AEventCode, const QString &ADescription, TEventLevel AEventLevel,
                                   bool AAutoCommit)
{
    ::WriteEventLog(SessionOf(FConnection), AEventCode, ADescription, LevelOf(AEventLevel), AAutoCommit);
}

void TbvxDataModule::WriteEventLogAT(const QString &AModuleName, TEventLevel AEventLevel, const QString &AEventCode,
                                     const QString &ADescription)
{
    ::WriteEventLogAT(SessionOf(FConnection), AModuleName, LevelOf(AEventLevel), AEventCode, ADescription);
}

void TbvxDataModule::WriteEventLogAT(const QString &AEventCode, const QString &ADescription, TEventLevel AEventLevel)
{
    ::WriteEventLogAT(SessionOf(FConnection), AEventCode, ADescription, LevelOf(AEventLevel));
}

bool TbvxDataModule::IsEventCodeExists(const QString &AEventCode)
{
    return ::IsEventCodeExists(SessionOf(FConnection), AEventCode);
}

void TbvxDataModule::RegEventCodeAT(const QString &AEventCode, const QString &ADescription)
{
    ::RegEventCodeAT(SessionOf(FConnection), AEventCode, ADescription);
}

// Passes Database() directly, so without a connection this hands on a null pointer where its
// neighbours throw through SessionOf.
void TbvxDataModule::InvalidateEventLog()
{
    ::InvalidateEventLog(Database());
}

int TbvxDataModule::ELevelToImgIdx(QChar AEventLevel)
{
    return ::ELevelToImgIdx(AEventLevel);
}

bool TbvxDataModule::CanUseDbmsOutput()
{
    return ::CanUseDbmsOutput(SessionOf(FConnection));
}

void TbvxDataModule::EnableDbmsOutput()
{
    ::EnableDbmsOutput(SessionOf(FConnection));
}

void TbvxDataModule::DisableDbmsOutput()
{
    ::DisableDbmsOutput(SessionOf(FConnection));
}

void TbvxDataModule::GetDbmsOutput(QStringList &AStrings)
{
    ::GetDbmsOutput(SessionOf(FConnection), AStrings);
}

// The handle comes back through ALockHandle and is what RequestDbmsLock and ReleaseDbmsLock
// expect, so this call comes first.
void TbvxDataModule::AllocateDbmsLock(const QString &ALockName, QString &ALockHandle)
{
    ::AllocateDbmsLock(*SessionOf(FConnection).Database(), ALockName, ALockHandle);
}

void TbvxDataModule::RequestDbmsLock(const QString &ALockHandle, int ATimeOutSecs, bool CanBeOwned)
{
    ::RequestDbmsLock(*SessionOf(FConnection).Database(), ALockHandle, ATimeOutSecs, CanBeOwned);
}

void TbvxDataModule::ReleaseDbmsLock(const QString &ALockHandle, bool MustBeOwned)
{
    ::ReleaseDbmsLock(*SessionOf(FConnection).Database(), ALockHandle, MustBeOwned);
}

// Takes the lock's name and the handle together. Keep the handle variable, since DbmsLockRelease
// needs it and is not given the name.
bool TbvxDataModule::DbmsLockRequest(QString &ALockHandle, const QString &ALockName, int ATimeOutSecs)
{
    return ::DbmsLockRequest(*SessionOf(FConnection).Database(), ALockHandle, ALockName, ATimeOutSecs);
}

bool TbvxDataModule::DbmsLockRelease(QString &ALockHandle)
{
    return ::DbmsLockRelease(*SessionOf(FConnection).Database(), ALockHandle);
}

// ---- work date ----

TDateTime TbvxDataModule::WorkDate() const
{
    // Without the :: this method would call itself without end; the same holds for the other work
    // date methods that share a free function's name and arguments.
    return ::WorkDate();
}

TDateTime TbvxDataModule::WorkDateTime() const
{
    return ::WorkDateTime();
}

QVariant TbvxDataModule::GetVarDateTime() const
{
    return ::GetVarDateTime();
}

bool TbvxDataModule::IsCustomWorkDate() const
{
    return ::IsCustomWorkDate();
}

// FConnection may still be null here. RegSession sends a custom date again whenever a new session
// is registered.
void TbvxDataModule::SetCustomWorkDate(TDateTime ACustomWorkDateTime)
{
    ::SetCustomWorkDate(ACustomWorkDateTime, FConnection.get());
}

bool TbvxDataModule::IsNowInRange(TDateTime Date1, TDateTime Date2) const
{
    return ::IsNowInRange(Date1, Date2);
}

bool TbvxDataModule::InputWorkDate()
{
    return ::InputWorkDate(FConnection.get(), frmMain);
}

// ---- caption, status, keys ----

void TbvxDataModule::RefreshMainFormCaption()
{
    QString text = FAppTitle;
    QStringList servers;
    if (TGlobalConfig *config = GlobalConfig())
        config->ReadSection(QStringLiteral("servers_list"), servers);
    TbuDBConnection *db = DBConnection();
    // User and database appear only when they tell something: in debug mode or with two or more
    // configured servers. With title "Stock", user "ann" and database "main" the caption starts
    // "Stock ann@main"; with one server and no debug it starts with "Stock" alone.
    if ((DebugEnabled() || servers.size() >= 2) && db)
        text += QLatin1Char(' ') + db->User() + QLatin1Char('@') + db->Database();
    if (!GlobalReadBoolean(kDebug, QStringLiteral("hideappver"), false))
        text += QStringLiteral(" [") + ApplicationInfo().GetAppVersion(FConnection.get()) + QLatin1Char(']');
    if (!frmMain)
        return;
    frmMain->setWindowTitle(text);
    TUserInfo *user = FConnection ? FConnection->UserInfo() : nullptr;
    if (auto *tray = frmMain->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon")))
        tray->setToolTip(text + QLatin1Char('\n') + (user ? user->FullName : QString()));
    auto *bar = frmMain->findChild<TbvxStatusBar *>(QStringLiteral("tbxStatusBar"));
    if (!bar)
        return;
    if (bar->PanelCount() > 0)
        bar->Panel(0)->SetWidth(ScaleByScreenPPI(200));
    if (bar->PanelCount() > 1) {
        bar->Panel(1)->SetCaption(db ? db->Database() : QString());
        bar->Panel(1)->SetHint(QString());
        // A panel is fitted only when another one follows it. With three panels, panel 1 is fitted
        // and panel 2 is not; with four, both are.
        if (bar->PanelCount() > 2)
            FitStatusPanel(bar, 1, 100, 300);
    }
    if (bar->PanelCount() > 2) {
        bar->Panel(2)->SetCaption(user ? user->ShortName : QString());
        // The three-argument arg() fills all markers in one pass, so a "%2" inside a user's name
        // is not taken for a marker.
        bar->Panel(2)->SetHint(user ? QStringLiteral("%1\r%2\r%3").arg(user->FullName, user->Stuff, user->Department)
                                    : QString());
        if (bar->PanelCount() > 3)
            FitStatusPanel(bar, 2, 100, 200);
    }
}

void TbvxDataModule::RefreshMainFormStatus()
{
    if (!frmMain || !FConnection)
        return;
    auto *bar = frmMain->findChild<TbvxStatusBar *>(QStringLiteral("tbxStatusBar"));
    if (!bar || bar->PanelCount() == 0)
        return;
    // The text is made afresh from the stored event, so this can be called at any time and not
    // just from ConnectionEvent.
    bar->Panel(0)->SetCaption(FConnection->GetEventMsg(nullptr, FLastEventInfo, false));
    // Paints at once. An ordinary update would wait for the event loop, which does not run while a
    // statement blocks the thread.
    bar->repaint();
}

void TbvxDataModule::DebugMessage(const QString &Text)
{
    if (DebugEnabled())
        DbgOut(Text);
}

bool TbvxDataModule::AppEventsShortCut(QKeyEvent *Key)
{
    // While the splash is up a connect is in progress, so the rules are not reset under it. False
    // lets the key go on to the focused window.
    if (FSplashForm || Key->key() != Qt::Key_F12)
        return false;
    // The keypad flag tells where a key sits, not that a modifier is held; left in, it would make
    // the exact comparisons below fail.
    const Qt::KeyboardModifiers mods = Key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        DebugMessage(QStringLiteral("F12: Reset Permissions and Invalidate Dictionary"));
        if (FConnection)
            FConnection->ResetRules();
        return true;
    }
    if (mods == Qt::ControlModifier && DebugEnabled()) {
        DebugMessage(QStringLiteral("Ctrl+F12: View Database"));
        // The key counts as handled in debug mode even when no viewer is attached.
        if (OnViewDatabase)
            OnViewDatabase();
        return true;
    }
    return false;
}

// Installed on the application object, so it sees the events of all objects in the main thread,
// and the cheap type tests come first.
bool TbvxDataModule::eventFilter(QObject *Watched, QEvent *Event)
{
    // A key press reaches the window first and then its widgets: act once, at the window.
    if (Event->type() == QEvent::KeyPress && Watched->isWindowType()) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // Becomes true only when AppEventsShortCut runs to its end and takes the key; otherwise
        // the key press is delivered as usual.
        bool handled = false;
        GuardedCall([&] { handled = AppEventsShortCut(key); });
        if (handled)
            return true;
    }
    // A window sized for a larger screen, or restored from one, opens inside this one.
    if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
        // Holds windows and inner controls alike. Below, the QDateTimeEdit test has to precede the
        // QAbstractSpinBox one: the latter is its base class and would claim date editors too.
        auto *w = static_cast<QWidget *>(Watched);
        // The exact type comparison leaves out popups, tool windows, tooltips and the splash,
        // which place themselves.
        if (w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) {
            FitWindowToScreen(w);
            // The window's own show step may still centre or resize it, and its frame is known
            // once it is mapped: it is fitted again when the show is over.
            QTimer::singleShot(0, w, [w] { FitWindowToScreen(w); });
        }
        // Every date editor, also a dialog's own, keeps a date as it is typed.
        if (auto *date = qobject_cast<QDateTimeEdit *>(w))
            InstallDateTyping(date);
        // Every number editor refuses what is not a number where it is typed, and says why.
        else if (auto *number = qobject_cast<QAbstractSpinBox *>(w))
            InstallNumberTyping(number);
    }
    return QObject::eventFilter(Watched, Event);
}

// ---- URL commands ----

QString TbvxDataModule::ProgramName() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QStringList TbvxDataModule::CommandLineArguments() const
{
    return QCoreApplication::arguments();
}

// Command is filled in by the parse even when the answer is false, so use it only after true. The
// program name is compared without regard to case.
bool TbvxDataModule::IsCommandForMe(const QString &Text, TURLCommand &Command) const
{
    ParseURLCommand(Text, Command);
    return Command.Command.compare(ProgramName(), Qt::CaseInsensitive) == 0;
}

void TbvxDataModule::ProcessCommandLineURLCommands()
{
    if (!SupportsURLCommands())
        return;
    const QStringList args = CommandLineArguments();
    // Starts at 1 because the first argument is the program's own path.
    for (int i = 1; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1String("brovix:"), Qt::CaseInsensitive))
            continue;
        TURLCommand command;
        // 7 is the length of "brovix:", so "brovix:stock" passes on "stock".
        if (IsCommandForMe(args[i].mid(7), command))
            ProcessURLCommand(command);
    }
}

// A command may open windows or change data, so it is refused while a modal dialog waits for an
// answer, before the main window exists and during shutdown.
bool TbvxDataModule::CanTakeURLCommand() const
{
    return !QApplication::activeModalWidget() && frmMain && !FTerminating && !QCoreApplication::closingDown();
}

void TbvxDataModule::ListenForURLCommands()
{
    // All callbacks are set before Listen, so the first command to arrive finds them in place. If
    // listening fails, the program runs on without the channel and only a debug line tells of it.
    FURLReceiver = std::make_unique<TURLCommandReceiver>(ProgramName());
    FURLReceiver->CanTake = [this] { return CanTakeURLCommand(); };
    FURLReceiver->Supports = [this] { return SupportsURLCommands(); };
    FURLReceiver->IsForMe = [this](const QString &Text, TURLCommand &Command) { return IsCommandForMe(Text, Command); };
    FURLReceiver->Process = [this](const TURLCommand &Command) { ProcessURLCommand(Command); };
    if (!FURLReceiver->Listen())
        DebugMessage(FURLReceiver->ErrorString());
}

void TbvxDataModule::CloseOtherWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget *w = *it;
        // Hidden windows are left alone. The splash is spared because a login may still be using
        // it, and the main form because it outlives a change of user and is freed separately at
        // shutdown.
        if (!w->isVisible() || w == FSplashForm.data() || w == frmMain.data())
            continue;
        // The cancel result is set before the close, so code waiting for a modal form takes it as
        // cancelled and not as confirmed.
        if (auto *form = qobject_cast<TBaseForm *>(w))
            form->SetModalResult(mrCancel);
        w->close();
    }
}
