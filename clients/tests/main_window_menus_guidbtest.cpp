// The menus of the clients main window over the demo database: which actions show and which are
// enabled for the feature switches, global parameters and rights of the session, the keys of the
// actions, the functions the report scripts call, and a picture of every menu.
#include "main_window.h"
#include "register_classes.h"
#include "script_functions.h"

#include "billing/sources.h"
#include "clientcard/client_list_frame.h"
#include "groupops/limit_sets.h"
#include "packages/service_templates.h"
#include "shell/frame_host.h"
#include "client_search_fixture.h"
#include "references/reference_browser.h"
#include "report/report_bindings.h"
#include "report/report_script.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/class_registry.h"
#include "ui/data_frame.h"

#include "shots.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <QTimer>

namespace {

// A window of another area, standing in for it: the menus look it up by name.
class TframeMenuProbe : public TswDataFrame
{
    Q_OBJECT
public:
    // The count is static and grows with every construction, so it carries over from one test to
    // the next; a test sets it to 0 just before the action it watches and reads it after.
    explicit TframeMenuProbe(QObject *AOwner = nullptr) : TswDataFrame(AOwner) { ++Made; }
    static inline int Made = 0;
};

// The same idea for dialogs. A dialog run modally holds its caller in a nested event loop, so the
// probe has to end itself or the test would hang inside the action.
class TfrmMenuProbe : public TBaseForm
{
    Q_OBJECT
public:
    explicit TfrmMenuProbe(QWidget *AOwner = nullptr) : TBaseForm(AOwner)
    {
        ++Made;
        // A zero timeout fires on the first turn of the event loop, which in a modal run is the
        // dialog's own loop; cancelling there lets the caller go on. With this as context object
        // the call is dropped if the form is destroyed first.
        QTimer::singleShot(0, this, [this] { SetModalResult(mrCancel); });
    }
    static inline int Made = 0;
};

// All five names create the same class and so share one TframeMenuProbe::Made. The count says that
// some probe frame was made, not which name asked for it; the test has to know that from the
// action it triggers.
const char *const kProbeFrames[] = {"TframeTariffPlans",      "TframeRadiusLog",         "TframeOPCPriceList",
                                    "TframeTariffCodesFiles", "TframeSelectClientEntity"};
const char *const kProbeForms[] = {"TfrmKLADRImport", "TfrmDetailedCallsBatchReport", "TfrmNotification"};

// Each test gets its own main window and its own connection. The usual pattern is to change
// switches with SetFeature, SetParam or Deny, call Update so that the window works out its actions
// again, and then look the actions up with A.
class MainWindowMenus : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
        // here. db and window are then still null, and TearDown, which googletest runs all the
        // same, resets null pointers without effect.
        if (HasFatalFailure())
            return;
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_use_delay"), false);
        RegisterClientsClasses();
        for (const char *name : kProbeFrames)
            TbvxClassRegistry::Register<TframeMenuProbe>(QString::fromLatin1(name));
        for (const char *name : kProbeForms)
            TbvxClassRegistry::Register<TfrmMenuProbe>(QString::fromLatin1(name));
        // The tests write through this connection, while the program reads through dm. What a test
        // changes therefore has to be committed before the window can see it.
        db = bvxtest::connectTestDb();
        window = std::make_unique<TfrmMain>();
        // window owns the form and frmMain is a plain pointer to the same object, so a test that
        // builds another window has to set it again.
        frmMain = window.get();
        window->resize(1000, 600);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes first, while the classes it may look up are still registered and the
        // database is still there; the rest is undone after it.
        window.reset();
        for (const char *name : kProbeFrames)
            TbvxClassRegistry::UnregisterClass(QString::fromLatin1(name));
        for (const char *name : kProbeForms)
            TbvxClassRegistry::UnregisterClass(QString::fromLatin1(name));
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    void Sql(const std::string &Text) { bvxtest::exec(db.get(), Text); }
    // Inserts the switch or overwrites its value, so it works whether or not the demo has a row of
    // that name. The conflict target needs name to be unique in the table. Nothing shows in the
    // window before Update.
    void SetFeature(const std::string &Name, const std::string &Value)
    {
        Sql("insert into client_side_features (name, value) values ('" + Name + "', '" + Value
            + "') on conflict (name) do update set value = excluded.value");
    }
    void SetParam(const std::string &Code, const std::string &Value)
    {
        // Makes sure that the parameter's type exists before its value is written. The lowest
        // existing category serves for a new type, and a type that is already there is left as it
        // is.
        Sql("insert into parameter_types (param_code, param_category_id, value_type) select '" + Code
            + "', min(param_category_id), 'B' from parameter_categories on conflict do nothing");
        // Deleting before inserting leaves exactly one row for the code, whatever number of rows
        // it had before.
        Sql("delete from global_params where param_code = '" + Code + "'");
        Sql("insert into global_params (param_code, value) values ('" + Code + "', '" + Value + "')");
    }
    // A default row that refuses the verb to everybody.
    void Deny(const QString &Object, char Verb)
    {
        // Rights are kept under the container's RefName if it has one, otherwise under its Name. A
        // text for which no container is found, as may be the case for a bare right, is used as it
        // was given.
        QString code = Object;
        if (TbuDataContainer *c = dm->Database()->FindContainer(Object))
            code = c->RefName().isEmpty() ? c->Name() : c->RefName();
        const std::string obj = code.toStdString();
        // The resolved code is remembered, not the name that was passed in, because the cleanup
        // has to find the row in app_sec_objects by the same code.
        denied.push_back(obj);
        Sql("insert into app_sec_objects (obj_code) values ('" + obj + "') on conflict do nothing");
        // The verb becomes a text of one character, so 'B' is stored as "B". The insert names no
        // personal group, and the cleanup in the rules test relies on that when it deletes rows
        // with a null personal_group_id and permission 0.
        Sql("insert into app_sec (obj_id, verb, permission) select obj_id, '" + std::string(1, Verb)
            + "', 0 from app_sec_objects where obj_code = '" + obj + "' and application_id is null");
    }
    // Makes the window follow what the test has written. The three sets of session values are
    // reset before the actions are worked out; in the other order the actions would still be
    // decided by the values read earlier.
    void Update()
    {
        TbvxFeatures::Reset();
        TbvxGlobalParams::Reset();
        TbvxPermissions::Reset();
        window->TntActionList1Update(nullptr);
    }
    // Looks an action up by name. The check is an EXPECT because googletest's ASSERT macros work
    // only in functions returning void; on an unknown name the test gets a null pointer back, so
    // callers that go on to use it in a loop assert it themselves.
    TbvxAction *A(const char *Name)
    {
        TbvxAction *a = window->Action(QString::fromLatin1(Name));
        EXPECT_NE(a, nullptr) << Name;
        return a;
    }
    bvxtest::PGconnPtr db;
    std::unique_ptr<TfrmMain> window;
    std::vector<std::string> denied;
};

// One row of the rules table: what to set before the update, and what the named action must look
// like after it. Empty lists leave the demo's own state in force.
struct TRuleCase
{
    const char *Name;
    std::vector<std::pair<std::string, std::string>> Features;
    std::vector<std::pair<std::string, std::string>> Params;
    std::vector<std::pair<const char *, char>> Denied;
    const char *Action;
    bool Visible;
    bool Enabled;
};

TEST_F(MainWindowMenus, FeaturesParametersAndRightsDecideWhatShowsAndWhatIsEnabled)
{
    // Visibility and enabling are checked apart because they have different causes. A switch or
    // parameter that is off gives false, false; a refused right mostly leaves the action shown but
    // disabled, as with "pincodes" and 'B', which gives true, false. The exception is
    // acAllClientGroups, which disappears when its right is refused. Refusing 'C' on notifications
    // disables the client and contract actions but leaves the account and service group ones
    // enabled.
    const TRuleCase cases[] = {
        {"the document tasks of the demo's queue worker", {}, {}, {}, "acWinSrvQueue", true, true},
        {"pin cards hidden without the RADIUS server", {{"RADIUS_SERVER", "0"}}, {}, {}, "acPINCardInfo", false, false},
        {"pin cards shown but disabled without the right", {{"RADIUS_SERVER", "1"}}, {}, {{"pincodes", 'B'}},
         "acPINCardInfo", true, false},
        {"pin cards with the right", {{"RADIUS_SERVER", "1"}}, {}, {}, "acPINCardInfo", true, true},
        {"radius log follows the same switch", {{"RADIUS_SERVER", "0"}}, {}, {}, "acRadiusLogView", false, false},
        {"tariff plans hidden without plan groups", {{"TARIFF_GROUPS", "0"}}, {}, {}, "acTariffPlans", false, false},
        {"tariff plans without the right", {{"TARIFF_GROUPS", "1"}}, {}, {{"tariff_plans", 'B'}}, "acTariffPlans", true,
         false},
        {"tariff plans", {{"TARIFF_GROUPS", "1"}}, {}, {}, "acTariffPlans", true, true},
        {"the package manager with its feature", {{"TARIFF_PKG", "1"}}, {}, {}, "acTariffPackages", true, true},
        {"detailed calls for TALVIC", {{"CLIENT_NAME", "TALVIC"}}, {}, {}, "acDetailedCallsByClients", true, true},
        {"detailed calls for KORVALD", {{"CLIENT_NAME", "KORVALD"}}, {}, {}, "acDetailedCallsByClients", true, true},
        {"no detailed calls for another operator", {{"CLIENT_NAME", "OTHER"}}, {}, {}, "acDetailedCallsByClients", false,
         false},
        {"price list of operators needs the import menu's parameter only for the menu", {{"INTERCONNECT_LCR", "1"}},
         {{"use_import_opc", "1"}}, {}, "acOPCPriceListView", true, true},
        {"imported tariff codes need their parameter", {}, {{"use_import_tariff_codes", "0"}}, {}, "acTariffCodesFiles",
         false, false},
        {"imported tariff codes", {}, {{"use_import_tariff_codes", "1"}}, {}, "acTariffCodesFiles", true, true},
        {"KLADR import needs the new right", {{"KLADR_IMPORT", "1"}}, {}, {{"kladr_import", 'C'}}, "acKLADRImport", true,
         false},
        {"account notifications want the view right only", {{"SEND_NOTIFICATIONS", "1"}}, {}, {{"notifications", 'C'}},
         "acCreateNotificationsForAccount", true, true},
        {"service group notifications want the view right only", {{"SEND_NOTIFICATIONS", "1"}}, {},
         {{"notifications", 'C'}}, "acCreateNotificationsForSrvGroup", true, true},
        {"client notifications want the new right", {{"SEND_NOTIFICATIONS", "1"}}, {}, {{"notifications", 'C'}},
         "acCreateNotifications", true, false},
        {"contract notifications want the new right", {{"SEND_NOTIFICATIONS", "1"}}, {}, {{"notifications", 'C'}},
         "acCreateNotificationsForContract", true, false},
        {"no subscription without subscribing", {{"SEND_NOTIFICATIONS", "1"}, {"NOTIFICATION_SUBSCRIBING", "0"}}, {}, {},
         "acCreateNotificationSubscribings", false, false},
        {"subscription", {{"SEND_NOTIFICATIONS", "1"}, {"NOTIFICATION_SUBSCRIBING", "1"}}, {}, {},
         "acCreateNotificationSubscribings", true, true},
        {"all client groups shown with the right", {}, {}, {}, "acAllClientGroups", true, true},
        {"all client groups hidden without it", {}, {}, {{"client_groups", 'B'}}, "acAllClientGroups", false, false},
        {"references disabled without the right", {}, {}, {{"references", 'B'}}, "acReferences", true, false},
        {"limit sets with their container", {}, {}, {}, "acLimits", true, true},
        {"limit sets disabled without the right on the limits", {}, {}, {{"limits", 'B'}}, "acLimits", true, false},
        {"service templates with their right", {}, {}, {}, "acServiceTemplates", true, true},
        {"service templates disabled without it", {}, {}, {{"service_templates", 'B'}}, "acServiceTemplates", true,
         false},
    };
    // The rows share one window and one database, so each has to undo its own changes, or the next
    // would start from its switches and refusals.
    for (const TRuleCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Everything a row sets up is committed in one go, so the program's connection sees either
        // none of it or the whole of it.
        Sql("begin");
        for (const auto &[name, value] : c.Features)
            SetFeature(name, value);
        for (const auto &[code, value] : c.Params)
            SetParam(code, value);
        for (const auto &[object, verb] : c.Denied)
            Deny(QString::fromLatin1(object), verb);
        Sql("commit");
        // Has to follow the commit: it makes the program read again, and before the commit it
        // would read the old values.
        Update();
        TbvxAction *a = A(c.Action);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isVisible(), c.Visible);
        EXPECT_EQ(a->isEnabled(), c.Enabled);
        // Back to the demo's state for the next row.
        for (const std::string &obj : denied)
            Sql("delete from app_sec where personal_group_id is null and permission = 0 and obj_id in "
                "(select obj_id from app_sec_objects where obj_code = '" + obj + "')");
        // Without this the list would grow from row to row, and later rows would go on clearing
        // the rights of earlier ones.
        denied.clear();
        // A feature keeps its row and only loses its value, while a parameter loses its value row;
        // the parameter type that SetParam may have added stays, and the next SetParam for it
        // simply skips that insert. The window is not updated here, as the next row's Update does
        // that.
        for (const auto &[name, value] : c.Features)
            Sql("update client_side_features set value = null where name = '" + name + "'");
        for (const auto &[code, value] : c.Params)
            Sql("delete from global_params where param_code = '" + code + "'");
    }
}

TEST_F(MainWindowMenus, SubmenusFollowTheirSwitches)
{
    // The first half turns LCR on but sets no import parameter, so that the import menu can be
    // hidden only for want of a parameter.
    SetFeature("RADIUS_SERVER", "0");
    SetFeature("INTERCONNECT_LCR", "1");
    Update();
    // Without either import parameter the import menu is hidden even with LCR on.
    EXPECT_FALSE(window->tbsiImport->menuAction()->isVisible());
    EXPECT_FALSE(window->tbsiPinCards->menuAction()->isVisible());
    EXPECT_FALSE(window->tbsiRADIUS->menuAction()->isVisible());
    // LCR is still on from above, so for the import menu the parameter is the only thing that
    // changes between the two halves; the other two menus change through the RADIUS switch alone.
    SetFeature("RADIUS_SERVER", "1");
    SetParam("use_import_opc", "1");
    Update();
    EXPECT_TRUE(window->tbsiImport->menuAction()->isVisible());
    EXPECT_TRUE(window->tbsiPinCards->menuAction()->isVisible());
    EXPECT_TRUE(window->tbsiRADIUS->menuAction()->isVisible());
    // The customer's menu belongs to the customer's installation only.
    EXPECT_FALSE(window->smiZentarisServices->menuAction()->isVisible());
}

// The windows that the frame host shows from the menus: each action sits in its menu, is
// offered with its right, and opens the host over its own frame with its help and caption.
TEST_F(MainWindowMenus, TheFrameHostWindowsOpenFromTheirMenus)
{
    // Menu is the object name of the submenu and Frame the class name of the frame in the host. A
    // Help of 0 is an expected value like any other, whereas a null Caption means that the title
    // is not compared.
    struct TFramerCase
    {
        const char *Action, *Menu, *Frame;
        int Help;
        const char *Caption;
    };
    const TFramerCase cases[] = {
        {"acDayGroups", "N5", "TframeDayGroups", 41, "Группы дней"},
        {"acCalendar", "N5", "TframeYearCalendar", 42, nullptr},
        {"acPINGroupOper", "tbsiPinCards", "TframePINCardGroupOper", 603, "Групповые операции с PIN-картами"},
        {"acPINCardInfo", "tbsiPinCards", "TframePINCardInfo", 0, "Информация по PIN-карте"},
    };
    // As a member of the demo's administrators, whom the demo grants all of these.
    bvxtest::ActAsAdministrator(db.get());
    // The program is told to act as the person whose login is the database session's user in upper
    // case, so personal has to hold such a login. This comes before Update, which works out the
    // rights afresh for that person.
    dm->Connection()->UserInfo()->ID = std::stoi(
        bvxtest::scalar(db.get(), "select personal_id from personal where user_login = upper(session_user::text)"));
    SetFeature("RADIUS_SERVER", "1");
    Update();
    for (const TFramerCase &c : cases) {
        SCOPED_TRACE(c.Action);
        TbvxAction *a = A(c.Action);
        ASSERT_NE(a, nullptr);
        auto *menu = window->findChild<QMenu *>(QString::fromLatin1(c.Menu));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().contains(a));
        EXPECT_TRUE(menu->menuAction()->isVisible());
        EXPECT_TRUE(a->isVisible());
        // A disabled action is reported and skipped, since there would be no host to wait for; the
        // remaining rows are still tried.
        if (!a->isEnabled()) {
            ADD_FAILURE() << "not offered";
            continue;
        }
        QString frame, title;
        // -1 stands for "no host seen". A host without a HelpContext property gives 0, so the two
        // cases stay apart.
        int help = -1;
        // Execute may not return until the host is closed, so the host has to be inspected and
        // closed from a timer that ticks inside its event loop. Code after Execute would come too
        // late or not at all.
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *host = qobject_cast<TfrmFramer *>(w); host && host->isVisible()) {
                    // Stopping first keeps the timer from ticking again before the deferred
                    // deletion takes place.
                    poll->stop();
                    poll->deleteLater();
                    // The name comes from the object itself, so it is the class really created and
                    // not the name it was asked for by.
                    frame = host->Frame() ? QString::fromLatin1(host->Frame()->metaObject()->className()) : QString();
                    title = host->windowTitle();
                    help = host->property("HelpContext").toInt();
                    // Ends the host's modal run, which lets the Execute below return to the test.
                    host->SetModalResult(mrCancel);
                    return;
                }
        });
        poll->start(20);
        a->Execute();
        QApplication::processEvents();
        // If a host was seen, the handler has already arranged for the timer's deletion; this
        // covers the run in which none appeared. The test on help matters because a host without a
        // frame leaves frame empty too.
        if (frame.isEmpty() && help < 0)
            poll->deleteLater();
        EXPECT_EQ(frame, QString::fromLatin1(c.Frame)) << "the host did not open over its frame";
        EXPECT_EQ(help, c.Help);
        if (c.Caption) {
            EXPECT_EQ(title, QString::fromUtf8(c.Caption));
        }
    }
    // The generation report is a dialog of its own in the same menu.
    auto *pins = window->findChild<QMenu *>(QStringLiteral("tbsiPinCards"));
    // The report is only checked for being offered in the menu; it is not opened here.
    EXPECT_TRUE(pins->actions().contains(A("acPINCardGenReport")));
    EXPECT_TRUE(A("acPINCardGenReport")->isVisible());
    EXPECT_TRUE(A("acPINCardGenReport")->isEnabled());
}

TEST_F(MainWindowMenus, TheCustomersVoipWindowsAreOfferedInItsInstallation)
{
    // The menu depends on the value of the switch, not on its being set: the rules test gives the
    // same feature other names for other menus.
    SetFeature("CLIENT_NAME", "ZENTARIS");
    Update();
    EXPECT_TRUE(window->smiZentarisServices->menuAction()->isVisible());
    for (const char *name : {"acZntrsClients", "acZntrsTrunks", "acZntrsCGPAccounts", "acZntrsCGPTrunks",
                             "acZntrsAutoregInProcess", "acZntrsLoginQurantine", "acZntrsActualWires", "acZntrsServiceWires",
                             "acZntrsServiceNames"}) {
        ASSERT_TRUE(A(name)) << name;
        EXPECT_TRUE(A(name)->isVisible()) << name;
        EXPECT_TRUE(A(name)->isEnabled()) << name;
    }
    // Taking the value away again shows that the menu also disappears in a window that is already
    // open, by an update alone.
    Sql("update client_side_features set value = null where name = 'CLIENT_NAME'");
    Update();
    EXPECT_FALSE(window->smiZentarisServices->menuAction()->isVisible());
}

// Items that open a window of another area: each is offered to the demo's administrators and
// opens its own window, modal or not, which the probe then closes.
TEST_F(MainWindowMenus, ItemsOpenTheWindowsOfOtherAreas)
{
    const struct
    {
        // Window is a class name that may match the opened window or a widget inside it.
        // TfrmRadiusAuthTest is expected for two actions, so the first one has to be closed before
        // the second is tried, or the old window would pass for the new one.
        const char *Action, *Menu, *Window;
    } cases[] = {
        {"acClassifiers", "N5", "TframeClassifiers"},
        {"acCreateSrvGroups", "tbsiSrvGrGroupOperations", "TfrmSrvGrOperParams"},
        {"acPINCheckAuth", "tbsiRADIUS", "TfrmRadiusAuthTest"},
        {"acRadiusAuthTest", "Nfhbabrfwbz1", "TfrmRadiusAuthTest"},
        {"acRadiusSessions", "tbsiRADIUS", "TframeRADSessions"},
        {"acFreePhones", "TBXSubmenuItem6", "TframeViewRecordSetW"},
    };
    bvxtest::ActAsAdministrator(db.get());
    dm->Connection()->UserInfo()->ID = std::stoi(
        bvxtest::scalar(db.get(), "select personal_id from personal where user_login = upper(session_user::text)"));
    SetFeature("RADIUS_SERVER", "1");
    Update();
    // The window itself or a window holding it; the one the main window is not.
    const auto Find = [&](const char *Class) -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w == window.get())
                continue;
            if (w->inherits(Class))
                return w;
            for (QWidget *c : w->findChildren<QWidget *>())
                if (c->inherits(Class))
                    return w;
        }
        return nullptr;
    };
    // A form run modally is ended by its modal result; close() then also covers windows that are
    // no TBaseForm or were not run modally.
    const auto Close = [](QWidget *W) {
        if (auto *form = qobject_cast<TBaseForm *>(W))
            form->SetModalResult(mrCancel);
        W->close();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Action);
        TbvxAction *a = A(c.Action);
        ASSERT_NE(a, nullptr);
        auto *menu = window->findChild<QMenu *>(QString::fromLatin1(c.Menu));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().contains(a));
        ASSERT_TRUE(a->isVisible());
        ASSERT_TRUE(a->isEnabled());
        QString seen;
        // The timer serves windows that are modal, for which trigger() does not return until they
        // are closed. QPointer turns null if the timer is destroyed elsewhere, and deleting null
        // does nothing.
        QPointer<QTimer> poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [&] {
            if (QWidget *w = Find(c.Window)) {
                seen = QString::fromLatin1(c.Window);
                poll->stop();
                Close(w);
            }
        });
        poll->start(20);
        a->trigger();
        QApplication::processEvents();
        // The handler refers to locals of this pass of the loop, so the timer must be gone before
        // the pass ends.
        delete poll.data();
        // A window that is not modal is still open when the trigger returns.
        if (seen.isEmpty())
            if (QWidget *w = Find(c.Window)) {
                seen = QString::fromLatin1(c.Window);
                Close(w);
            }
        EXPECT_EQ(seen, QString::fromLatin1(c.Window)) << "its window did not open";
        // Lets the closing run its course before the next row looks for its own window.
        QApplication::processEvents();
    }
}

// "Лимиты..." opens the limit sets of the database in a window of their own.
TEST_F(MainWindowMenus, TheLimitSetsOpenFromTheResourcesMenu)
{
    Update();
    ASSERT_TRUE(A("acLimits")->isVisible());
    ASSERT_TRUE(A("acLimits")->isEnabled());
    A("acLimits")->trigger();
    QApplication::processEvents();
    TframeLimits *limits = nullptr;
    // The frame may sit at any depth in its window, so each visible top-level window is searched
    // for one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = w->findChild<TframeLimits *>(); f && w->isVisible())
            limits = f;
    ASSERT_NE(limits, nullptr) << "no window of the limit sets";
    ASSERT_GT(limits->vstData->topLevelItemCount(), 0);
    // The expected name is read straight from the table: the published set with the lowest id. The
    // test thus does not depend on how the demo names its sets.
    const std::string published = bvxtest::scalar(db.get(), "select name from limit_sets where row_status = 'PUB' "
                                                            "order by limit_set_id limit 1");
    QStringList names;
    for (int i = 0; i < limits->vstData->topLevelItemCount(); ++i)
        names << limits->vstData->topLevelItem(i)->text(0);
    EXPECT_TRUE(names.contains(QString::fromStdString(published))) << names.join(u'|').toStdString();
    limits->window()->close();
}

// The resource states are edited here, never added or deleted; the references of the contacts
// with clients are listed under their category.
TEST_F(MainWindowMenus, TheResourceStatesAreOnlyEditedAndTheContactReferencesAreListed)
{
    // A shortcut is delivered only in the active window, so the window is activated, and the
    // events are processed, before the key is sent.
    window->activateWindow();
    QApplication::processEvents();
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ControlModifier);
    QApplication::processEvents();
    TfrmReferences *refs = nullptr;
    // The key click returns while the references are still open, so their window can be picked out
    // from the visible top-level ones.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<TfrmReferences *>(w); r && r->isVisible())
            refs = r;
    ASSERT_NE(refs, nullptr);
    TframeReferences *list = refs->frameReferences;
    TbuRecord row = nullptr;
    // The list may hold rows that have no container, hence the null check before the name is
    // compared.
    for (TbuRecord r : *list->Records())
        if (TbuDataContainer *c = list->RowContainer(r); c && c->Name() == QLatin1String("wire_type_states"))
            row = r;
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(list->RowValue(row, "can_insert").toBool());
    EXPECT_TRUE(list->RowValue(row, "can_update").toBool());
    EXPECT_FALSE(list->RowValue(row, "can_delete").toBool());
    // The references of the contacts with clients, under their own category, fully editable.
    for (const char *name : {"complaint_states", "complaint_methods", "complaint_subjects"}) {
        SCOPED_TRACE(name);
        TbuRecord ref = nullptr;
        for (TbuRecord r : *list->Records())
            if (TbuDataContainer *c = list->RowContainer(r); c && c->Name() == QLatin1String(name))
                ref = r;
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(list->RowValue(ref, "area").toString(), QStringLiteral("Контакты с клиентами"));
        EXPECT_TRUE(list->RowValue(ref, "can_insert").toBool());
        EXPECT_TRUE(list->RowValue(ref, "can_delete").toBool());
        TbuDataContainer *c = list->RowContainer(ref);
        // The container is queried here first, so that the count below is about rows read from the
        // database and not about a container that was never opened.
        c->SQLCheckUp(true, false, QString());
        EXPECT_GT(c->Records()->Count(), 0) << "the demo's rows read";
    }
    refs->close();
    QApplication::processEvents();
}

// The configuration of the routed requests is kept in the references browser under "Заявки":
// the route actions only listed, the others editable; each reads the demo's rows, and a type
// added there is a row of its table with a key from the sequence.
TEST_F(MainWindowMenus, TheRequestsConfigurationIsKeptInTheReferences)
{
    window->activateWindow();
    QApplication::processEvents();
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ControlModifier);
    QApplication::processEvents();
    TfrmReferences *refs = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<TfrmReferences *>(w); r && r->isVisible())
            refs = r;
    ASSERT_NE(refs, nullptr);
    TframeReferences *list = refs->frameReferences;
    for (const char *name : {"iz36_cmplnt_methods", "iz36_cmplnt_types", "iz36_cmplnt_states", "iz36_cmplnt_subjs",
                             "iz36_cmplnt_srs", "iz36_cmplnt_actions", "iz36_cmplnt_routes"}) {
        SCOPED_TRACE(name);
        TbuRecord ref = nullptr;
        for (TbuRecord r : *list->Records())
            if (TbuDataContainer *c = list->RowContainer(r); c && c->Name() == QLatin1String(name))
                ref = r;
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(list->RowValue(ref, "area").toString(), QStringLiteral("Заявки"));
        // Only the actions may be neither added to nor deleted from: for "iz36_cmplnt_actions"
        // this is true and both flags must be false, for the other six names it is the reverse.
        // Wrapping the names in QLatin1String compares their text; two bare char pointers would be
        // compared by address.
        const bool actions = QLatin1String(name) == QLatin1String("iz36_cmplnt_actions");
        EXPECT_EQ(list->RowValue(ref, "can_insert").toBool(), !actions);
        EXPECT_EQ(list->RowValue(ref, "can_delete").toBool(), !actions);
        TbuDataContainer *c = list->RowContainer(ref);
        c->SQLCheckUp(true, true, QString());
        // iz36_cmplnt_srs is queried like the others, but it may be empty, so no rows are demanded
        // of it.
        if (QLatin1String(name) != QLatin1String("iz36_cmplnt_srs")) {
            EXPECT_GT(c->Records()->Count(), 0) << "the demo's rows read";
        }
    }
    TbuDataContainer *types = dm->Database()->FindContainer(QStringLiteral("iz36_cmplnt_types"));
    ASSERT_NE(types, nullptr);
    // Only the name and the code are filled in. The key and is_public are left to the container
    // and the database, and the query below checks what they became.
    TbuRecord r = types->UserInsert();
    types->FieldByName(QStringLiteral("name"))->SetAsVariant(r, QStringLiteral("Консультация"));
    types->FieldByName(QStringLiteral("code"))->SetAsVariant(r, QStringLiteral("advice"));
    // The post has to commit, because the check reads through db, a connection of its own that
    // sees committed rows only.
    types->UserPost(sqoCommit);
    EXPECT_EQ(bvxtest::scalar(db.get(), "select count(*) from iz36_cmplnt_types where code = 'advice' and is_public = 0 "
                                        "and cmplnt_type_id > 0"),
              "1");
    refs->close();
    QApplication::processEvents();
}

TEST_F(MainWindowMenus, KeysOpenTheirWindows)
{
    // With the import's feature on, its action is live; if it also held Ctrl+F10, either its probe
    // would be counted or the clash would keep the references from opening, and the checks below
    // catch both. Shift+F2 needs TARIFF_GROUPS, without which the tariff plans are hidden.
    SetFeature("KLADR_IMPORT", "1");
    SetFeature("TARIFF_GROUPS", "1");
    Update();
    window->activateWindow();
    QApplication::processEvents();
    // Ctrl+F10 is the references' key; the address-classifier import has none of its own.
    TfrmMenuProbe::Made = 0;
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(TfrmMenuProbe::Made, 0) << "the classifier import opened";
    TfrmReferences *refs = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<TfrmReferences *>(w); r && r->isVisible())
            refs = r;
    ASSERT_NE(refs, nullptr) << "Ctrl+F10 did not open the references";
    refs->close();
    QApplication::processEvents();

    TframeMenuProbe::Made = 0;
    // The references window had the focus until it closed, and the shortcut reaches only the
    // active window, so the main window is made active again.
    QApplication::setActiveWindow(window.get());
    // The key of a hidden or disabled action does nothing, so this tells a missing right or switch
    // from a missing key.
    ASSERT_TRUE(A("acTariffPlans")->isVisible());
    ASSERT_TRUE(A("acTariffPlans")->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_F2, Qt::ShiftModifier);
    QApplication::processEvents();
    // Exactly one: 0 means that the key did nothing, 2 that one press opened two frames.
    EXPECT_EQ(TframeMenuProbe::Made, 1) << "Shift+F2 did not open the tariff plans";
}

TEST_F(MainWindowMenus, TheServiceTemplatesOpenInAWindowOfTheirOwn)
{
    Update();
    ASSERT_TRUE(A("acServiceTemplates")->isEnabled());
    A("acServiceTemplates")->trigger();
    QApplication::processEvents();
    TframeServiceTemplates *frame = nullptr;
    // The main window is left out, so a frame embedded in it would not pass for a window of its
    // own.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != window.get() && w->isVisible())
            if (auto *f = w->findChild<TframeServiceTemplates *>())
                frame = f;
    ASSERT_NE(frame, nullptr);
    frame->window()->close();
    QApplication::processEvents();
}

// The resources menu's sources item opens the sources list of the billing module (one window,
// brought back by a second click) on the telephony class.
TEST_F(MainWindowMenus, TheSourcesOpenInTheSourcesListOfTheirClass)
{
    Update();
    ASSERT_TRUE(A("acSources")->isVisible());
    ASSERT_TRUE(A("acSources")->isEnabled());
    // Clicks the item and collects the sources frames of all visible windows but the main one.
    // findChildren does not return the window itself, so the cast adds it in case it is the frame;
    // for any other window the cast gives null, and removeAll drops those.
    const auto open = [this] {
        A("acSources")->trigger();
        QApplication::processEvents();
        QList<TframeSources *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != window.get() && w->isVisible())
                found << w->findChildren<TframeSources *>() << qobject_cast<TframeSources *>(w);
        found.removeAll(nullptr);
        return found;
    };
    const QList<TframeSources *> first = open();
    ASSERT_EQ(first.size(), 1) << "one window of the sources";
    TframeSources *list = first[0];
    EXPECT_EQ(list->ServiceClass(), QStringLiteral("T"));
    QStringList names;
    for (const TSourceRow &r : list->Rows())
        names << r.Name;
    EXPECT_TRUE(names.contains(QStringLiteral("АТС Центральная"))) << names.join(u'|').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("BRAS Север"))) << "a source of another class";
    // The lists hold pointers, so equality means the very same frame and no second one beside it.
    EXPECT_EQ(open(), first);
    list->window()->close();
    QApplication::processEvents();
}

// A reference of the demo heads its columns with captions, never with the raw field names.
TEST_F(MainWindowMenus, AReferenceHeadsItsColumnsWithCaptionsShot)
{
    window->activateWindow();
    QApplication::processEvents();
    QTest::keyClick(window.get(), Qt::Key_F10, Qt::ControlModifier);
    QApplication::processEvents();
    TfrmReferences *refs = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<TfrmReferences *>(w); r && r->isVisible())
            refs = r;
    ASSERT_NE(refs, nullptr);
    // A fixed size keeps the picture from depending on the size the window was last left with.
    refs->resize(900, 480);
    TframeReferences *list = refs->frameReferences;
    for (const char *name : {"service_classes", "account_cats", "accounting_types"}) {
        SCOPED_TRACE(name);
        TbuRecord row = nullptr;
        for (TbuRecord r : *list->Records())
            if (TbuDataContainer *c = list->RowContainer(r); c && c->Name() == QLatin1String(name))
                row = r;
        ASSERT_NE(row, nullptr);
        // Moving the current record and calling the handler outright makes the lower frame show
        // this reference before its columns are read.
        list->SetCurrentRecord(row);
        refs->CurrentReferenceChanged();
        QApplication::processEvents();
        TbuDataContainer *shown = refs->frameReference->Container();
        ASSERT_NE(shown, nullptr);
        TVirtualTreeColumns &cols = refs->frameReference->vstData->Header().Columns();
        ASSERT_GT(cols.Count(), 0);
        // The header text is looked up as if it were a field name. A field found under it means
        // that the column shows its raw name; a caption finds none.
        for (int i = 0; i < cols.Count(); ++i)
            EXPECT_EQ(shown->FindField(cols[i].Text), nullptr) << "a raw header: " << cols[i].Text.toStdString();
        if (QLatin1String(name) == QLatin1String("service_classes"))
            bvxtest::SaveShot(refs, QStringLiteral("references_service_classes"));
    }
    refs->close();
}

// A window's title from its frame's container is the container's caption, never its table name:
// every registered frame of the program, as it stands after its Init.
TEST_F(MainWindowMenus, NoFrameIsTitledByItsTableName)
{
    int seen = 0;
    // The registry also holds classes that are not data frames, so anything not derived from
    // TswDataFrame is skipped before it is created.
    for (const QString &n : TbvxClassRegistry::RegisteredNames()) {
        const QMetaObject *m = TbvxClassRegistry::FindClass(n);
        if (!m || !m->inherits(&TswDataFrame::staticMetaObject))
            continue;
        SCOPED_TRACE(n.toStdString());
        std::unique_ptr<TswDataFrame> f;
        // An exception from creating or initialising one frame is reported under its name, and the
        // walk goes on; the unique_ptr still deletes a frame that was made before the throw.
        try {
            f = TbvxClassRegistry::CreateAs<TswDataFrame>(n, nullptr);
            f->Init(window.get());
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // Frames that have no container after Init have no table name to betray, so they are
        // neither checked nor counted.
        if (TbuDataContainer *c = f->Container()) {
            ++seen;
            const QString title = f->GetCaption();
            EXPECT_NE(title, c->Name());
            EXPECT_NE(title, c->RefName());
            EXPECT_FALSE(title.contains(u'|')) << title.toStdString();
        }
        // Pairs with Init and is given the same window; it has to run before the unique_ptr
        // deletes the frame at the end of the pass.
        f->Done(window.get());
    }
    // Guards against a loop that passes because it found nothing to check.
    EXPECT_GT(seen, 10);
}

// A first start opens the window wide enough for the card's text, not at a designer's minimum.
TEST_F(MainWindowMenus, AFirstStartOpensAWindowThatShowsTheCard)
{
    // The old window is destroyed before the section is cleared, so that nothing it might store on
    // its way out is there for the new one to read. SetUp had also given it a size of its own,
    // 1000 by 600, below what is asked here.
    window.reset();
    GlobalConfig()->ClearSection(QStringLiteral("frmMain"), true);
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    // The new window is neither shown nor resized by the test, so these are the sizes that its
    // constructor chose.
    EXPECT_GE(window->width(), 1024);
    EXPECT_GE(window->height(), 700);
}

TEST_F(MainWindowMenus, ProblemReportAddressEncodesTheVersionTexts)
{
    // The first version text holds a space, an ampersand and an equals sign, which become %20, %26
    // and %3D; unencoded, "&x=1" would start a parameter of its own. The second text is added in
    // brackets after a space, so "15 (orafce)" ends in two %29, its own bracket and the added one.
    const QString url = TfrmMain::ProblemReportURL(QStringLiteral("https://support.example"), QStringLiteral("3.1 beta&x=1"),
                                                   QStringLiteral("15 (orafce)"));
    EXPECT_EQ(url, QStringLiteral("https://support.example/bug_report_page.php?custom_field_4=bxClients"
                                  "&custom_field_5=3.1%20beta%26x%3D1%20%2815%20%28orafce%29%29"));
}

TEST_F(MainWindowMenus, ScriptFunctionsAnswerTheWindowsCurrentObjects)
{
    RegisterClientsScriptFunctions();
    std::vector<std::unique_ptr<TScriptModule>> modules = TScriptModules::CreateModules();
    ASSERT_EQ(modules.size(), 1u);
    TScriptModule &m = *modules.front();
    ASSERT_EQ(m.Declarations().size(), 5u);
    EXPECT_EQ(m.Declarations().front().Declaration, QStringLiteral("function GetCurrentClientID: Integer"));
    EXPECT_EQ(m.Declarations().front().Category, QStringLiteral("bxClients"));
    // CallMethod is given the names in upper case, although the declarations are written in mixed
    // case.
    const char *const names[] = {"GETCURRENTCLIENTID", "GETCURRENTCONTRACTID", "GETCURRENTSERVICEGROUPID",
                                 "GETCURRENTSERVICEID", "GETCURRENTWIREID"};
    // Nothing selected yet.
    for (const char *n : names)
        EXPECT_EQ(m.CallMethod(QString::fromLatin1(n), {}).toLongLong(), 0) << n;
    // An unknown name gives an invalid value, which a caller can tell from the 0 of a function
    // that has nothing selected.
    EXPECT_FALSE(m.CallMethod(QStringLiteral("GETSOMETHINGELSE"), {}).isValid());

    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_NE(list, nullptr);
    const qint64 romashka = DemoClient("EX-2001");
    list->GoToClient(romashka, true);
    QApplication::processEvents();
    EXPECT_EQ(m.CallMethod(QStringLiteral("GETCURRENTCLIENTID"), {}).toLongLong(), romashka);

    // A report's script calls them by name, and the designer lists them with their descriptions.
    QHash<QString, QVariant> vars;
    // The host is the script's only link to its surroundings: variables are kept in vars, which
    // the lambdas hold by reference and which must therefore outlive the host, and every field
    // reads as empty.
    TrScriptHost host;
    host.HasVariable = [&](const QString &N) { return vars.contains(N); };
    host.Variable = [&](const QString &N) { return vars.value(N); };
    host.SetVariable = [&](const QString &N, const QVariant &V) { vars[N] = V; };
    host.Field = [](const QString &, const QString &) { return QVariant(); };
    const QString source = QStringLiteral("Report.SetVariable('client', String(GetCurrentClientID()));\n"
                                          "Report.SetVariable('wire', String(GetCurrentWireID()));");
    { TrScript s(QStringLiteral("t"), source, host, 5000); }
    // The script stores its results through String(), so they are compared as text.
    EXPECT_EQ(vars.value(QStringLiteral("client")).toString(), QString::number(romashka));
    // Selecting a client alone leaves no current wire, so this function still answers 0.
    EXPECT_EQ(vars.value(QStringLiteral("wire")).toString(), QStringLiteral("0"));
    QStringList described;
    for (const TrBindingGlobal &g : TrBindingRegistry::Global().Globals())
        if (g.Category == u"bxClients")
            described << g.Declaration + QStringLiteral(" | ") + g.Help;
    // The same five functions must be listed in the bindings registry as are declared by the
    // module above.
    EXPECT_EQ(described.size(), 5);
    EXPECT_TRUE(described.contains(QStringLiteral("function GetCurrentServiceID: Integer | Возвращает ID текущей услуги")))
        << described.join(u'\n').toStdString();

    // Without the main window every function answers 0.
    window.reset();
    EXPECT_EQ(m.CallMethod(QStringLiteral("GETCURRENTCLIENTID"), {}).toLongLong(), 0);
    { TrScript s(QStringLiteral("t"), source, host, 5000); }
    // The variable still held the client's ID from the first run, so "0" also proves that the
    // second run wrote it.
    EXPECT_EQ(vars.value(QStringLiteral("client")).toString(), QStringLiteral("0"));
    // Both registries are global to the program, so the functions are taken out again, and the
    // checks below look at the modules and the bindings in turn.
    UnregisterClientsScriptFunctions();
    EXPECT_TRUE(TScriptModules::CreateModules().empty());
    for (const TrBindingGlobal &g : TrBindingRegistry::Global().Globals())
        EXPECT_NE(g.Category, QStringLiteral("bxClients")) << g.Name.toStdString();
}

TEST_F(MainWindowMenus, EveryMenuOpenShot)
{
    // Turns on the switches that hide menu items, so that the pictures show the menus as full as
    // these settings allow.
    SetFeature("RADIUS_SERVER", "1");
    SetFeature("SEND_NOTIFICATIONS", "1");
    SetFeature("NOTIFICATION_SUBSCRIBING", "1");
    SetFeature("TARIFF_GROUPS", "1");
    SetFeature("KLADR_IMPORT", "1");
    SetParam("use_import_tariff_codes", "1");
    Update();
    QApplication::processEvents();
    int shown = 0;
    for (QAction *top : window->menuBar()->actions()) {
        QMenu *menu = top->menu();
        if (!menu || !top->isVisible())
            continue;
        const QRect at = window->menuBar()->actionGeometry(top);
        // popup() returns at once, unlike exec(), which would wait here until somebody closed the
        // menu.
        menu->popup(window->menuBar()->mapToGlobal(at.bottomLeft()));
        QApplication::processEvents();
        // An open menu is a window of its own and does not appear in a grab of the main window, so
        // it is drawn into the picture afterwards.
        QPixmap picture = window->grab();
        {
            QPainter p(&picture);
            // The position of a popup is in screen coordinates and has to be turned into the main
            // window's before drawing. The painter lives in its own block so that it has finished
            // with the pixmap before the pixmap is used again.
            const QPoint local = window->mapFromGlobal(menu->pos());
            p.drawPixmap(local, menu->grab());
        }
        menu->hide();
        // SaveShot takes a widget, so the finished picture is handed over in a label of exactly
        // its size.
        QLabel label;
        label.setPixmap(picture);
        label.resize(picture.size());
        // The object name goes into the name of the picture, so the menus need names of their own
        // to get separate pictures.
        bvxtest::SaveShot(&label, QStringLiteral("clients_main_menu_%1").arg(menu->objectName()));
        ++shown;
    }
    EXPECT_GE(shown, 5);
}

} // namespace

#include "main_window_menus_guidbtest.moc"
