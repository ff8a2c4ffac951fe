// The update rule that shows and enables the clients main window's menus, and the windows their
// actions open.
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

// The frame class of a registered name, made through the registry.
TswDataFrameClass RegisteredFrame(const QString &Name)
{
    return {TbvxClassRegistry::FindClass(Name), [Name](QObject *AOwner) -> TswDataFrame * {
                std::unique_ptr<QObject> object = TbvxClassRegistry::Create(Name, qobject_cast<QWidget *>(AOwner));
                auto *frame = qobject_cast<TswDataFrame *>(object.get());
                if (!frame)
                    throw EbvxException(QStringLiteral("%1 is not a data frame").arg(Name));
                object.release();
                return frame;
            }};
}

bool IsWidgetClass(const QString &Name)
{
    const QMetaObject *meta = TbvxClassRegistry::FindClass(Name);
    return meta && meta->inherits(&QWidget::staticMetaObject);
}

const char *const kOwnUpdateFree[] = {"acScrollLeft", "acScrollRight", "acChangePassword", "acIdleEventer",
                                      "acAllCmplnts"};

const QString kBugReportSite = QStringLiteral("bug_report_site");

} // namespace

bool IsFrameClass(const QString &Name)
{
    const QMetaObject *meta = TbvxClassRegistry::FindClass(Name);
    return meta && meta->inherits(&TswDataFrame::staticMetaObject);
}

void TfrmMain::TntActionList1Update(TbvxAction *Sender)
{
    if (!FMenuActions)
        return;
    if (Sender)
        for (const char *name : kOwnUpdateFree)
            if (Sender->objectName() == QLatin1String(name))
                return;
    // Once per idle round: the rule of every action is recomputed by whichever action updates
    // first.
    const int round = TActionIdleUpdater::Instance().Rounds();
    if (Sender && round == FMenuActions->LastRound)
        return;
    FMenuActions->LastRound = round;
    for (TMenuActionRule &rule : FMenuActions->Rules) {
        bool available = true;
        switch (rule.Open) {
        case TMenuOpen::Own:
            available = rule.Available ? rule.Available() : (rule.Class.isEmpty() || IsFrameClass(rule.Class));
            break;
        case TMenuOpen::Window:
        case TMenuOpen::Modal:
            available = IsFrameClass(rule.Class);
            break;
        // The frame host takes any widget, not only a data frame.
        case TMenuOpen::Framer:
        case TMenuOpen::ModalForm:
        case TMenuOpen::AppForm:
            available = IsWidgetClass(rule.Class);
            break;
        }
        const bool shown = available && (!rule.Shown || rule.Shown());
        const bool enabled = shown && (!rule.Enabled || rule.Enabled());
        rule.Action->setVisible(shown);
        rule.Action->setEnabled(enabled);
    }
    UpdateMenusShown();
}

void TfrmMain::UpdateMenusShown()
{
    if (!FMenuActions)
        return;
    for (auto &[menu, rule] : FMenuActions->Submenus) {
        const bool on = rule();
        menu->menuAction()->setVisible(on);
        menu->menuAction()->setEnabled(on);
    }
    // A menu with nothing to show is hidden as well (deepest menus first).
    const auto HasShown = [](QMenu *M) {
        for (QAction *a : M->actions())
            if (!a->isSeparator() && a->isVisible())
                return true;
        return false;
    };
    for (auto it = FMenuActions->Menus.rbegin(); it != FMenuActions->Menus.rend(); ++it) {
        QMenu *m = *it;
        bool ruled = true;
        for (auto &[menu, rule] : FMenuActions->Submenus)
            if (menu == m)
                ruled = menu->menuAction()->isVisible();
        m->menuAction()->setVisible(ruled && HasShown(m));
    }
    if (smiReports)
        smiReports->menuAction()->setVisible(DR != nullptr);
    // The page address is the installation's: without one the item would open nothing.
    if (TBXItem45)
        TBXItem45->setVisible(!GlobalReadString(QStringLiteral("server"), kBugReportSite, QString()).isEmpty());
}

// A window whose frame names itself by no caption is titled as its menu item, never by its class.
static QString RuleCaption(const TMenuActionRule &Rule)
{
    if (!Rule.FramerCaption.isEmpty() || !Rule.Action)
        return Rule.FramerCaption;
    QString text = Rule.Action->text().remove(QLatin1Char('&'));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.trimmed();
}

// A window of one client at a time (the netting balance) opens at the current client.
static void TellClient(QWidget *AWindow, qint64 AClientID)
{
    if (AClientID > 0 && AWindow->metaObject()->indexOfMethod("SetClient(qint64)") >= 0)
        QMetaObject::invokeMethod(AWindow, "SetClient", Q_ARG(qint64, AClientID));
}

void TfrmMain::OpenRuleWindow(const TMenuActionRule &Rule)
{
    switch (Rule.Open) {
    case TMenuOpen::Own:
        break;
    case TMenuOpen::Window: {
        const TShowFramerResult shown = ShowFramer(this, RegisteredFrame(Rule.Class), Rule.DlgType, doAppWindow, {}, Rule.CallBack);
        if (shown.Form && (shown.Form->windowTitle().isEmpty() || shown.Form->windowTitle() == Rule.Class))
            shown.Form->setWindowTitle(RuleCaption(Rule));
        break;
    }
    case TMenuOpen::Modal: {
        TswFrameCallBackProc callback = Rule.CallBack;
        if (!callback && !Rule.FramerCaption.isEmpty())
            callback = [c = Rule.FramerCaption](TswDataFrame *Sender, void *, TswFrameCallBackOperation Op, bool &) {
                if (Op == fcboBeforeShowModal && Sender->window())
                    Sender->window()->setWindowTitle(c);
            };
        ShowFramerModal(this, RegisteredFrame(Rule.Class), Rule.DlgType, {}, {}, callback);
        break;
    }
    case TMenuOpen::Framer: {
        const QString name = Rule.Class;
        auto framer = std::make_unique<TfrmFramer>(this, [name](QObject *AOwner) -> QWidget * {
            std::unique_ptr<QObject> object = TbvxClassRegistry::Create(name, qobject_cast<QWidget *>(AOwner));
            auto *w = qobject_cast<QWidget *>(object.get());
            if (!w)
                throw EbvxException(QStringLiteral("%1 is not a widget").arg(name));
            object.release();
            return w;
        });
        framer->setProperty("HelpContext", Rule.HelpContext);
        framer->setWindowTitle(RuleCaption(Rule));
        framer->ShowModal();
        break;
    }
    case TMenuOpen::ModalForm: {
        std::unique_ptr<QObject> object = TbvxClassRegistry::Create(Rule.Class, this);
        if (auto *form = qobject_cast<TBaseForm *>(object.get()))
            form->ShowModal();
        else if (auto *dialog = qobject_cast<QDialog *>(object.get()))
            dialog->exec();
        break;
    }
    case TMenuOpen::AppForm: {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->metaObject()->className() == Rule.Class.toLatin1() || w->objectName() == Rule.Class.mid(1)) {
                if (w->isMinimized())
                    w->showNormal();
                TellClient(w, FClientID);
                w->show();
                w->raise();
                w->activateWindow();
                return;
            }
        std::unique_ptr<QObject> object = TbvxClassRegistry::Create(Rule.Class, this);
        auto *w = qobject_cast<QWidget *>(object.get());
        if (!w)
            throw EbvxException(QStringLiteral("%1 is not a window").arg(Rule.Class));
        object.release();
        w->setWindowFlag(Qt::Window, true);
        w->setAttribute(Qt::WA_DeleteOnClose, true);
        TellClient(w, FClientID);
        w->show();
        break;
    }
    }
    if (Rule.RefreshAfter && acRefresh)
        acRefresh->Execute();
}

void TfrmMain::acNotificationsExecute()
{
    TDataNE data;
    data.AClientID = FClientID;
    data.AClientName = FClientList ? FClientList->ClientName() : QString();
    const TswFrameCallBackProc callback = [](TswDataFrame *Sender, void *, TswFrameCallBackOperation Op, bool &) {
        if (Op == fcboPreLoad)
            Sender->setProperty("ParentID", 0);
        else if (Op == fcboAfterOpen)
            Sender->Refresh();
    };
    ShowFramer(this, RegisteredFrame(QStringLiteral("TframeNotifications")), dtStatus, doAppWindow, {}, callback, &data);
}

void TfrmMain::acCreateNotificationsExecute(TbvxAction *Sender)
{
    RunBulkNotifications(this, int(Sender ? Sender->Tag() : 0), FNotifClientsList, FClientEntity);
}

void TfrmMain::tbxSetupClick()
{
    TfrmSetup dialog(this);
    if (dialog.ShowModal() != mrOk)
        return;
    ApplyConfig();
    if (auto *list = qobject_cast<TframeClientList *>(frameClientList))
        list->ConfigChanged();
}

void TfrmMain::miShowDatabaseClick()
{
    ShowViewDatabase(this);
}

void TfrmMain::TBXItem45Click()
{
    const QString site = GlobalReadString(QStringLiteral("server"), kBugReportSite, QString());
    if (site.isEmpty())
        return;
    TBrovixConnection *session = DM ? DM->Connection() : nullptr;
    QDesktopServices::openUrl(QUrl(ProblemReportURL(site, ApplicationInfo().FormatVersionM(),
                                                    ApplicationInfo().GetOptimalDBVersion(session))));
}
