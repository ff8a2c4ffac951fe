// The menus of the clients main window and their actions, each with the rule that shows, enables
// and opens it.
#include "main_window.h"
#include "accounts/account_promises.h"
#include "billing/protocols.h"
#include "billing/sources.h"
#include "billpacks/bill_pack_dialogs.h"
#include "bills/doc_entries_frame.h"
#include "bills/payment_plans_frame.h"
#include "billpacks/doc_templates_window.h"
#include "billpacks/signers_window.h"
#include "reports/report_module.h"
#include "resources/control_lists.h"
#include "resources/radius_windows.h"
#include "clientcard/web_users.h"
#include "resources/wire_history.h"
#include "resources/wire_search.h"
#include "main_window_actions_p.h"
#include "free_phones_view.h"

#include "notifications/bulk_notify.h"
#include "notifications/notification_monitor.h"
#include "clientcard/client_groups_tree.h"
#include "clientcard/client_templates.h"
#include "clientcard/client_list_frame.h"
#include "imports/code_imports_screens.h"
#include "groupops/wire_group_operations.h"
#include "groupops/group_operations.h"
#include "groupops/contract_group_operations.h"
#include "interception/sorm_screens.h"
#include "parameters/entity_search_frame.h"
#include "parameters/entity_selector_frame.h"
#include "ui/data_form.h"
#include "client_export_filter.h"
#include "clientcard/contract_numbering.h"
#include "shell/about.h"
#include "shell/container_viewer.h"
#include "contracts/contracts_list.h"
#include "contracts/contracts_workspace.h"
#include "contracts/srv_group_create.h"
#include "wizard/klmor_wizard.h"
#include "wizard/orvtl_wizard.h"
#include "shell/frame_host.h"
#include "bills/numerators.h"
#include "resources/ignored_wires_form.h"
#include "resources/ip_pool_names.h"
#include "voip/service_names.h"
#include "clientcard/notes_frame.h"
#include "references/reference_browser.h"
#include "zones/zpc_man.h"
#include "user_settings.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "requests/older_complaints_screens.h"
#include "requests/requests_screens.h"
#include "session/app_info.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/splitter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QPointer>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>

namespace {

// Answers null both when the data module or its database is missing and when no container has that
// name. The helpers below treat the cases alike, so a rule asked before the database is there gets
// an answer and does not crash.
TbuDataContainer *FindContainer(const QString &Name)
{
    TbuDatabase *db = DM ? DM->Database() : nullptr;
    return db ? db->FindContainer(Name) : nullptr;
}

// A right on an object name.
bool Right(const QString &Object, TAllowVerb Verb = avView)
{
    return TbvxPermissions::Allow(Object, Verb, QString(), true);
}

// A right on a container of the metadata; a name the program has no container for is asked as
// an object name.
bool CRight(const QString &Name, TAllowVerb Verb = avView)
{
    // The lookup runs at each call, so the same name may be asked as an object name before the
    // metadata is loaded and as a container afterwards. Use this helper for names that are
    // containers, and Right for bare object names such as "signs" or "pin_check_auth".
    if (TbuDataContainer *c = FindContainer(Name))
        return TbvxPermissions::Allow(c, Verb, QString(), true);
    return Right(Name, Verb);
}

// Takes a plain literal so that the small rule lambdas can hold just a pointer. It is called from
// inside those lambdas, so a feature is read when the rule is evaluated and not when the menus are
// built.
bool Feature(const char *Name)
{
    return TbvxFeatures::IsFeatureEnabled(QString::fromLatin1(Name));
}

// For the entries that depend on a global parameter and not on a feature: the document templates
// and part of the import menu.
bool Param(const char *Name)
{
    return TbvxGlobalParams::GetBoolean(QString::fromLatin1(Name), false);
}

// Tells whether the metadata has the container and does not mark it ignored. It asks no right, so
// an entry that also needs one sets Enabled separately, as "limits" does.
bool ContainerUsed(const QString &Name)
{
    TbuDataContainer *c = FindContainer(Name);
    return c && !c->IsIgnored();
}

// The ignored test on the container comes first: a field of an ignored container counts as unused
// even if the field itself is not ignored. A missing container or field also gives false.
bool FieldUsed(const QString &Container, const QString &Field)
{
    TbuDataContainer *c = FindContainer(Container);
    TbuField *f = c && !c->IsIgnored() ? c->FindField(Field) : nullptr;
    return f && !f->IsIgnored();
}

} // namespace

QString TfrmMain::ProblemReportURL(const QString &Site, const QString &VersionText, const QString &OptimalDBVersion)
{
    // The leading :: is needed. Inside the class the bare name finds this member first, which
    // takes three arguments, and not the free function that takes the program name as well.
    return ::ProblemReportURL(Site, QStringLiteral("bxClients"), VersionText, OptimalDBVersion);
}

// Searches the actions added to the window itself, which is where NewAction puts those it makes.
// Plain QAction items such as miShowDatabase fail the cast and are skipped. The name must match
// exactly, case included; the first match wins and an unknown name gives null, so callers have to
// test the result.
TbvxAction *TfrmMain::Action(const QString &Name) const
{
    for (QAction *a : actions())
        if (auto *action = qobject_cast<TbvxAction *>(a); action && action->objectName() == Name)
            return action;
    return nullptr;
}

// Builds the menus from left to right. Menu creates a menu, the variable menu names the one being
// filled, and Own or Open appends an action to it together with a rule. The lines after such a
// call refine that newest rule through rules.back(), so they must stay directly behind it. Run
// this once per window: it adds to the menu bar without removing what is already there.
void TfrmMain::BuildMenus()
{
    // Must come before the rules reference below is bound, since that reference points into this
    // object. The click handlers made by Open read the same object later through the member, so it
    // has to live as long as the actions do.
    FMenuActions = std::make_unique<TMenuActions>();
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("TBXToolbar1"));
    std::vector<TMenuActionRule> &rules = FMenuActions->Rules;
    // The menu that Own and Open append to. Each section points it at a new menu, and the sections
    // with submenus save it first and put it back afterwards. While it is null, an action is
    // created and given a rule but lands in no menu.
    QMenu *menu = nullptr;
    // A null Parent puts the menu on the menu bar, otherwise it becomes a submenu. The result does
    // not become the current menu by itself; the caller assigns it. Menus made directly with
    // addMenu, such as tbiRun, smiMUD and smiReports, bypass this and are not in
    // FMenuActions->Menus.
    const auto Menu = [&](QMenu *Parent, const char *Name, const QString &Caption) {
        QMenu *m = Parent ? Parent->addMenu(Caption) : bar->addMenu(Caption);
        m->setObjectName(QString::fromLatin1(Name));
        // QMenu shows no tool tips unless told to, so without this the setToolTip texts given to
        // the actions below would not appear in the menus.
        m->setToolTipsVisible(true);
        FMenuActions->Menus.push_back(m);
        return m;
    };
    const auto NewAction = [this](const char *Name, const QString &Caption, const QString &Category,
                                  const QKeySequence &Key) {
        auto *a = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        a->SetCategory(Category);
        if (!Key.isEmpty())
            a->setShortcut(Key);
        // Puts the action on the window as well as in a menu. That makes it one of actions(),
        // where Action() looks it up by name, and lets its shortcut work in the window. The window
        // is also the parent and so owns it.
        addAction(a);
        return a;
    };
    // An action with its own handler.
    const auto Own = [&](TbvxAction *&Out, const char *Name, const QString &Caption, const QString &Category,
                         const QKeySequence &Key, std::function<void()> Run) -> TMenuActionRule & {
        // Out is a reference to the caller's pointer, either a member of the window or the shared
        // dummy, and is set before Own returns. The caller can therefore use it at once, as the
        // SetTag and setToolTip calls do.
        Out = NewAction(Name, Caption, Category, Key);
        // Run is kept inside the action and called long after BuildMenus has returned. It may
        // capture this or values, but never a local of BuildMenus by reference. The action that
        // was clicked is dropped here; a handler that needs it must replace OnExecute, as the bulk
        // notification entries do.
        Out->OnExecute = [Run = std::move(Run)](TbvxAction *) { Run(); };
        if (menu)
            menu->addAction(Out);
        // The returned reference is good only until the next Own or Open, because growing the
        // vector can move the rules. Use it in the same statement, or go through rules.back()
        // before another action is added.
        rules.emplace_back().Action = Out;
        return rules.back();
    };
    // An action that opens a registered class.
    const auto Open = [&](const char *Name, const QString &Caption, const QString &Category, TMenuOpen How,
                          const char *Class, TswDlgType Type = dtDefault) -> TMenuActionRule & {
        // Created without a shortcut; a caller that wants one sets it afterwards through Key. Open
        // does not touch dummy, which still points at the last action made by Own, so code
        // following Open has to reach its action through rules.back().Action.
        TbvxAction *a = NewAction(Name, Caption, Category, {});
        if (menu)
            menu->addAction(a);
        TMenuActionRule rule;
        rule.Action = a;
        rule.Open = How;
        rule.Class = QString::fromLatin1(Class);
        rule.DlgType = Type;
        rules.push_back(rule);
        // The handler keeps the position and not a reference, since later additions may move the
        // rules in memory. This holds as long as rules are only appended: removing or reordering
        // them would make a click open another entry's window. Reading the rule at click time also
        // means that HelpContext, CallBack, FramerCaption or RefreshAfter, set after Open has
        // returned, take effect.
        const size_t index = rules.size() - 1;
        a->OnExecute = [this, index](TbvxAction *) { OpenRuleWindow(FMenuActions->Rules[index]); };
        return rules.back();
    };
    // Receives the action from Own where the window keeps no member for it. It is overwritten by
    // the next such call, so it must not be captured by a handler or used after another Own.
    TbvxAction *dummy = nullptr;

    // ---- Файл ----
    menu = Menu(nullptr, "N1", QStringLiteral("&Файл"));
    Own(acReconnect, "acReconnect", QStringLiteral("&Переподключение..."), QStringLiteral("File"), {},
        [this] { acReconnectExecute(); });
    Own(acChangePassword, "acChangePassword", QStringLiteral("&Смена пароля..."), QStringLiteral("File"), {}, [] {
        if (DM)
            DM->ChangePassword();
    });
    // Sets its own OnUpdate, so the loop at the end of this method, which fills only empty ones,
    // leaves it alone. The state of this action is decided here and not by TntActionList1Update.
    acChangePassword->OnUpdate = [](TbvxAction *A) { A->setEnabled(DM && DM->CanChangePassword()); };
    menu->addSeparator();
    // The export takes the clients of the client list, or the resources chosen in the selector.
    Own(dummy, "acSORMExport", QStringLiteral("Экспорт инфо по клиентам..."), QStringLiteral("File"), {}, [this] {
        // If the client list is not a TframeClientList, the cast gives null and the export dialog
        // gets an empty list of clients.
        QList<qint64> ids;
        if (auto *list = dynamic_cast<TframeClientList *>(ClientList()))
            list->GetClientList(&ids);
        TfrmSORMExport dialog(this);
        dialog.ClientIDList = ids;
        // With this feature on, the user first picks resources in a modal selector. The callback
        // writes through pick, which holds a pointer to the local vector checked; that works
        // because both outlive the modal call. Any result but mrOk leaves the handler before the
        // export dialog is shown.
        if (Feature("SORM_select_srv_wires")) {
            std::vector<qint64> checked;
            TSelectClientEntityCallBackExtraData pick;
            pick.ClientEntity = TSelectClientEntity::sceClientWires;
            pick.CheckedIDs = &checked;
            if (ShowFramerModal(this, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                                &TframeSelectClientEntity::SelectClientEntityCallBack, &pick)
                != mrOk)
                return;
            dialog.Filter = pick.Filter;
            dialog.SetWireIds(QList<qint64>(checked.begin(), checked.end()));
        }
        // The text is made from dialog.Filter, so this has to follow the block above, which may
        // replace the filter with the one chosen in the selector.
        dialog.FilterText = FormatClientExportFilter(dialog.Filter);
        dialog.exec();
    });
    // Here and below, rules.back() is the rule of the action added just before. Moving such a line
    // past another Own or Open would silently attach the condition to the wrong entry.
    rules.back().Enabled = [] { return CRight(QStringLiteral("sorm_client_phones")); };
    Open("acClientExportHistory", QStringLiteral("История экспорта инфо по клиентам"), QStringLiteral("File"),
         TMenuOpen::Window, "TframeClientExportHistory", dtDefault);
    // Depends on the same feature that adds the resource selector to the export above, so the
    // history entry appears together with that step. The right is asked separately and affects
    // only whether the entry is enabled.
    rules.back().Shown = [] { return Feature("SORM_select_srv_wires"); };
    rules.back().Enabled = [] { return CRight(QStringLiteral("client_export_history")); };
    menu->addSeparator();
    tbiRun = menu->addMenu(QStringLiteral("Запуск"));
    tbiRun->setObjectName(QStringLiteral("tbiRun"));
    menu->addSeparator();
    Open("acDetailedCallsByClients", QStringLiteral("Детализация переговоров по выбранным клиентам..."),
         QStringLiteral("File"), TMenuOpen::ModalForm, "TfrmDetailedCallsBatchReport");
    // Compares the feature's text value and not an on/off state. The match is exact, so a value in
    // another case or with a blank around it hides the entry.
    rules.back().Shown = [] {
        const QString name = TbvxFeatures::GetFeatureValue(QStringLiteral("CLIENT_NAME"));
        return name == QLatin1String("TALVIC") || name == QLatin1String("KORVALD");
    };
    menu->addSeparator();
    // A plain QAction, connected directly. It has no entry in the rules, so no Shown or Enabled
    // condition reaches it, and Action() does not find it. The same goes for tbxSetup, TBXItem45,
    // miAbout and miShowDatabase.
    miExit = menu->addAction(QStringLiteral("&Выход"));
    miExit->setObjectName(QStringLiteral("miExit"));
    miExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(miExit, &QAction::triggered, this, Guarded([this](bool) { close(); }));

    // ---- Вид ----
    menu = Menu(nullptr, "N22", QStringLiteral("&Вид"));
    tbxSetup = menu->addAction(QStringLiteral("&Настройки..."));
    tbxSetup->setObjectName(QStringLiteral("tbxSetup"));
    connect(tbxSetup, &QAction::triggered, this, Guarded([this](bool) { tbxSetupClick(); }));
    Own(acClientList, "acClientList", QStringLiteral("Скрыть/показать список клиентов"), QStringLiteral("View"),
        QKeySequence(Qt::Key_F2), [this] {
            // The splitter is tested at each press, so F2 does nothing while there is none.
            // Otherwise the snapped state is simply reversed.
            if (swSplitter1)
                swSplitter1->SetIsSnapped(!swSplitter1->IsSnapped());
        });
    menu->addSeparator();
    Own(acRefresh, "acRefresh", QStringLiteral("&Обновить"), QStringLiteral("View"), QKeySequence(Qt::Key_F5), [this] {
        RefreshClientFrames(false);
        ShowActivePage(false);
    });
    // Differs from acRefresh only in passing true to RefreshClientFrames; both then show the
    // active page again with the same argument.
    Own(acRefreshAll, "acRefreshAll", QStringLiteral("О&бновить справочники"), QStringLiteral("View"),
        QKeySequence(Qt::CTRL | Qt::Key_F5), [this] {
            RefreshClientFrames(true);
            ShowActivePage(false);
        });
    menu->addSeparator();
    QMenu *themes = Menu(menu, "TBXSubmenuItem5", QStringLiteral("О&формление"));
    // The list of styles is rebuilt each time the submenu opens, which keeps the check mark on the
    // current style even if it was changed elsewhere. The clear() is what stops the entries from
    // doubling on the second opening. Each handler captures its key by value because the loop
    // variable is gone by the time of the click.
    connect(themes, &QMenu::aboutToShow, this, Guarded([themes] {
                themes->clear();
                const QString current = QApplication::style() ? QApplication::style()->name() : QString();
                for (const QString &key : QStyleFactory::keys()) {
                    QAction *item = themes->addAction(key);
                    item->setCheckable(true);
                    // The factory key and the name of the running style may differ in case, for
                    // example "Fusion" against "fusion", and an exact comparison would then leave
                    // no entry checked.
                    item->setChecked(key.compare(current, Qt::CaseInsensitive) == 0);
                    QObject::connect(item, &QAction::triggered, themes, Guarded([key](bool) { QApplication::setStyle(key); }));
                }
            }));
    // The handler is empty on purpose of its design: with SetAutoCheck the click itself flips the
    // check mark, and the mark is all the state this action has. It starts unchecked.
    Own(acMinimizeToTray, "acMinimizeToTray", QStringLiteral("&Сворачивать в системный лоток"), QStringLiteral("View"),
        {}, [] {});
    acMinimizeToTray->SetAutoCheck(true);
    acMinimizeToTray->SetChecked(false);
    menu->addSeparator();
    smiMUD = menu->addMenu(QStringLiteral("Data Language"));
    smiMUD->setObjectName(QStringLiteral("smiMUD"));
    // Filled when it is about to open, so FillDataLanguageMenu works with the state of that moment
    // and not with that of the window's start.
    connect(smiMUD, &QMenu::aboutToShow, this, Guarded([this] { FillDataLanguageMenu(); }));

    // ---- Тарификация ----
    const QString tariff = QStringLiteral("Tariff");
    menu = Menu(nullptr, "Nfhbabrfwbz1", QStringLiteral("&Тарификация"));
    // Sets two independent conditions on the newest rule: the feature decides whether the entry is
    // shown, the right whether it is enabled. With "TARIFF_PKG" on and no right on
    // "tariff_packages" the entry is visible but disabled. F and C are captured as bare pointers,
    // so pass string literals and never the data of a temporary string.
    const auto FeatureAndRight = [&](const char *F, const char *C, TAllowVerb Verb = avView) {
        rules.back().Shown = [F] { return Feature(F); };
        rules.back().Enabled = [C, Verb] { return CRight(QString::fromLatin1(C), Verb); };
    };
    // Sets Shown alone: without the right the entry disappears and is not merely disabled. Enabled
    // stays as it was, so a second condition has to be set separately.
    const auto ShownAndRight = [&](const char *C, TAllowVerb Verb = avView) {
        rules.back().Shown = [C, Verb] { return CRight(QString::fromLatin1(C), Verb); };
    };
    // The counterpart that leaves the entry in place and disables it. It can follow a Shown
    // condition without disturbing it, as with acAllComplaints, where the feature shows the entry
    // and the right enables it.
    const auto EnabledRight = [&](const char *C, TAllowVerb Verb = avView) {
        rules.back().Enabled = [C, Verb] { return CRight(QString::fromLatin1(C), Verb); };
    };
    // Gives a key to the newest action and replaces any it had. Before adding one, check that it
    // is free across the whole window, since all these actions sit on it, whatever menu they
    // belong to.
    const auto Key = [&](const QKeySequence &K) { rules.back().Action->setShortcut(K); };
    Open("acTariffPackages", QStringLiteral("Тарификационные пакеты..."), tariff, TMenuOpen::Window, "TframeTarPackMan",
         dtStatus);
    Key(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    FeatureAndRight("TARIFF_PKG", "tariff_packages");
    Open("acTariffPlans", QStringLiteral("&Тарифные планы..."), tariff, TMenuOpen::Window, "TframeTariffPlans", dtStatus);
    Key(QKeySequence(Qt::SHIFT | Qt::Key_F2));
    FeatureAndRight("TARIFF_GROUPS", "tariff_plans");
    Open("acChargePlans", QStringLiteral("Планы платежей..."), tariff, TMenuOpen::Framer, "TframeChargePlans").HelpContext =
        310;
    Key(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    FeatureAndRight("ABONS", "charge_plans");
    Open("acMinPayPlans", QStringLiteral("Планы минимальных платежей..."), tariff, TMenuOpen::Framer,
         "TframeMinPaymentPlans")
        .HelpContext = 330;
    Key(QKeySequence(Qt::SHIFT | Qt::Key_F4));
    FeatureAndRight("MINPAYMENTS", "minpaymt_plans");
    Open("acDiscountPlans", QStringLiteral("Планы скидок..."), tariff, TMenuOpen::Framer, "TframeDiscountPlans").HelpContext =
        320;
    Key(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    FeatureAndRight("DISCOUNTS", "discount_plans");
    menu->addSeparator();
    Open("acAdsActions", QStringLiteral("Рекламные акции..."), tariff, TMenuOpen::AppForm, "TframeAdsActions");
    Key(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    ShownAndRight("ads_actions");
    menu->addSeparator();
    Open("acDiscountMethods", QStringLiteral("&Методы расчета значений..."), tariff, TMenuOpen::ModalForm,
         "TfrmDiscountMethods")
        .HelpContext = 340;
    ShownAndRight("discount_methods");
    menu->addSeparator();
    Open("acDefTariffMethods", QStringLiteral("Условия тарификации по умолчанию..."), tariff, TMenuOpen::Window,
         "TframeServiceTariffMethods", dtStatus);
    ShownAndRight("service_tariff_methods");
    menu->addSeparator();
    Open("acTariffCalc", QStringLiteral("Тарифный калькулятор..."), tariff, TMenuOpen::AppForm, "TfrmTariffCalc");
    Key(QKeySequence(Qt::Key_F9));
    EnabledRight("tariff_tables");
    Open("acRadiusAuthTest", QStringLiteral("Проверка авторизации..."), tariff, TMenuOpen::AppForm, "TfrmRadiusAuthTest");
    rules.back().Shown = [] { return Feature("radius_server"); };
    Open("acTariffStats", QStringLiteral("Статистика по группам тарифных планов..."), tariff, TMenuOpen::Window,
         "TframeTariffPlanGroupStat", dtStatus);
    rules.back().Shown = [] { return ContainerUsed(QStringLiteral("tcr_stats")); };
    // The common rule has to run first because it settles the visibility tested next. A visible
    // entry then takes the container's caption with dots added, so a caption of "Groups" shows as
    // "Groups...". An empty caption keeps the text given above. Since OnUpdate is set here, the
    // final loop does not replace it.
    rules.back().Action->OnUpdate = [this](TbvxAction *A) {
        TntActionList1Update(A);
        if (TbuDataContainer *c = FindContainer(QStringLiteral("tcr_stats")); c && A->isVisible()
                                                                                 && !c->Caption().isEmpty())
            A->setText(c->Caption() + QStringLiteral("..."));
    };

    // ---- Справочники ----
    const QString refs = QStringLiteral("Refs");
    menu = Menu(nullptr, "N5", QStringLiteral("&Справочники"));
    Own(dummy, "acReferences", QStringLiteral("&Справочники..."), refs, QKeySequence(Qt::CTRL | Qt::Key_F10), [this] {
        // The data module is looked up at the click and captured by value. Without one the
        // callback leaves CanBrowse as it received it.
        TDM *dm = ClientsDM();
        ShowReferences(this, [dm](TbuDataContainer *C, bool &CanBrowse) {
            if (dm)
                dm->OnRefContAllow(C, CanBrowse);
        });
    });
    EnabledRight("references");
    Open("acClassifiers", QStringLiteral("Классификаторы"), refs, TMenuOpen::Window, "TframeClassifiers", dtStatus);
    ShownAndRight("classifiers");
    Own(dummy, "acAllClientGroups", QStringLiteral("Все группы клиентов"), refs, {},
        [this] { ShowClientGroups(this, 0); });
    ShownAndRight("client_groups");
    Open("acAllClients", QStringLiteral("Все клиенты"), refs, TMenuOpen::Window, "TframeClients", dtStatus);
    // The list of all clients may go to a client in this window.
    rules.back().CallBack = [](TswDataFrame *Sender, void *, TswFrameCallBackOperation Op, bool &) {
        // The callback is called for several stages of the frame; the property is set at the one
        // before loading and the others are ignored.
        if (Op == fcboPreLoad)
            Sender->setProperty("CanGoToClient", true);
    };
    // The lists of all web users, complaints and requests open their frames in a mode of their
    // own ("all"): they come with their entry points.
    Own(dummy, "acAllWWWUsers", QStringLiteral("Все Web-пользователи"), refs, {}, [this] { ShowWWWUsers(this); });
    ShownAndRight("www_users");
    Own(dummy, "acAllComplaints", QStringLiteral("Все контакты с клиентами"), refs, {}, [] { ShowAllComplaints(); });
    rules.back().Shown = [] { return Feature("COMPLAINTS"); };
    EnabledRight("complaints");
    Own(dummy, "acAllCmplnts", QStringLiteral("Все заявки"), refs, {}, [] { ShowAllCmplnts(); });
    rules.back().Shown = [] { return CRight(QStringLiteral("iz36_cmplnts")); };
    // The search by the selector's filters and custom parameters; OK goes to the chosen entity.
    Own(dummy, "acSearchClientEntity", QStringLiteral("Поиск услуг/ресурсов..."), refs, {}, [this] {
        struct TGo
        {
            // Letter is the kind of the chosen row. Ids holds the id of that row and of those
            // above it, one per letter. The object is filled inside the modal call and read after
            // it, so the callback may hold it by reference.
            QChar Letter;
            QMap<QChar, qint64> Ids;
        } Go;
        const TswFrameCallBackProc CallBack = [&Go](TswDataFrame *Sender, void *, TswFrameCallBackOperation Op, bool &) {
            auto *S = qobject_cast<TframeSearchClientEntity *>(Sender);
            if (!S)
                return;
            // Select mode and the starting entity kind are set before the frame loads. The choice
            // is read only after the frame has closed with OK; on cancel Go stays empty.
            if (Op == fcboPreLoad) {
                S->SetSelectMode(true);
                S->SetClientEntity(TSelectClientEntity::sceClients);
            } else if (Op == fcboAfterClose && S->ModalResult() == mrOk) {
                // The chosen row and its ancestors, by their kind letters.
                TbuDataContainer *C = S->Container();
                TbuRecord R = S->CurrentRecord();
                // The kind is the first character of the "entity" field. An empty field gives a
                // null QChar, which matches none of the branches after the dialog.
                const auto LetterOf = [C](TbuRecord Rec) {
                    const QString T = C->FieldByName(u"entity")->AsString(Rec);
                    return T.isEmpty() ? QChar() : T[0];
                };
                Go.Letter = R ? LetterOf(R) : QChar();
                // Climbs from the chosen row to the root by finding the row whose tree_id equals
                // tree_parent_id. It stops at a null parent or one that is not found. The limit of
                // 16 steps keeps a loop in the parent links from hanging the window. A resource 7
                // under service 5, group 3, contract 2 and client 1 leaves w=7, s=5, g=3, c=2,
                // C=1.
                for (int Depth = 0; R && Depth < 16; ++Depth) {
                    Go.Ids.insert(LetterOf(R), C->FieldByName(u"id")->AsInt64(R));
                    TbuRecord Up = nullptr;
                    const QVariant Parent = C->FieldByName(u"tree_parent_id")->AsVariant(R);
                    if (Parent.isNull() || !C->Locate(C->FieldByName(u"tree_id"), Parent, Up))
                        break;
                    R = Up;
                }
            }
        };
        if (ShowFramerModal(this, TswDataFrameClass::Of<TframeSearchClientEntity>(), dtDialog, {}, {}, CallBack) != mrOk)
            return;
        // Case matters here: 'C' leads to a client and 'c' to a contract. value() gives 0 for a
        // letter that was not met on the way up. The ancestors were gathered for the sake of a
        // service, which is opened by contract, group and its own id: in the example above,
        // GoToService(2, 3, 5). An unknown letter opens nothing.
        const qint64 Contract = Go.Ids.value(u'c'), Group = Go.Ids.value(u'g');
        if (Go.Letter == u'C')
            GoToClient(Go.Ids.value(u'C'));
        else if (Go.Letter == u'c')
            GoToContract(Contract, true);
        else if (Go.Letter == u'g')
            GoToServiceGroup(Group);
        else if (Go.Letter == u's')
            GoToService(Contract, Group, Go.Ids.value(u's'));
        else if (Go.Letter == u'w')
            GoToWire(Go.Ids.value(u'w'));
    });
    menu->addSeparator();
    // The zones and phone-codes manager, one window per mode.
    Own(dummy, "acPhoneCodes", QStringLiteral("Коды направлений..."), refs, QKeySequence(Qt::Key_F10),
        [this] { ShowZPCMan(this, mmPhoneCodes); });
    EnabledRight("phone_codes");
    Own(dummy, "acTariffZones", QStringLiteral("Тарифные зоны..."), refs, QKeySequence(Qt::Key_F11),
        [this] { ShowZPCMan(this, mmZones); });
    EnabledRight("zones");
    Open("acDayGroups", QStringLiteral("Группы дней..."), refs, TMenuOpen::Framer, "TframeDayGroups").HelpContext = 41;
    EnabledRight("day_groups");
    Open("acCalendar", QStringLiteral("Календарь..."), refs, TMenuOpen::Framer, "TframeYearCalendar").HelpContext = 42;
    EnabledRight("special_days");
    menu->addSeparator();
    Open("acCurrRates", QStringLiteral("Курсы валют..."), refs, TMenuOpen::AppForm, "TframeCurrRates");
    EnabledRight("currency_rates");
    menu->addSeparator();
    // Shared by the two numerator entries, for contracts and for payment documents. Each rule
    // stores its own copy, so it does not matter that this local ends with the method.
    const auto NumeratorsEnabled = [] { return CRight(QStringLiteral("numerators")); };
    Own(dummy, "acNumerators", QStringLiteral("&Нумераторы договоров..."), refs, {},
        [] { ShowNumerators(CurrentDBConnection(), TNumObjectType::numContract); });
    dummy->SetTag(1);
    rules.back().Enabled = NumeratorsEnabled;
    Own(dummy, "acNumerateContracts", QStringLiteral("Нумерация договоров..."), refs, {}, [this] {
        // The pane is looked up at the click, as the contracts page may not exist when the menus
        // are built. A missing page, pane or data module ends the handler quietly.
        TframeClientContracts *w = frameClientContracts();
        TframeContracts *pane = w ? w->ContractsPane() : nullptr;
        if (!pane || !ClientsDM())
            return;
        QList<TbuRecord> list;
        for (TbuRecord r : pane->SelectedRecords())
            list.push_back(r);
        // Selected rows come first; with nothing selected the current row is taken alone. Three
        // selected rows give three records even if the current row is a fourth one.
        if (list.isEmpty() && pane->CurrentRecord())
            list.push_back(pane->CurrentRecord());
        if (list.isEmpty())
            return;
        // The page is shown again only when NumerateContracts reports true, so a refusal leaves
        // the view as it is.
        if (NumerateContracts(ClientsDM(), list, ClientsDM()->ShowNumerationProblems))
            ShowActivePage(true);
    });
    dummy->setToolTip(QStringLiteral("Нумерация выделенных договоров"));
    // Four things must hold together: an open contracts pane, a current row in it, the object_type
    // field of "numerators" in use, and the right to edit contracts. The current row is tested
    // here because the handler falls back on it when nothing is selected.
    rules.back().Enabled = [this] {
        TframeClientContracts *w = frameClientContracts();
        return w && w->ContractsPane() && w->ContractsPane()->CurrentRecord()
               && FieldUsed(QStringLiteral("numerators"), QStringLiteral("object_type"))
               && CRight(QStringLiteral("client_contracts"), avEdit);
    };
    menu->addSeparator();
    Own(dummy, "acNumeratorsBills", QStringLiteral("Нумераторы &платежных документов..."), refs, {},
        [] { ShowNumerators(CurrentDBConnection(), TNumObjectType::numBill); });
    dummy->setToolTip(QStringLiteral("Нумераторы платежных документов (биллинговых счетов)"));
    rules.back().Enabled = NumeratorsEnabled;
    menu->addSeparator();
    Open("acServiceTemplates", QStringLiteral("Шаблоны ввода услуг..."), refs, TMenuOpen::Window,
         "TframeServiceTemplates", dtStatus);
    EnabledRight("service_templates");
    menu->addSeparator();
    Own(dummy, "acAllNotes", QStringLiteral("Все заметки..."), refs, {}, [this] { ShowNotes(this); });
    // Availability is asked of the class registry: the entry depends on the notes frame being
    // registered in this program, apart from the user's right on "notes".
    rules.back().Available = [] { return IsFrameClass(QStringLiteral("TframeNotes")); };
    EnabledRight("notes");
    // Remembers the references menu while menu points in turn at the group operation submenus.
    // Each of those is created under refsMenu and not under menu, otherwise they would nest in one
    // another.
    QMenu *refsMenu = menu;
    menu = Menu(refsMenu, "tbsiServicesGroupOperations", QStringLiteral("Групповые операции с услугами"));
    // The creation dialogs take parameters of their own: they come with their entry points.
    Own(dummy, "acCreateServices", QStringLiteral("Создать"), refs, {}, [this] {
        TfrmServiceOperParams d(this, CurrentDBConnection());
        if (d.exec() == QDialog::Accepted)
            ShowActivePage(true);
    });
    // Creating in bulk needs the right to add in both places: the log of group operations and the
    // services themselves. The resource and contract entries below follow the same pattern.
    rules.back().Enabled = [] {
        return CRight(QStringLiteral("service_group_operations"), avNew) && CRight(QStringLiteral("services"), avNew);
    };
    Open("acServicesGroupOperations", QStringLiteral("Изменить/Удалить"), refs, TMenuOpen::Modal,
         "TframeServiceGroupOperations", dtStatus);
    // All the submenus of group operations use the same caption for this entry, so the tool tip is
    // what tells which objects it works on.
    rules.back().Action->setToolTip(QStringLiteral("Групповые операции с услугами"));
    EnabledRight("service_group_operations");
    menu = Menu(refsMenu, "tbsiWiresGroupOperations", QStringLiteral("Групповые операции с ресурсами"));
    Own(dummy, "acCreateWires", QStringLiteral("Создать"), refs, {}, [this] {
        TfrmWireOperParams d(this, CurrentDBConnection(), TWireOperation::Create);
        if (d.exec() == QDialog::Accepted)
            ShowActivePage(true);
    });
    rules.back().Enabled = [] {
        return CRight(QStringLiteral("wire_group_operations"), avNew) && CRight(QStringLiteral("client_wires"), avNew);
    };
    Open("acWiresGroupOperations", QStringLiteral("Изменить/Удалить"), refs, TMenuOpen::Modal,
         "TframeWireGroupOperations", dtStatus);
    rules.back().Action->setToolTip(QStringLiteral("Групповые операции с ресурсами"));
    EnabledRight("wire_group_operations");
    menu = Menu(refsMenu, "tbsiSrvGrGroupOperations", QStringLiteral("Групповые операции с группами услуг"));
    Own(dummy, "acCreateSrvGroups", QStringLiteral("Создать"), refs, {}, [this] {
        // The dialog needs the metadata container of the service groups; without it the handler
        // returns before anything is shown.
        TbuDataContainer *groups = FindContainer(QStringLiteral("service_groups"));
        if (!groups)
            return;
        TfrmSrvGrOperParams d(this);
        d.SetGroupOperationsMode(sgopmCreate);
        d.SetParameters(-1, nullptr, nullptr, groups);
        if (d.ShowModal() == mrOk)
            ShowActivePage(true);
    });
    rules.back().Action->setToolTip(QStringLiteral("Создать группы услуг"));
    rules.back().Enabled = [] { return CRight(QStringLiteral("service_gr_group_operations"), avNew); };
    Open("acSrvGrGroupOperations", QStringLiteral("Изменить/Удалить"), refs, TMenuOpen::Modal,
         "TframeSrvGrGroupOperations", dtStatus)
        .RefreshAfter = true;
    rules.back().Action->setToolTip(QStringLiteral("Групповые операции с группами услуг"));
    EnabledRight("service_gr_group_operations");
    menu = Menu(refsMenu, "tbsiClContractsGroupOperations", QStringLiteral("Групповые операции с договорами"));
    Own(dummy, "acCreateClientContracts", QStringLiteral("Создать"), refs, {}, [this] {
        TfrmClientContractsOperParams d(this, CurrentDBConnection(), TContractOperation::Create);
        if (d.exec() == QDialog::Accepted)
            ShowActivePage(true);
    });
    rules.back().Enabled = [] {
        return CRight(QStringLiteral("client_contracts_group_operations"), avNew)
               && CRight(QStringLiteral("client_contracts"), avNew);
    };
    Open("acClContractsGroupOperations", QStringLiteral("Изменить/Удалить"), refs, TMenuOpen::Modal,
         "TframeClContractsGroupOperations", dtStatus)
        .RefreshAfter = true;
    rules.back().Action->setToolTip(QStringLiteral("Групповые операции с договорами"));
    EnabledRight("client_contracts_group_operations");
    // Goes back to the references menu. Without this line the address entries below would land in
    // the submenu of contract operations.
    menu = refsMenu;
    menu->addSeparator();
    // No key of its own: Ctrl+F10 belongs to the references, and a key bound twice fires neither.
    Open("acKLADRImport", QStringLiteral("&Импорт КЛАДР..."), refs, TMenuOpen::ModalForm, "TfrmKLADRImport");
    // Importing asks for the right to add, while the two entries that only look at the address
    // data ask for the default right to view.
    FeatureAndRight("KLADR_IMPORT", "kladr_import", avNew);
    Open("acKLADRHierarhy", QStringLiteral("Иерархия КЛАДР..."), refs, TMenuOpen::ModalForm, "TfrmKLADRHierarhy");
    FeatureAndRight("KLADR_IMPORT", "kladr_hierarhy");
    Open("acKLADR", QStringLiteral("Импортированный КЛАДР (весь)..."), refs, TMenuOpen::AppForm, "TframeKLADR");
    FeatureAndRight("KLADR_IMPORT", "kladr_hierarhy");
    menu->addSeparator();
    Open("acCitiesStreets", QStringLiteral("Структура адресов Brovix..."), refs, TMenuOpen::Window, "TframeCitiesStreets",
         dtStatus);
    rules.back().Action->setToolTip(QStringLiteral("Структура адресов в системе Brovix"));
    // The window covers both cities and streets, so lacking the right to view either one disables
    // the entry.
    rules.back().Enabled = [] { return CRight(QStringLiteral("cities")) && CRight(QStringLiteral("streets")); };

    // ---- Документы ----
    const QString docs = QStringLiteral("Docs");
    menu = Menu(nullptr, "tbsiDocuments", QStringLiteral("&Документы"));
    // The payment plans of the default level or of all links; the entries of every level.
    SetPaymentPlansGoTo([w = QPointer<TfrmMain>(this)](int Level, const TPaymentPlans::TLink &L) {
        // The handler is stored outside this window and can be called after the window is gone.
        // QPointer then reads as null and the call does nothing; a captured this would dangle.
        if (!w)
            return;
        // Levels 1, 2 and 3 lead to the client group, the contract and the service group. Any
        // other level, such as 0 for a plan tied to none of them, opens nothing.
        if (Level == 1)
            w->GoToClientGroup(L.ClientGroupId);
        else if (Level == 2)
            w->GoToContract(L.ContractId, true);
        else if (Level == 3)
            w->GoToServiceGroup(L.ContractId, L.ServiceGroupId);
    });
    // The Orvantel wizard ends on the switch-on group or the contract it made.
    TfrmClientWizardOrvtl::GoTo() = [w = QPointer<TfrmMain>(this)](qint64 ContractId, qint64 SgId) {
        if (!w)
            return;
        // A group id of 0 or less means there is no group to show: (12, 34) opens group 34 of
        // contract 12, while (12, 0) opens contract 12.
        if (SgId > 0)
            w->GoToServiceGroup(ContractId, SgId);
        else
            w->GoToContract(ContractId, false);
    };
    // The Kelmor wizards make no service group: they end on the contract.
    TfrmClientWizardKlmorBase::GoTo() = [w = QPointer<TfrmMain>(this)](qint64 ContractId) {
        // Guarded by a QPointer for the same reason as the handlers above: the wizard's static
        // GoTo may outlive this window.
        if (w)
            w->GoToContract(ContractId, false);
    };
    Own(dummy, "acAllPaymentPlans", QStringLiteral("Все условия оплаты..."), docs, {},
        [this] { ShowPaymentPlans(this, 0, 0, 0, true); });
    EnabledRight("payment_plans");
    // Differs from the entry above only in the last argument, which chooses between all payment
    // plans and those of the default level.
    Own(dummy, "acDefPaymentPlans", QStringLiteral("Условия оплаты по умолчанию..."), docs, {},
        [this] { ShowPaymentPlans(this, 0, 0, 0, false); });
    EnabledRight("payment_plans");
    Own(dummy, "acAllEntryGroups", QStringLiteral("Все статьи документов..."), docs, {},
        [this] { ShowDocEntries(this, 0, 0, 0, 0, true); });
    EnabledRight("doc_entry_groups");
    Open("acDefEntryGroups", QStringLiteral("Статьи документов по умолчанию..."), docs, TMenuOpen::Modal,
         "TframeDocEntries", dtDefault);
    EnabledRight("doc_entry_groups");
    Own(dummy, "acDefDocTemplates", QStringLiteral("&Шаблоны по умолчанию..."), docs, {},
        [this] { ShowClientTemplates(this); });
    EnabledRight("client_docs");
    Own(dummy, "acBillPacks", QStringLiteral("Пакетная обработка документов..."), docs, {}, [this] {
        TfrmBillPack dlg(this);
        // Starts with a date one month back. QDate shortens the day where the month is shorter, so
        // on 31 March this gives the last day of February and not an invalid date.
        dlg.Preload(0, QDate::currentDate().addMonths(-1));
        dlg.exec();
    });
    rules.back().Enabled = [] { return Right(QStringLiteral("bill_files"), avNew); };
    Own(dummy, "acSigns", QStringLiteral("Подписи..."), docs, {}, [this] {
        // One window at a time, with its own taskbar button.
        static QPointer<TfrmSignDocs> window;
        if (!window) {
            // The dialog deletes itself on closing, and the static QPointer then turns null, so
            // the next click builds a new one. While it is open, a click finds it and brings it to
            // the front. Being static, the pointer is shared by all main windows. Without
            // WA_DeleteOnClose a closed window would be kept and shown again with its old state.
            window = new TfrmSignDocs(nullptr);
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
        window->show();
        window->raise();
        window->activateWindow();
    });
    rules.back().Enabled = [] { return Right(QStringLiteral("signs")); };
    menu->addSeparator();
    Own(dummy, "acDocTemplates", QStringLiteral("Шаблоны документов..."), docs, {}, [this] {
        TfrmDocTemplates dlg(this);
        dlg.exec();
    });
    rules.back().Action->setToolTip(QStringLiteral("Шаблоны документов..."));
    rules.back().Shown = [] { return Param("Tex_templates"); };
    EnabledRight("doc_templates");
    Open("acWinSrvQueue", QStringLiteral("Задания для формирования документов..."), docs, TMenuOpen::Window,
         "TframeWinSrvQueue", dtStatus);
    FeatureAndRight("WIN_SRV_QUEUE", "win_srv_queue");

    // ---- Zentaris Services ----
    const QString zntrs = QStringLiteral("ZentarisServices");
    menu = Menu(nullptr, "smiZentarisServices", QStringLiteral("Zentaris Services"));
    smiZentarisServices = menu;
    // A menu is no TbvxAction and has no place in Rules, so the condition for showing it as a
    // whole is kept in Submenus next to its pointer. The menus for PIN cards, RADIUS, import,
    // notifications and reports do the same.
    FMenuActions->Submenus.emplace_back(menu, [] { return TbvxFeatures::ClientIsZentaris(); });
    struct TZntrs
    {
        // Name is both the action's object name and its design caption. Caption is UTF-8 text for
        // the user. An empty Frame means that no frame class is opened, so the entry needs a
        // handler of its own in the loop below.
        const char *Name;
        const char *Caption;
        const char *Frame;
        bool SeparatorAfter;
    };
    static const TZntrs zntrsItems[] = {
        {"acZntrsAutoregInProcess", "Неподтверждённые регистрации...", "TframeZntrsAutoregInProcess", false},
        {"acZntrsLoginQurantine", "Логины в карантине...", "TframeZntrsLoginQuarantine", false},
        {"acZntrsClients", "Работа с клиентами...", "TframeZntrsClients", false},
        {"acZntrsActualWires", "Актуальные ресурсы...", "TframeZntrsActualWires", true},
        {"acZntrsCGPAccounts", "Сравнение данных CGP и Brovix...", "TframeZntrsCGPAccounts", false},
        {"acZntrsCGPTrunks", "Сравнение транков...", "TframeZntrsCGPTrunks", false},
        {"acZntrsTrunks", "Таблица транков...", "TframeZntrsTrunks", false},
        {"acZntrsServiceNames", "Список служебных имён...", "", false},
        {"acZntrsServiceWires", "Список служебных ресурсов...", "TframeZntrsServiceWires", true},
        {"acZntrsAccQtyLmt", "Кредитный лимит по умолчанию...", "", false},
    };
    for (const TZntrs &z : zntrsItems) {
        const QString caption = QString::fromUtf8(z.Caption);
        // Entries with a handler of their own are picked out by name before Frame is looked at.
        // When adding a row without a frame, add a branch for it here too: otherwise it falls
        // through to the last case and is never available.
        if (qstrcmp(z.Name, "acZntrsAccQtyLmt") == 0)
            Own(dummy, z.Name, QString::fromLatin1(z.Name), zntrs, {}, [this] { ShowZntrsAccQtyLmt(this); });
        else if (qstrcmp(z.Name, "acZntrsServiceNames") == 0)
            Own(dummy, z.Name, QString::fromLatin1(z.Name), zntrs, {},
                [this] { GuardedCall([this] { ShowZntrsServiceNames(this); }); });
        else if (*z.Frame)
            Open(z.Name, QString::fromLatin1(z.Name), zntrs, TMenuOpen::Window, z.Frame, dtStatus);
        else
            Own(dummy, z.Name, QString::fromLatin1(z.Name), zntrs, {}, [] {}).Available = [] { return false; };
        // Whichever branch ran, it appended exactly one rule, so rules.back() is the rule of this
        // row. A branch that added none would overwrite the rule of the previous row.
        rules.back().Shown = [] { return TbvxFeatures::ClientIsZentaris(); };
        TbvxAction *a = rules.back().Action;
        // While shown the caption is the user's text; the design caption is the action's name.
        a->OnUpdate = [this, caption](TbvxAction *A) {
            // Visibility has to be settled before the caption is chosen, hence the common rule
            // first. The caption is captured as a copy because the handler outlives the loop.
            TntActionList1Update(A);
            if (A->isVisible())
                A->setText(caption);
        };
        if (z.SeparatorAfter)
            menu->addSeparator();
    }

    // ---- Ресурсы ----
    const QString wires = QStringLiteral("Wires");
    menu = Menu(nullptr, "TBXSubmenuItem6", QStringLiteral("&Ресурсы"));
    // The record-set viewer over the free numbers comes with the references of resources.
    Own(dummy, "acFreePhones", QStringLiteral("Бесплатные номера..."), wires, {}, [this] { ShowFreePhones(this); });
    EnabledRight("free_phones");
    menu->addSeparator();
    Own(dummy, "acAllWires", QStringLiteral("Все ресурсы..."), wires, {}, [this] {
        // The connection is tested at the click, here and in the handlers below, because it may be
        // missing while the menu is already usable. The click then does nothing.
        if (DM && DM->DBConnection())
            ShowClientWires(this, DM->DBConnection(), 0);
    });
    // Asked as an object name of its own with Right, and not as a container of the metadata.
    rules.back().Enabled = [] { return Right(QStringLiteral("all_wires")); };
    Own(dummy, "acIgnoredWires", QStringLiteral("Игнорируемые ресурсы..."), wires, {}, [this] {
        if (DM && DM->DBConnection())
            ShowIgnoredWires(this, DM->DBConnection());
    });
    // Two separate questions: an installation whose metadata lacks or ignores this container does
    // not see the entry at all, and a user without the right sees it disabled.
    rules.back().Shown = [] { return ContainerUsed(QStringLiteral("client_wires_ignore")); };
    EnabledRight("client_wires_ignore");
    Own(dummy, "acWiresToDisable", QStringLiteral("Управление ресурсами..."), wires, {}, [this] {
        if (DM && DM->DBConnection())
            ShowWiresControlList(this, DM->DBConnection());
    });
    EnabledRight("client_wires_control_list");
    menu->addSeparator();
    Own(dummy, "acClientWiresTrfCtrlList", QStringLiteral("Управление скоростью подключения..."), wires, {}, [this] {
        if (DM && DM->DBConnection())
            ShowClientWiresTrfCtrlList(this, DM->DBConnection());
    });
    EnabledRight("client_wires_trf_ctrl_list");
    menu->addSeparator();
    // Kept so that the entries after the submenu of logs return to the resources menu; menu is set
    // back to it below.
    QMenu *wiresMenu = menu;
    menu = Menu(wiresMenu, "tbsiWiresLogs", QStringLiteral("Журналы"));
    Own(dummy, "acWiresGenLog", QStringLiteral("Журнал создания ресурсов..."), wires, {}, [this] {
        if (DM && DM->DBConnection())
            ShowWireGenLog(this, DM->DBConnection());
    });
    rules.back().Enabled = [] {
        // The right is asked on the container's reference name, or on its own name when that is
        // empty. The container is tested first, so without it the entry is disabled.
        TbuDataContainer *c = FindContainer(QStringLiteral("wire_gen_log"));
        return c && Right(c->RefName().isEmpty() ? c->Name() : c->RefName());
    };
    Own(dummy, "acWiresHistory", QStringLiteral("История изменения состояний ресурсов"), wires, {}, [this] {
        if (DM && DM->DBConnection())
            ShowWireStateLog(this, DM->DBConnection());
    });
    menu = wiresMenu;
    menu->addSeparator();
    Own(dummy, "acProtocols", QStringLiteral("&Протоколы..."), wires, {}, [this] {
        if (DM && DM->DBConnection())
            ShowProtocols(this, DM->DBConnection());
    });
    ShownAndRight("protocols");
    Own(dummy, "acSources", QStringLiteral("&Источники..."), wires, {}, [this] {
        if (DM && DM->DBConnection())
            ShowSources(this, DM->DBConnection());
    });
    ShownAndRight("sources");
    Own(dummy, "acIPPoolNames", QStringLiteral("Пулы IP-адресов..."), wires, {}, [this] {
        if (DM && DM->DBConnection())
            ShowIPPoolNames(this, DM->DBConnection());
    });
    // Both features are needed: address pools without the RADIUS server, or the server without
    // pool names, leave the entry hidden.
    rules.back().Shown = [] { return Feature("RADIUS_SERVER") && Feature("IP_POOL_NAMES"); };
    EnabledRight("ip_pool_names");
    menu->addSeparator();
    Open("acLimits", QStringLiteral("Лимиты..."), wires, TMenuOpen::Window, "TframeLimits", dtStatus);
    rules.back().Shown = [] { return ContainerUsed(QStringLiteral("limits")); };
    EnabledRight("limits");

    // ---- PIN - карты ----
    menu = Menu(nullptr, "tbsiPinCards", QStringLiteral("&PIN - карты"));
    tbsiPinCards = menu;
    FMenuActions->Submenus.emplace_back(menu, [] { return Feature("RADIUS_SERVER"); });
    // Sets the feature condition on the newest rule. The items repeat the condition of their menu
    // because each action is also on the window and is updated by its own rule, not by that of the
    // menu around it.
    const auto Radius = [&] { rules.back().Shown = [] { return Feature("RADIUS_SERVER"); }; };
    Open("acPINGroupOper", QStringLiteral("Групповые операции..."), QStringLiteral("PIN"), TMenuOpen::Framer,
         "TframePINCardGroupOper");
    rules.back().HelpContext = 603;
    // The title for the opened frame, fuller than the menu caption, which makes sense only under
    // the heading of its menu.
    rules.back().FramerCaption = QStringLiteral("Групповые операции с PIN-картами");
    Radius();
    rules.back().Enabled = [] { return Right(QStringLiteral("pin_group_oper"), avNew); };
    Open("acPINCardInfo", QStringLiteral("Информация по карте..."), QStringLiteral("PIN"), TMenuOpen::Framer,
         "TframePINCardInfo");
    rules.back().FramerCaption = QStringLiteral("Информация по PIN-карте");
    Radius();
    EnabledRight("pincodes");
    Open("acPINCardGenReport", QStringLiteral("Отчет по генерации PIN-карт..."), QStringLiteral("PIN"), TMenuOpen::ModalForm,
         "TframePINCodeGenReport");
    rules.back().FramerCaption = QStringLiteral("Выберите серию PIN-карт для отчета");
    Radius();
    rules.back().Enabled = [] { return Right(QStringLiteral("pin_gen_report"), avNew); };

    // ---- RADIUS ----
    menu = Menu(nullptr, "tbsiRADIUS", QStringLiteral("RADIUS"));
    tbsiRADIUS = menu;
    FMenuActions->Submenus.emplace_back(menu, [] { return Feature("RADIUS_SERVER"); });
    // The authorisation check is the tariff calculator in a mode of its own.
    Open("acPINCheckAuth", QStringLiteral("Проверка авторизации..."), QStringLiteral("RADIUS"), TMenuOpen::AppForm,
         "TfrmRadiusAuthTest");
    Radius();
    // The same class is also opened by acRadiusAuthTest in the tariff menu, but under another
    // rule: this entry asks for a right on top of the feature.
    rules.back().Enabled = [] { return Right(QStringLiteral("pin_check_auth"), avNew); };
    menu->addSeparator();
    Own(dummy, "acRadiusLogView", QStringLiteral("Просмотр протокола RADIUS-сервера..."), QStringLiteral("RADIUS"), {},
        [this] {
            if (DM && DM->DBConnection())
                ShowRadiusLog(this, DM->DBConnection());
        });
    Radius();
    rules.back().Enabled = [] { return Right(QStringLiteral("radius_log_view")); };
    Open("acRadiusSessions", QStringLiteral("Сессии RADIUS"), QStringLiteral("RADIUS"), TMenuOpen::AppForm,
         "TframeRADSessions");
    Radius();
    rules.back().Enabled = [] { return Right(QStringLiteral("rad_sessions"), avNew); };
    menu->addSeparator();
    // Linking addresses touches both containers, so both rights are needed. The next two entries
    // share this condition, and each rule keeps its own copy.
    const auto RadiusAssign = [] {
        return CRight(QStringLiteral("radius_ready_to_assign")) && CRight(QStringLiteral("radius_pool_ip_addresses"));
    };
    Own(dummy, "acRadiusReadyToAssign", QStringLiteral("Связывание MAC-адресов с клиентами"), QStringLiteral("RADIUS"), {},
        [this] {
            if (DM && DM->DBConnection())
                ShowRadiusReadyToAssign(this, DM->DBConnection());
        });
    Radius();
    rules.back().Enabled = RadiusAssign;
    Own(dummy, "acRadiusPoolIPAddresses", QStringLiteral("Просмотр выделенных IP"), QStringLiteral("RADIUS"), {}, [this] {
        if (DM && DM->DBConnection())
            ShowRadiusPoolIPAddresses(this, DM->DBConnection());
    });
    Radius();
    rules.back().Enabled = RadiusAssign;

    // ---- Импорт ----
    const QString import = QStringLiteral("Import");
    menu = Menu(nullptr, "tbsiImport", QStringLiteral("Импорт"));
    tbsiImport = menu;
    // Either parameter is enough to show the menu. The entries still check their own conditions,
    // so with only use_import_opc set, the two tariff code entries stay hidden.
    FMenuActions->Submenus.emplace_back(menu, [] { return Param("use_import_tariff_codes") || Param("use_import_opc"); });
    // The import dialog's follow-up reads members of the dialog: it comes with its entry point.
    Own(dummy, "acImportTariffCodes", QStringLiteral("Импорт кодов направлений и тарифов"), import, {},
        [this] { ShowImportTariffCodes(this); });
    rules.back().Shown = [] { return Param("use_import_tariff_codes"); };
    // Running the import needs the right to add files, while the list of imported files below
    // needs only the right to view them.
    rules.back().Enabled = [] { return Right(QStringLiteral("tariff_codes_files"), avNew); };
    Open("acTariffCodesFiles", QStringLiteral("Импортированные коды направлений и тарифы..."), import, TMenuOpen::Window,
         "TframeTariffCodesFiles", dtStatus);
    rules.back().Shown = [] { return Param("use_import_tariff_codes"); };
    EnabledRight("tariff_codes_files");
    menu->addSeparator();
    Open("acImportIPCFiles", QStringLiteral("Импорт кодов направлений"), import, TMenuOpen::Window,
         "TframeImportIPCFiles", dtStatus);
    // Depends on the container being in use and not on a parameter, unlike the operator codes
    // entry that follows.
    rules.back().Shown = [] { return ContainerUsed(QStringLiteral("ipc_files")); };
    rules.back().Enabled = [] { return Right(QStringLiteral("import_ipc")); };
    Open("acImportOPCFiles", QStringLiteral("Импорт операторских кодов направлений"), import, TMenuOpen::Window,
         "TframeImportOPCFiles", dtStatus);
    rules.back().Shown = [] { return Param("use_import_opc"); };
    rules.back().Enabled = [] { return Right(QStringLiteral("import_opc")); };
    Open("acOPCPriceListView", QStringLiteral("Прайс лист операторов"), import, TMenuOpen::Window, "TframeOPCPriceList",
         dtStatus);
    rules.back().Shown = [] { return Feature("INTERCONNECT_LCR"); };
    menu->addSeparator();
    Open("acImportLCRFiles", QStringLiteral("Импорт LCR"), import, TMenuOpen::Window, "TframeImportLCRFiles", dtStatus);
    rules.back().Shown = [] { return Feature("INTERCONNECT_LCR"); };
    Open("acLCRTables", QStringLiteral("Таблицы LCR"), import, TMenuOpen::Window, "TframeLCRTables", dtStatus);
    rules.back().Shown = [] { return Feature("INTERCONNECT_LCR"); };
    menu->addSeparator();
    Open("acImportAOTFiles", QStringLiteral("Импорт AOT"), import, TMenuOpen::Window, "TframeImportAOTFiles", dtStatus);
    rules.back().Shown = [] { return Feature("INTERCONNECT_AOT"); };
    Open("acAOTTables", QStringLiteral("Таблицы AOT"), import, TMenuOpen::Window, "TframeAOTTables", dtDefault);
    rules.back().Shown = [] { return Feature("INTERCONNECT_AOT"); };
    menu->addSeparator();
    Open("acNettingBalances", QStringLiteral("Взаимозачёт"), import, TMenuOpen::AppForm, "TframeNettingBalance");
    rules.back().Shown = [] { return Feature("INTERCONNECT_NETBAL"); };

    // ---- Рассылка ----
    const QString sendings = QStringLiteral("Sendings");
    menu = Menu(nullptr, "tsiSending", QStringLiteral("&Рассылка"));
    tsiSending = menu;
    FMenuActions->Submenus.emplace_back(menu, [] { return Feature("SEND_NOTIFICATIONS"); });
    // These small conditions are shared by the entries of this menu. They capture nothing and are
    // copied into each rule, so they stay valid after the method ends.
    const auto NotificationsView = [] { return CRight(QStringLiteral("notifications")); };
    const auto NotificationsNew = [] { return CRight(QStringLiteral("notifications"), avNew); };
    const auto Sending = [] { return Feature("SEND_NOTIFICATIONS"); };
    Open("acNotifications", QStringLiteral("Оповещения..."), sendings, TMenuOpen::Own, "TframeNotifications", dtStatus);
    rules.back().Action->setToolTip(QStringLiteral("Просмотр и рассылка оповещений"));
    rules.back().Shown = Sending;
    rules.back().Enabled = NotificationsView;
    // Replaces the handler that Open has just installed, so a click goes to acNotificationsExecute
    // and not straight to OpenRuleWindow. It must stay after the Open call, which would otherwise
    // overwrite it. The class and dialog type remain recorded in the rule.
    rules.back().Action->OnExecute = [this](TbvxAction *) { acNotificationsExecute(); };
    Own(dummy, "acNotificationMonitor", QStringLiteral("Мониторинг оповещений..."), sendings, {},
        [this] { ShowNotificationMonitor(this); });
    dummy->setToolTip(QStringLiteral("Отосланные, ожидающие и не отосланные оповещения"));
    rules.back().Shown = Sending;
    rules.back().Enabled = NotificationsView;
    menu->addSeparator();
    struct TNotify
    {
        // One row per kind of object that notifications can be created for. NeedsNew picks the
        // right asked for: true needs the right to add notifications, false is content with
        // viewing them.
        const char *Name;
        const char *Caption;
        const char *Hint;
        bool NeedsNew;
    };
    static const TNotify notifyItems[] = {
        {"acCreateNotifications", "Создать оповещения клиентов...", "Создать оповещения выбранным клиентам", true},
        {"acCreateNotificationsForContract", "Создать оповещения договоров...", "Создать оповещения выбранным договорам",
         true},
        {"acCreateNotificationsForAccount", "Создать оповещения бал. счетов...",
         "Создать оповещения выбранным бал. счетам", false},
        {"acCreateNotificationsForSrvGroup", "Создать оповещения групп услуг...",
         "Создать оповещения выбранным группам услуг", false},
        {"acCreateNotificationSubscribings", "Создать подписку на оповещение...",
         "Создать подписку на оповещение для выбранных групп клиентов", false},
    };
    // The row number becomes the action's tag, which is how acCreateNotificationsExecute can tell
    // the five entries apart. Reordering the table would therefore change what the entries do, and
    // a new row also needs the loop's limit raised. Row 4, the subscription, is set off by a
    // separator.
    for (int tag = 0; tag < 5; ++tag) {
        const TNotify &n = notifyItems[tag];
        if (tag == 4)
            menu->addSeparator();
        Own(dummy, n.Name, QString::fromUtf8(n.Caption), sendings, {}, [] {});
        dummy->SetTag(tag);
        dummy->setToolTip(QString::fromUtf8(n.Hint));
        // Own's handler gets no argument, so an empty one is passed there and replaced here by one
        // that receives the clicked action and with it the tag.
        dummy->OnExecute = [this](TbvxAction *A) { acCreateNotificationsExecute(A); };
        rules.back().Available = [] { return BulkNotificationsAvailable(); };
        // A subscription needs its own feature besides that of sending; the other four rows need
        // only the latter.
        rules.back().Shown = tag == 4 ? std::function<bool()>([] {
            return Feature("SEND_NOTIFICATIONS") && Feature("NOTIFICATION_SUBSCRIBING");
        })
                                      : std::function<bool()>(Sending);
        rules.back().Enabled = n.NeedsNew ? std::function<bool()>(NotificationsNew) : std::function<bool()>(NotificationsView);
    }

    // ---- Отчеты ----
    smiReports = bar->addMenu(QStringLiteral("Отчеты"));
    smiReports->setObjectName(QStringLiteral("smiReports"));
    // The right on "reports" decides about the menu as a whole, including what the report module
    // adds to it.
    FMenuActions->Submenus.emplace_back(smiReports, [] { return Right(QStringLiteral("reports")); });
    // Without a report module the menu is still created, but nothing is put in it here.
    if (TDR *dr = TDR::Instance()) {
        // Default print templates are chosen in the template manager, in its select mode.
        static bool chooserWired = false;
        // The selector is shared by the whole process, so it is wrapped once. Without the flag,
        // each further main window would wrap the handler left by the one before it, and the chain
        // would keep growing.
        if (!chooserWired) {
            chooserWired = true;
            // Every application's folders: a print template may live in another program's.
            SelectReportTemplate() = [previous = SelectReportTemplate()](QWidget *Owner, qint64 &Id, QString &Name) {
                // The module is asked for again at the time of the choice, since it may be gone by
                // then. In that case the handler that was in place before is used, and if there
                // was none the result is false, meaning that no template was chosen.
                if (TDR *d = TDR::Instance())
                    return d->SelectReport(Owner, Id, Name, true);
                return previous && previous(Owner, Id, Name);
            };
        }
        // The current client's templates, then the program's folders.
        smiClientReports = new QMenu(QStringLiteral("Отчёты по клиенту"), smiReports);
        smiClientReports->setObjectName(QStringLiteral("smiClientReports"));
        // Added before the main menu is handed to the report module below, which keeps the
        // client's reports ahead of the folders.
        smiReports->addMenu(smiClientReports);
        // The function supplies ClientID to a report engine. It reads the current client when it
        // is called and not when the menu is built, so it follows the selection. If the client
        // list is not there, the variable is left unset.
        dr->LinkMenuWith(smiClientReports, QStringLiteral("clients"), QString(), [this](TrEngine &E) {
            if (auto *list = qobject_cast<TframeClientList *>(frameClientList))
                E.SetVariable(QStringLiteral("ClientID"), list->CurrentClientID());
        });
        dr->SetReportsMainMenu(smiReports);
    }

    // ---- ? ----
    menu = Menu(nullptr, "N2", QStringLiteral("&?"));
    TBXItem45 = menu->addAction(QStringLiteral("Задать вопрос службе ТП..."));
    TBXItem45->setObjectName(QStringLiteral("TBXItem45"));
    connect(TBXItem45, &QAction::triggered, this, Guarded([this](bool) { TBXItem45Click(); }));
    menu->addSeparator();
    // The text after the tab is only drawn in the shortcut column of the menu. No key is bound
    // here: the shortcut passed to Own is empty.
    Own(dummy, "acHelp", QStringLiteral("&Справка по программе...\tF1"), QStringLiteral("View"), {}, [] {
        if (DM && !DM->HelpFile().isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(DM->HelpFile()));
    });
    dummy->setProperty("HelpContext", 1000);
    // Asks more than the handler does: the file must also exist on disk, so a configured but
    // absent help file makes the entry unavailable. The data module is tested first because the
    // rule may be evaluated without one.
    rules.back().Available = [] { return DM && !DM->HelpFile().isEmpty() && QFileInfo::exists(DM->HelpFile()); };
    miAbout = menu->addAction(QStringLiteral("&О программе"));
    miAbout->setObjectName(QStringLiteral("miAbout"));
    connect(miAbout, &QAction::triggered, this, Guarded([this](bool) { miAboutClick(); }));
    menu->addSeparator();
    miShowDatabase = menu->addAction(QStringLiteral("Datasets..."));
    miShowDatabase->setObjectName(QStringLiteral("miShowDatabase"));
    miShowDatabase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    // Hidden from the start, so it has to be made visible elsewhere before the user sees it. No
    // rule in this method does that, since a plain QAction has none.
    miShowDatabase->setVisible(false);
    addAction(miShowDatabase);
    connect(miShowDatabase, &QAction::triggered, this, Guarded([this](bool) { miShowDatabaseClick(); }));

    // Every action of the list updates through the list's rule.
    for (TMenuActionRule &rule : rules)
        if (!rule.Action->OnUpdate)
            rule.Action->OnUpdate = [this](TbvxAction *A) { TntActionList1Update(A); };
    for (const char *name : {"acClientList", "acRefresh", "acRefreshAll", "acMinimizeToTray", "acReconnect"})
        if (TbvxAction *a = Action(QString::fromLatin1(name)); a && !a->OnUpdate)
            a->OnUpdate = [this](TbvxAction *A) { TntActionList1Update(A); };
}
