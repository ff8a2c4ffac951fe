// The main window's sheets whose frames come from the modules and are made on their first show:
// the client report ("Инфо") and the client's notifications ("Оповещения"); the list of all
// clients' notifications and the jumps to a notification or a claim.
#include "main_window.h"
#include "payments/reg_payment.h"

#include "accounts_tab.h"
#include "list_helpers.h"
#include "payment_files_window.h"

#include "notifications/notifications_frame.h"
#include "payments/claim_tab.h"
#include "payments/payment_tabs.h"
#include "cashdesk/fiscal_docs.h"
#include "billpacks/bills_sender.h"
#include "bills/bills_frame.h"
#include "reports/client_info_report.h"
#include "reports/report_module.h"

#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "ui/data_module.h"
#include "containers/data_container.h"
#include "session/features.h"
#include "session/session.h"
#include "session/permissions.h"
#include "ui/data_form.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One document's print preview, as the documents' lists show it.
void PreviewBill(QWidget *AOwner, qint64 ABillId)
{
    // PrintBills is a replaceable hook. While nothing is assigned to it the preview silently does
    // nothing, as calling an empty std::function would throw. The single id is passed as a list of
    // one.
    if (TframeBills::Outputs().PrintBills)
        TframeBills::Outputs().PrintBills(AOwner, {ABillId}, true);
}

// Makes an empty page with a borderless layout. The layout has to exist from the start, because
// the frames made later are put on the page through ASheet->layout().
QWidget *NewSheet(QTabWidget *ATabs, const char *AName)
{
    auto *sheet = new QWidget(ATabs);
    sheet->setObjectName(QString::fromLatin1(AName));
    auto *l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return sheet;
}

// Makes a tab's frame on its sheet; a frame that fails on the way is finished and freed.
template <class T>
T *MakeFrame(QWidget *ASheet, QObject *ASender, const std::function<void(T *)> &ABeforeInit = {})
{
    // The caller stores the frame only when this function returns, so after a failure its pointer
    // is still null and the next show of the tab starts afresh.
    auto *frame = new T(ASheet);
    try {
        frame->SetAutoOptions({});
        ASheet->layout()->addWidget(frame);
        // The hook runs before Init, for settings that Init must already find in place, such as
        // FStrictObject for the notifications.
        if (ABeforeInit)
            ABeforeInit(frame);
        frame->Init(ASender);
        frame->AfterInit();
    } catch (...) {
        // Done may itself throw on a half-initialised frame. That second error is dropped so that
        // the frame is still deleted and the first error, the one that explains the failure, goes
        // on to the caller.
        try {
            frame->Done(ASender);
        } catch (...) {
        }
        delete frame;
        throw;
    }
    return frame;
}

// Whether the tab is shown; a hidden one beeps, and the jump to it leaves the client as it was.
bool TabShownOrBeep(QTabWidget *ATabs, QWidget *ASheet)
{
    // indexOf gives -1 for a page that is not in the tab widget, and that case is treated like a
    // hidden tab.
    const int i = ATabs->indexOf(ASheet);
    if (i >= 0 && ATabs->isTabVisible(i))
        return true;
    QApplication::beep();
    return false;
}

} // namespace

// Makes the empty pages, connects the tab change to the loading of frames and ties the scroll
// commands to the arrows of the tab bar. No frame is made here; that waits for ShowActiveFrame.
void TfrmMain::BuildClientTabs()
{
    // Each row pairs the address of a member with the object name and caption of its page, so the
    // loop can fill the members. The order of the rows is the order of the tabs.
    const std::pair<QWidget **, std::pair<const char *, QString>> sheets[] = {
        {&tsClientInfoReport, {"tsClientInfoReport", QStringLiteral("Инфо")}},
        {&tsClientAccounts, {"tsClientAccounts", QStringLiteral("Балансовые счета")}},
        {&tsClientPayments, {"tsClientPayments", QStringLiteral("Платежи")}},
        {&tsClientBills, {"tsClientBills", QStringLiteral("Платежные документы (счета)")}},
        {&tsClientClaims, {"tsClientClaims", QStringLiteral("Обращения")}},
        {&tsNotifications, {"tsNotifications", QStringLiteral("Оповещения")}}};
    for (const auto &[sheet, info] : sheets) {
        *sheet = NewSheet(tcFrames, info.first);
        tcFrames->addTab(*sheet, info.second);
    }
    // The accounts first, as the cashier works there.
    tcFrames->setCurrentWidget(tsClientAccounts);
    // Connected after the pages are added and the accounts chosen. Adding the first tab and
    // changing the current one both emit currentChanged, and an earlier connection would load
    // frames while the window is still being built.
    connect(tcFrames, &QTabWidget::currentChanged, this, [this] { poslists::Guarded(this, [this] { ShowActiveFrame(); }); });

    // The strip's own arrows do the scrolling; the window's commands drive them and follow their state.
    QTabBar *bar = tcFrames->tabBar();
    bar->setUsesScrollButtons(true);
    bar->setExpanding(false);
    // QTabBar offers no access to its arrows, so they are looked up as its direct child buttons.
    // The code counts on the left one coming first and the right one second; UpdateScrollActions
    // uses the same order.
    const QList<QToolButton *> arrows = bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    // Makes the command for one arrow. If the bar has no button at that index, the action is still
    // created, so the members are never left null, but triggering it does nothing.
    const auto scroll = [this, arrows](const char *AName, const QString &AHint, int AIndex) {
        auto *a = new QAction(AHint, this);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint);
        if (AIndex < arrows.size()) {
            QToolButton *arrow = arrows.at(AIndex);
            arrow->setToolTip(AHint);
            // The command clicks the real arrow, so the bar does the scrolling itself and the
            // clicked signal below fires just as for the mouse.
            connect(a, &QAction::triggered, arrow, &QToolButton::click);
            // Queued so that the states are read after the click has been fully handled, when the
            // bar has already moved and enabled or disabled its arrows.
            connect(arrow, &QToolButton::clicked, this, [this] { UpdateScrollActions(); }, Qt::QueuedConnection);
        }
        addAction(a);
        return a;
    };
    acScrollLeft = scroll("acScrollLeft", QStringLiteral("Прокрутить влево"), 0);
    acScrollRight = scroll("acScrollRight", QStringLiteral("Прокрутить вправо"), 1);
    bar->installEventFilter(this);
    // Queued for the same reason: a newly chosen tab may be scrolled into view, which changes the
    // arrows.
    connect(tcFrames, &QTabWidget::currentChanged, this, [this] { UpdateScrollActions(); }, Qt::QueuedConnection);
    UpdateScrollActions();
}

// Copies the state of the arrows to the two commands. Both are shown or hidden together, while
// each is enabled on its own: with too many tabs and the bar at its left end, both are visible,
// the left one greyed and the right one active.
void TfrmMain::UpdateScrollActions()
{
    if (!tcFrames || !acScrollLeft)
        return;
    const QList<QToolButton *> arrows = tcFrames->tabBar()->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    // isVisibleTo asks whether the arrow would be seen if the bar were, so the answer is also
    // right while the window itself is not yet shown. The size check keeps a bar without arrows
    // from being indexed.
    const bool left = arrows.size() > 0 && arrows.at(0)->isVisibleTo(tcFrames->tabBar());
    const bool right = arrows.size() > 1 && arrows.at(1)->isVisibleTo(tcFrames->tabBar());
    acScrollLeft->setVisible(left || right);
    acScrollRight->setVisible(left || right);
    acScrollLeft->setEnabled(left && arrows.at(0)->isEnabled());
    acScrollRight->setEnabled(right && arrows.at(1)->isEnabled());
}

// Makes the frame of one of the four finance pages and wires its events to the window. It does not
// load a client: ShowActiveFrameStep hands that over afterwards. It must be called once for a
// page, with the member still null, which the caller checks. An unknown page is ignored.
void TfrmMain::MakeFinanceFrame(QWidget *ASheet)
{
    if (ASheet == tsClientAccounts) {
        frameAccounts = new TframeFinanceAccounts(ASheet);
        frameAccounts->OnPaid = [this] { BalancesFollow(); };
        // The claims frame is looked up when the event comes, since its tab may be opened after
        // this one or not at all.
        frameAccounts->OnClaimsMade = [this] {
            if (frameClaims)
                frameClaims->Refresh();
        };
        ASheet->layout()->addWidget(frameAccounts);
    } else if (ASheet == tsClientPayments) {
        framePayments = new TframeClientPayments(ASheet);
        framePayments->OnChanged = [this] { BalancesFollow(); };
        framePayments->OnGoToAccount = [this](qint64 Id) { poslists::Guarded(this, [&] { GoToAccount(Id); }); };
        // The chain of windows is wired here: the payment opens the fiscal documents at its id,
        // and that window gets a handler leading back to a payment. The way back carries the
        // client's id as well, so the jump does not depend on which client is current by then.
        framePayments->OnGoToFiscalDocs = [this](qint64 Id) {
            TframeFiscalDocs *w = ShowFiscalDocs(CurrentDBConnection(), this, Id);
            w->OnGoToPayment = [this](qint64 AClientId, qint64 APaymentDocId) {
                poslists::Guarded(this, [&] { GoToPayment(AClientId, APaymentDocId); });
            };
        };
        // The files' window beeps itself when the line is gone.
        framePayments->OnGoToPaymentFileLine = [this](qint64 Id) { ShowPaymentFiles(this)->GoToPaymentFileLine(Id); };
        // Takes two actions for a linked bill: the jump to it, which runs guarded against errors,
        // and its preview.
        framePayments->SetLinkedBillJumps([this](qint64 Id) { poslists::Guarded(this, [&] { GoToBill(Id); }); }, PreviewBill);
        ASheet->layout()->addWidget(framePayments);
    } else if (ASheet == tsClientBills) {
        // The mirror of the payments page: changes here also update the balances, and a linked
        // payment leads back to the payments.
        frameBills = new TframeClientBills(ASheet);
        frameBills->OnChanged = [this] { BalancesFollow(); };
        frameBills->ShowBillPreview = PreviewBill;
        frameBills->SetLinkedPaymentJump([this](qint64 Id) { poslists::Guarded(this, [&] { GoToPayment(Id); }); });
        ASheet->layout()->addWidget(frameBills);
    } else if (ASheet == tsClientClaims) {
        frameClaims = new TframeClientClaims(ASheet);
        ASheet->layout()->addWidget(frameClaims);
    }
}

// Shows the report tab only if the user may view it and the report exists. Called again whenever
// the reports are refreshed, so the tab can appear or vanish while the window is open.
void TfrmMain::RefreshInfoTab()
{
    if (!tcFrames || !tsClientInfoReport)
        return;
    TDR *dr = TDR::Instance();
    // The test of dr stands before its use, so without a report module the tab is hidden and
    // nothing is dereferenced.
    const bool visible = TbvxPermissions::Allow(QStringLiteral("client_info_report"), avView, QString(), true) && dr
                         && dr->ReportsExists(QStringLiteral("client_info_report"));
    tcFrames->setTabVisible(tcFrames->indexOf(tsClientInfoReport), visible);
}

// The base class does its part first, then the tab's visibility is settled, and last the frame is
// told, provided that the tab has been opened and the frame exists.
void TfrmMain::DoRefreshReports()
{
    TswDataFormStatus::DoRefreshReports();
    RefreshInfoTab();
    if (frameClientInfoReport)
        frameClientInfoReport->FrameRefreshReports();
}

// Shows the current tab in at most two attempts. If the connection drops in attempt 0 and is
// restored, attempt 1 repeats the step with a forced reload. Whatever attempt 1 gives is final:
// its error is passed on and no second offer to reconnect is made.
void TfrmMain::ShowActiveFrame()
{
    // A dropped connection offers to reconnect; after a reconnect the tab is shown again, a
    // declined or failed one ends the step silently. Other errors go on.
    const auto reconnected = [] {
        // Returns true only after a connection that was down has been restored. No session, or one
        // still connected, gives false, meaning that the error had another cause. A declined or
        // failed reconnect leaves through Abort instead of returning.
        TBrovixConnection *session = DM ? DM->Connection() : nullptr;
        if (!session || session->Connected())
            return false;
        if (!session->CheckConnected())
            Abort();
        return true;
    };
    for (int attempt = 0;; ++attempt) {
        try {
            // A repeat forces the reload: the failed attempt already handed the client over. A
            // frame that meets a dropped connection leaves its report to the offer below.
            const TConnectionLossToCaller lossToCaller;
            // lossToCaller lives only as long as the try block, so it is already gone when
            // reconnected() makes its offer.
            ShowActiveFrameStep(attempt > 0);
        } catch (const EAbort &) {
            // A silent abort is a deliberate stop, so it goes straight on without the connection
            // being checked.
            throw;
        } catch (...) {
            // On the second attempt the left side is already true, so reconnected() is not called.
            // On the first, an error with a live connection is passed on unchanged, and an abort
            // thrown inside reconnected() takes the place of the original error.
            if (attempt > 0 || !reconnected())
                throw;
            continue;
        }
        // A frame that shows its own errors may have met the loss without passing it on.
        if (attempt > 0 || !reconnected())
            return;
    }
}

// Makes the frame of the current tab if needed and gives it the current client. AForce makes it
// reload even if it already has that client.
void TfrmMain::ShowActiveFrameStep(bool AForce)
{
    QWidget *sheet = tcFrames->currentWidget();
    const int index = tcFrames->currentIndex();
    // A hidden tab can still be the current one, and its frame must not be made or loaded.
    if (!sheet || index < 0 || !tcFrames->isTabVisible(index))
        return;
    TWaitCursorGuard wait;
    if (sheet == tsClientAccounts || sheet == tsClientPayments || sheet == tsClientBills || sheet == tsClientClaims) {
        // Made on the first show; every show hands over the current client (a frame reloads
        // only for another one).
        if (sheet == tsClientAccounts) {
            if (!frameAccounts)
                MakeFinanceFrame(sheet);
            // Frames ignore a client they already have, so a forced reload goes through client 0.
            // With client 57 on show, the calls 0 and then 57 make the second one a change and the
            // data is read again. The other pages use the same trick.
            if (AForce)
                frameAccounts->UpdateClient(0);
            frameAccounts->UpdateClient(FClientID);
        } else if (sheet == tsClientPayments) {
            if (!framePayments)
                MakeFinanceFrame(sheet);
            if (AForce)
                framePayments->UpdateClient(0);
            framePayments->UpdateClient(FClientID);
        } else if (sheet == tsClientBills) {
            if (!frameBills)
                MakeFinanceFrame(sheet);
            if (AForce)
                frameBills->UpdateClient(0);
            frameBills->UpdateClient(FClientID);
        } else {
            if (!frameClaims)
                MakeFinanceFrame(sheet);
            if (AForce)
                frameClaims->UpdateClient(0);
            frameClaims->UpdateClient(FClientID);
        }
        return;
    }
    // Both pointers lead to the same frame, seen as a data frame for Open and as a client frame
    // for UpdateClient, so the steps below serve both tabs.
    TswDataFrame *frame = nullptr;
    IClientFrame *client = nullptr;
    bool made = false;
    if (sheet == tsClientInfoReport) {
        if (!frameClientInfoReport)
            frameClientInfoReport = MakeFrame<TframeClientInfoReport>(sheet, this);
        frame = frameClientInfoReport;
        client = frameClientInfoReport;
    } else if (sheet == tsNotifications) {
        if (!frameNotifications) {
            // Remembers that the frame is new in this call, because a new notifications frame
            // needs the first Refresh at the end.
            made = true;
            frameNotifications = MakeFrame<TframeNotifications>(sheet, this, [](TframeNotifications *F) {
                // The client's own notifications: the object kind stays the client.
                F->FStrictObject = true;
            });
            frameNotifications->SetNotificationObject(noClient);
        }
        frame = frameNotifications;
        client = frameNotifications;
    } else {
        return;
    }
    // The client is set before Open, so the frame opens with the right one.
    if (AForce)
        client->UpdateClient(0);
    client->UpdateClient(FClientID);
    frame->Open(this);
    // The notifications select on a refresh only: the first show loads them.
    if ((made || AForce) && frame == frameNotifications)
        frameNotifications->Refresh();
}

// Moves to a notification of the current client. Returns true only if the list really ends up on
// it; a hidden tab, a frame that was not made or an id that is not in the list gives false.
bool TfrmMain::GoToNotification(qint64 ANotificationId)
{
    if (!ActivateTab(tsNotifications))
        return false;
    // Called explicitly because a tab that was already current emits no currentChanged. It also
    // makes the frame on the first visit.
    ShowActiveFrame();
    if (!frameNotifications)
        return false;
    frameNotifications->UpdateClient(FClientID);
    frameNotifications->GoToNotification(ANotificationId);
    // Success is judged by the record the list now stands on: there may be none, or the list may
    // have stayed on another notification.
    TbuRecord r = frameNotifications->CurrentRecord();
    if (!r || frameNotifications->Container()->FieldByName(QStringLiteral("notification_id"))->AsInt64(r) != ANotificationId)
        return false;
    frameNotifications->FocusList();
    return true;
}

// The && fixes the order: the tab is tested, then the client is switched, then the notification is
// looked for. If only the last step fails, the result is false but the window stays on the new
// client.
bool TfrmMain::GoToNotification(qint64 AClientId, qint64 ANotificationId)
{
    return TabShownOrBeep(tcFrames, tsNotifications) && GoToClient(AClientId) && GoToNotification(ANotificationId);
}

// Moves to a claim of the current client. Unlike the notifications, the frame itself reports
// whether the claim was found, and the list gets the focus only then.
bool TfrmMain::GoToClaim(qint64 AClaimId)
{
    if (!ActivateTab(tsClientClaims) || !frameClaims)
        return false;
    frameClaims->UpdateClient(FClientID);
    if (!frameClaims->GoToClaim(AClaimId))
        return false;
    frameClaims->FocusList();
    return true;
}

// The same order as in the jump to a notification: nothing is switched while the claims tab is
// hidden, but a claim that is not found leaves the new client selected.
bool TfrmMain::GoToClaim(qint64 AClientId, qint64 AClaimId)
{
    return TabShownOrBeep(tcFrames, tsClientClaims) && GoToClient(AClientId) && GoToClaim(AClaimId);
}

// Opens the list of all clients' notifications as a window of its own and sets up its frame
// through a callback. The result is null if no form came back or the form holds a frame of another
// type.
TframeNotifications *TfrmMain::ShowNotifications()
{
    // The list stands in another window, so this one is brought to the front before the jump, and
    // stays there even if the jump fails. The callback holds a copy of this function, so it
    // outlives the present call.
    const auto goTo = [this](qint64 AClientId, qint64 ANotificationId) {
        raise();
        activateWindow();
        GoToNotification(AClientId, ANotificationId);
    };
    // The framer calls this at several stages, and each stage has its task: the jump is installed
    // before initialisation, the filter by client is lifted before loading, and the data is read
    // after opening. Other stages are ignored.
    const TswFrameCallBackProc callback = [goTo](TswDataFrame *Sender, void *, TswFrameCallBackOperation Op, bool &) {
        auto *f = qobject_cast<TframeNotifications *>(Sender);
        if (!f)
            return;
        if (Op == fcboPreInit) {
            f->SetGoToNotificationOf(goTo);
        } else if (Op == fcboPreLoad) {
            // All clients' notifications, not only the current client's.
            f->ParentId = 0;
            f->SetNotificationObject(noClient);
        } else if (Op == fcboAfterOpen) {
            // Opening alone does not select the notifications, so without this refresh the list
            // would come up empty.
            f->Refresh();
        }
    };
    TShowFramerResult r =
        ShowFramer(this, TswDataFrameClass::Of<TframeNotifications>(), dtStatus, doAppWindow, {}, callback);
    return r.Form ? qobject_cast<TframeNotifications *>(r.Form->Frame()) : nullptr;
}

// Adds the command at the end of the submenu as it stands at this moment, so its place depends on
// when this method is called among the other builders. It needs smiAdditional to exist already.
void TfrmMain::BuildNotificationCommands()
{
    // After the claims of all clients, before the debtors.
    acNotifications = smiAdditional->addAction(QStringLiteral("Оповещения клиентов..."));
    acNotifications->setObjectName(QStringLiteral("acNotifications"));
    connect(acNotifications, &QAction::triggered, this, [this] { poslists::Guarded(this, [this] { ShowNotifications(); }); });
    // The state is worked out anew at each opening of the submenu, so a change of the feature
    // shows without a restart. The direct call below sets it for the time before the first
    // opening.
    connect(smiAdditional, &QMenu::aboutToShow, this, &TfrmMain::UpdateNotificationCommands);
    UpdateNotificationCommands();
}

// The feature decides whether the command is seen, and IsEnabled whether it can be used. With the
// feature off it is hidden and disabled, and IsEnabled is not asked; with the feature on and
// IsEnabled false it is visible but greyed.
void TfrmMain::UpdateNotificationCommands()
{
    const bool on = TbvxFeatures::IsFeatureEnabled(QStringLiteral("SEND_NOTIFICATIONS"));
    acNotifications->setVisible(on);
    acNotifications->setEnabled(on && TframeNotifications::IsEnabled());
}
