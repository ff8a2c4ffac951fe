// The payments and payment documents tabs (see the header).
#include "payments/payment_tabs.h"

#include "payments/list_helpers.h"
#include "payments/payment_dialogs.h"
#include "payments/payment_tabs_shared.h"
#include "payments/reg_payment.h"

#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/input_string.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace paymenttabs;

// ================================================================ payments

TframeClientPayments::TframeClientPayments(QWidget *Parent, TbuDBConnection *ADB, TMode AMode)
    : QWidget(Parent), FDB(ADB ? ADB : CurrentDBConnection()), FMode(AMode)
{
    // The name set here also serves as the key under which the period is stored and restored, so
    // it must be set before LoadState and stay the same between sessions.
    setObjectName(AMode == pmDefault ? QStringLiteral("frameClientPayments") : QStringLiteral("frameLinkedPayments"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tbData = new QToolBar(this);
    tbData->setObjectName(AMode == pmDefault ? QStringLiteral("tbData") : QStringLiteral("tbLinked"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    v->addWidget(tbData);
    const auto add = [this](const QString &ACaption, const QString &AHint, const char *AName) {
        return AddAction(tbData, ACaption, AHint, AName);
    };
    if (AMode == pmDefault) {
        tbPeriod = new QToolBar(this);
        tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
        tbPeriod->setToolButtonStyle(Qt::ToolButtonTextOnly);
        v->insertWidget(0, tbPeriod);
        tbPeriod->addWidget(new QLabel(QStringLiteral(" Даты платежей: с "), tbPeriod));
        const QDate t = Today();
        // The period covers the current month and the two before it. With Today() at 15.03.2024 it
        // runs from 01.01.2024 to 31.03.2024, and in January it reaches back to November of the
        // year before.
        edFrom = PeriodEdit(tbData, "edFrom", QDate(t.year(), t.month(), 1).addMonths(-2));
        edTo = PeriodEdit(tbData, "edTo", QDate(t.year(), t.month(), 1).addMonths(1).addDays(-1));
        tbPeriod->addWidget(edFrom);
        tbPeriod->addWidget(new QLabel(QStringLiteral(" по "), tbPeriod));
        tbPeriod->addWidget(edTo);
        acRefresh = tbPeriod->addAction(QStringLiteral("Обновить"));
        acRefresh->setObjectName(QStringLiteral("acRefresh"));
        acRefresh->setToolTip(QStringLiteral("Обновить список"));
        // The presets beside the dates; a chosen one reloads at once, the period of the last
        // session comes back.
        FPeriod = poslists::AttachPeriod(tbPeriod, acRefresh, edFrom, edTo, pdMonth, false);
        // The stored period is loaded before OnChange is set. A handler present at this point
        // could run Refresh, which fills a grid that is created only further down.
        FPeriod->LoadState(objectName(), QStringLiteral("period"));
        FPeriod->OnChange = [this](TswTBPeriod *) { Refresh(); };
        acNew = add(QStringLiteral("Ввод платежа..."), QStringLiteral("Занести свободный платёж"), "acNew");
        acCancel = add(QStringLiteral("Отменить"), QStringLiteral("Отменить платёж"), "acCancel");
        acDelete = add(QStringLiteral("Удалить"), QStringLiteral("Удалить платёж"), "acDelete");
        acLink = add(QStringLiteral("Связать..."), QStringLiteral("Связать выбранный платёж с существующим счётом"), "acLink");
        acMove = add(QStringLiteral("Перенести..."), QStringLiteral("Перенести часть суммы на другой балансовый счет..."),
                     "acMove");
        acSetPaymentInDate = add(QStringLiteral("Уст. дату пост. платежа"), QStringLiteral("Установить дату поступления платежа"),
                                 "acSetPaymentInDate");
        acSetPaymentDate = add(QStringLiteral("Уст. дату платежа"),
                               QStringLiteral("Установить дату непосредственного совершения платежа"), "acSetPaymentDate");
        acLinkToAccount = add(QStringLiteral("Связать с балансовым счетом..."),
                              QStringLiteral("Связать выбранный платёж с существующим балансовым счётом"), "acLinkToAccount");
        acGoToAccount = add(QStringLiteral("К счёту"), QStringLiteral("Перейти к балансовому счёту платежа"), "acGoToAccount");
        acGoToFiscalDocs = add(QStringLiteral("Статус фискализации..."), QStringLiteral("Фискальные документы платежа"),
                               "acGoToFiscalDocs");
        acGoToImportPayment = add(QStringLiteral("Перейти к файлу импорта"),
                                  QStringLiteral("Перейти к строке файла импорта, из которой пришёл платёж"),
                                  "acGoToImportPayment");
        tbPeriod->addSeparator();
        acHideCanceled = add(QStringLiteral("Скрыть отмененные"), QStringLiteral("Скрыть отменённые платежи"), "acHideCanceled");
        acHideCanceled->setCheckable(true);
        acOnlyNotZero = add(QStringLiteral("Скрыть зачтённые"),
                            QStringLiteral("Скрыть те платежи, у которых отсутствует незачтённая сумма"), "acOnlyNotZero");
        acOnlyNotZero->setCheckable(true);
        // The two filters move from tbData to the period bar; the actions themselves and their
        // settings are unaffected.
        for (QAction *a : {acHideCanceled, acOnlyNotZero}) {
            tbData->removeAction(a);
            tbPeriod->addAction(a);
        }
        connect(acRefresh, &QAction::triggered, this, &TframeClientPayments::Refresh);
        connect(acNew, &QAction::triggered, this, &TframeClientPayments::acNewExecute);
        connect(acCancel, &QAction::triggered, this, &TframeClientPayments::acCancelExecute);
        connect(acDelete, &QAction::triggered, this, &TframeClientPayments::acDeleteExecute);
        connect(acLink, &QAction::triggered, this, &TframeClientPayments::acLinkExecute);
        connect(acMove, &QAction::triggered, this, &TframeClientPayments::acMoveExecute);
        // The number selects the date to set: 0 is the date the payment came in, 1 the date it was
        // made.
        connect(acSetPaymentInDate, &QAction::triggered, this, [this] { acSetPaymentDateExecute(0); });
        connect(acSetPaymentDate, &QAction::triggered, this, [this] { acSetPaymentDateExecute(1); });
        connect(acLinkToAccount, &QAction::triggered, this, &TframeClientPayments::acLinkToAccountExecute);
        // The jumps to the account, the fiscal documents and the import line check their
        // conditions again on the current payment, since the handlers come from outside and may
        // not be set.
        connect(acGoToAccount, &QAction::triggered, this, [this] {
            if (const auto *p = Current(); p && p->AccountId > 0 && OnGoToAccount)
                OnGoToAccount(p->AccountId);
        });
        connect(acGoToFiscalDocs, &QAction::triggered, this, [this] {
            if (const auto *p = Current(); p && p->HasFiscalDocs && OnGoToFiscalDocs)
                OnGoToFiscalDocs(p->Id);
        });
        // Several selected payments may come from different import lines, so this jump requires
        // exactly one.
        connect(acGoToImportPayment, &QAction::triggered, this, [this] {
            if (const auto *p = Current();
                p && p->PaymentFileLineId > 0 && SelectedIds().size() == 1 && OnGoToPaymentFileLine)
                OnGoToPaymentFileLine(p->PaymentFileLineId);
        });
        // Both filters only choose among the loaded rows, hence Fill without a query.
        connect(acHideCanceled, &QAction::toggled, this, &TframeClientPayments::Fill);
        connect(acOnlyNotZero, &QAction::toggled, this, &TframeClientPayments::Fill);
    } else {
        tbData->addWidget(new QLabel(QStringLiteral(" Платежи, оплатившие выбранный счёт "), tbData));
        acGoToPayment = add(QStringLiteral("Перейти к платежу"), QStringLiteral("Перейти к платежу"), "acGoToPayment");
        acUnlink = add(QStringLiteral("Разорвать связь"), QStringLiteral("Разорвать связь платежа со счётом"), "acUnlink");
        connect(acGoToPayment, &QAction::triggered, this, [this] {
            if (const auto *p = Current(); p && OnGoToPayment)
                OnGoToPayment(p->Id);
        });
        connect(acUnlink, &QAction::triggered, this, &TframeClientPayments::acUnlinkExecute);
    }

    grid = Grid(this,
                {QStringLiteral("~"), QStringLiteral("Дата"), QStringLiteral("Бал. счёт"), QStringLiteral("Тип"),
                 QStringLiteral("Основание"), QStringLiteral("Сумма"), QStringLiteral("НДС"), QStringLiteral("Сумма с НДС"),
                 QStringLiteral("Незачтено"), QStringLiteral("Валюта"), QStringLiteral("Сумма связи"),
                 QStringLiteral("Отмена")},
                AMode == pmDefault);
    // Only the panel shows payments in relation to one bill, so only there is the sum of the link
    // visible.
    grid->setColumnHidden(colLinkSum, AMode != pmLinked);
    grid->setColumnWidth(colName, 200);
    AttachPopup(grid, {acNew, acCancel, acDelete, acLink, acMove, acSetPaymentInDate, acSetPaymentDate, acLinkToAccount,
                       acGoToAccount, acGoToFiscalDocs, acGoToImportPayment, acGoToPayment, acUnlink, acRefresh});
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        UpdateBillsPanel();
    });
    // A double click has an effect only in the panel, where it leads to the payment in its own
    // list.
    if (AMode == pmLinked)
        connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { acGoToPayment->trigger(); });

    if (AMode == pmDefault) {
        auto *split = new QSplitter(Qt::Vertical, this);
        split->addWidget(grid);
        // A bills frame in bmLinked mode creates no payments panel, which ends the mutual nesting
        // of the two classes.
        frameBills = new TframeClientBills(split, FDB, TframeClientBills::bmLinked);
        split->addWidget(frameBills);
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 1);
        v->addWidget(split, 1);
        // A link broken in the panel frees part of the payment, so the selected payments are read
        // again before the change is reported further.
        frameBills->OnChanged = [this] {
            RefreshCurrent();
            if (OnChanged)
                OnChanged();
        };
    } else {
        v->addWidget(grid, 1);
    }

    // These members separate the actions from the windows they open. They capture this frame and
    // are called only by its own handlers, so they don't outlive it.
    AskCancel = [this](QString &R, bool &D) { return ShowCancelDoc(this, R, D); };
    ShowNewPayment = [this](qint64 C) { return ::ShowNewPaymentDoc(this, C, FDB); };
    ShowLink = [this](qint64 B, qint64 P) { return ShowLinkDialog(this, FDB, B, P); };
    // Only the chooser of the link dialog is used; the dialog itself is not shown at this point.
    ChooseBill = [this](const QList<TPaymentLinks::TBill> &L) -> qint64 {
        TfrmLinkBillPay f(this, FDB);
        return f.ChooseBill(L);
    };
    // The dialog lives on the stack for the length of the call. Cancelling it gives false, and
    // acMoveExecute then leaves the list alone.
    ShowMove = [this](const TPaymentLinks::TPayment &P) {
        TfrmMovePayment f(P, this, FDB);
        return f.exec() == QDialog::Accepted;
    };
    AskDate = [this](int AKind, QDateTime &ADate) { return AskPaymentDate(this, AKind, ADate); };
    ChooseAccount = [this](const QList<TPaymentLinks::TAccount> &AList) { return ChooseLinkAccount(this, AList); };
    // Gives the actions their first state, before a client or bill has been set.
    UpdateActions();
}

// Reloads only when the client really changes; after an operation on the same client the handlers
// call Refresh or RefreshCurrent themselves.
void TframeClientPayments::UpdateClient(qint64 AClientId)
{
    if (AClientId == FClientId)
        return;
    FClientId = AClientId;
    Refresh();
}

// Used in linked mode; 0 empties the list. Because an unchanged id is ignored, a caller that needs
// a reload for the same bill passes 0 first, as TframeClientBills::Changed does.
void TframeClientPayments::SetBillID(qint64 ABillId)
{
    if (ABillId == FBillId)
        return;
    FBillId = ABillId;
    Refresh();
}

// Stores the period for the next session under the same name and key that the constructor loads.
// The panel has no period and stores nothing. The date edits still exist here, since child widgets
// are deleted only later, by the base class destructor.
TframeClientPayments::~TframeClientPayments()
{
    if (FPeriod)
        FPeriod->SaveState(objectName(), QStringLiteral("period"));
}

// Sets both dates first and then loads once. The panel has no date edits and just reloads.
void TframeClientPayments::SetPeriod(const QDate &AFrom, const QDate &ATo)
{
    if (edFrom)
        edFrom->setDate(AFrom);
    if (edTo)
        edTo->setDate(ATo);
    Refresh();
}

// Loads by client and period in the tab, by bill in the panel. With no client or bill, or after an
// error, the list is left empty, so payments of the previous one don't remain on screen.
void TframeClientPayments::Refresh()
{
    FRows.clear();
    try {
        if (FMode == pmDefault && FClientId > 0)
            FRows = TPaymentLinks::Payments(FDB, FClientId, edFrom->date(), edTo->date());
        else if (FMode == pmLinked && FBillId > 0)
            FRows = TPaymentLinks::PaymentsOfBill(FDB, FBillId);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
    }
    Fill();
}

// Decides whether a loaded payment gets a row. The two filters work together: a payment must pass
// both when both are on, while the one being located passes regardless.
bool TframeClientPayments::Accepted(const TPaymentLinks::TPayment &P) const
{
    if (P.Id == FLocatingId)
        return true;
    if (acHideCanceled && acHideCanceled->isChecked() && P.Cancelled())
        return false;
    // Rest is text, so a negative remainder is recognised by its leading minus: "-150.00" counts
    // as having nothing left to use and is hidden. UpdateActions uses the same test for restLeft;
    // keep the two alike.
    if (acOnlyNotZero && acOnlyNotZero->isChecked() && !(PaymentTypedSum(P.Rest).size() && !P.Rest.startsWith(u'-')))
        return false;
    return true;
}

// Shows the loaded rows again after a load, a filter change or a search. The calls that follow
// keep actions and panel right when the refill leaves nothing selected.
void TframeClientPayments::Fill()
{
    RefillGrid(grid, FRows, FMode == pmLinked, [this](const TPaymentLinks::TPayment &R) { return Accepted(R); },
               [this](int ARow, const TPaymentLinks::TPayment &R) { FillRow(ARow, R); });
    UpdateActions();
    UpdateBillsPanel();
}

// Writes a whole row and can overwrite one already shown, since setItem deletes the previous item.
void TframeClientPayments::FillRow(int ARow, const TPaymentLinks::TPayment &P)
{
    auto *st = new QTableWidgetItem(StateIcon(this, P.State), QString());
    // SelectedIds reads the id back from this cell without a null check, so a row must not be left
    // without its state item.
    st->setData(Qt::UserRole, P.Id);
    if (P.Cancelled())
        st->setToolTip(QStringLiteral("Платёж отменён %1 [%2]: %3")
                           .arg(P.CancelDt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), P.CancelUser, P.CancelDoc));
    grid->setItem(ARow, colState, st);
    grid->setItem(ARow, colDate, new QTableWidgetItem(P.PaymentDt.toString(QStringLiteral("dd.MM.yyyy"))));
    // An account the user may not see is still named by its number.
    grid->setItem(ARow, colAccount, new QTableWidgetItem(P.AccountId > 0 && P.AccountName.isEmpty()
                                                          ? QStringLiteral("#%1").arg(P.AccountId)
                                                          : P.AccountName));
    grid->setItem(ARow, colType, new QTableWidgetItem(P.PaymentTypeName));
    grid->setItem(ARow, colName, new QTableWidgetItem(P.Name));
    grid->setItem(ARow, colSum, Money(P.Sum));
    grid->setItem(ARow, colNds, Money(P.Nds));
    grid->setItem(ARow, colTotal, Money(P.Total));
    grid->setItem(ARow, colRest, Money(P.Rest));
    grid->setItem(ARow, colCurrency, new QTableWidgetItem(P.Currency));
    grid->setItem(ARow, colLinkSum, Money(P.LinkSum));
    // The document of the cancellation appears only for a cancelled payment; the tooltip of the
    // state cell adds the time and the user.
    grid->setItem(ARow, colCancel, new QTableWidgetItem(P.Cancelled() ? P.CancelDoc : QString()));
    if (P.Cancelled())
        GreyRow(grid, ARow, colCount);
}

int TframeClientPayments::RowOf(qint64 AId) const
{
    return RowOfId(grid, AId);
}

qint64 TframeClientPayments::CurrentPaymentId() const
{
    return CurrentRowId(grid);
}

// Null when there is no current payment. The pointer leads into FRows, so handlers that open a
// dialog or reload the list copy what they need first.
const TPaymentLinks::TPayment *TframeClientPayments::Current() const
{
    return FindRow(FRows, CurrentPaymentId());
}

// Collects the ids from top to bottom in grid order. A row counts only when it is selected as a
// whole, which is what isRowSelected tests; the empty index stands for the top level of the table.
QList<qint64> TframeClientPayments::SelectedIds() const
{
    QList<qint64> ids;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->selectionModel()->isRowSelected(r, {}))
            ids << grid->item(r, colState)->data(Qt::UserRole).toLongLong();
    return ids;
}

QString TframeClientPayments::Cell(qint64 APaymentDocId, int AColumn) const
{
    return CellText(grid, RowOf(APaymentDocId), AColumn);
}

void TframeClientPayments::FocusList()
{
    grid->setFocus();
}

// Has an effect only in the tab, which owns a bills panel. The panel looks at ShowBillPreview in
// its UpdateActions, so its view action follows at the next update there.
void TframeClientPayments::SetLinkedBillJumps(std::function<void(qint64 BillId)> AGoToBill,
                                              std::function<void(QWidget *Owner, qint64 BillId)> APreview)
{
    if (!frameBills)
        return;
    frameBills->OnGoToBill = std::move(AGoToBill);
    frameBills->ShowBillPreview = std::move(APreview);
}

// Finds the payment in the grid, or reads it by id and adds it to the loaded rows for the time
// until the next Refresh.
bool TframeClientPayments::GoToPayment(qint64 APaymentDocId)
{
    int r = RowOf(APaymentDocId);
    if (r < 0) {
        TPaymentLinks::TPayment p;
        // Only a payment of this client is shown here, whatever the period or the filters say.
        if (!TPaymentLinks::Payment(FDB, APaymentDocId, p) || p.ClientId != FClientId) {
            // Clearing both the selection and the current item leaves no payment chosen after a
            // failed jump, so the next action can't hit one the user did not ask for. GoToBill, in
            // contrast, keeps its cursor.
            grid->clearSelection();
            grid->setCurrentItem(nullptr);
            QApplication::beep();
            return false;
        }
        KeepRow(FRows, p);
        // Lets this one payment through the filters during Fill; -1 afterwards switches the
        // exception off again.
        FLocatingId = p.Id;
        Fill();
        FLocatingId = -1;
        // The rebuilt grid may have other row numbers, so the old one can't be used.
        r = RowOf(APaymentDocId);
    }
    grid->selectRow(r);
    grid->scrollToItem(grid->item(r, colState));
    return true;
}

// Reads the selected payments again one by one and redraws their rows where they are. The ids are
// collected before the loop, so changes to FRows don't disturb it. Filters wait for the next Fill:
// a payment just used up stays in view until then.
void TframeClientPayments::RefreshCurrent()
{
    for (qint64 id : SelectedIds()) {
        TPaymentLinks::TPayment p;
        const bool found = TPaymentLinks::Payment(FDB, id, p);
        ReplaceRow(FRows, id, found, p);
        const int r = RowOf(id);
        if (r >= 0 && found)
            FillRow(r, p);
    }
    UpdateActions();
    UpdateBillsPanel();
}

// Runs after a change of selection, data or filter. Actions on several payments look at the whole
// selection, the others at the current payment, mostly with the extra condition that it is the
// only one selected.
void TframeClientPayments::UpdateActions()
{
    const auto *p = Current();
    const QList<qint64> sel = SelectedIds();
    if (FMode == pmDefault) {
        acNew->setEnabled(FClientId > 0);
        // A mixed selection sets both flags. With two valid payments and one cancelled, cancelling
        // and deleting are both enabled, and acDeleteExecute then picks out the cancelled one.
        bool anyOpen = false, anyCancelled = false;
        for (qint64 id : sel)
            for (const auto &q : FRows)
                if (q.Id == id)
                    (q.Cancelled() ? anyCancelled : anyOpen) = true;
        acCancel->setEnabled(anyOpen);
        acDelete->setEnabled(anyCancelled);
        // Linking and moving both use up the unassigned remainder, so they need a payment in force
        // whose remainder is not negative.
        const bool restLeft = p && !p->Cancelled() && PaymentTypedSum(p->Rest).size() && !p->Rest.startsWith(u'-');
        acLink->setEnabled(sel.size() == 1 && restLeft && MayLinkBills());
        acMove->setEnabled(sel.size() == 1 && restLeft);
        // One open payment in the selection is enough; the current one is needed because the
        // handler takes its date as the starting value.
        acSetPaymentDate->setEnabled(p && anyOpen);
        acSetPaymentInDate->setEnabled(p && anyOpen);
        // Only a payment that has no account yet can be given one here, and it must carry a
        // payment type.
        acLinkToAccount->setEnabled(sel.size() == 1 && p && !p->Cancelled() && p->AccountId <= 0 && !p->PaymentType.isEmpty());
        acGoToAccount->setEnabled(p && p->AccountId > 0);
        // An action whose handler has not been set is hidden and not merely disabled. The handlers
        // are looked at on each update, so one set later makes its action appear at the next
        // update.
        acGoToFiscalDocs->setVisible(bool(OnGoToFiscalDocs));
        acGoToFiscalDocs->setEnabled(p && p->HasFiscalDocs && OnGoToFiscalDocs);
        acGoToImportPayment->setVisible(bool(OnGoToPaymentFileLine));
        acGoToImportPayment->setEnabled(p && sel.size() == 1 && p->PaymentFileLineId > 0 && OnGoToPaymentFileLine);
    } else {
        acGoToPayment->setEnabled(p != nullptr);
        acUnlink->setEnabled(p != nullptr && FBillId > 0 && MayLinkBills());
    }
}

// The panel describes a single payment. With none or several selected it gets 0 and goes empty, so
// it doesn't show the bills of just one of them.
void TframeClientPayments::UpdateBillsPanel()
{
    if (!frameBills)
        return;
    const QList<qint64> sel = SelectedIds();
    frameBills->SetPaymentDocID(sel.size() == 1 ? sel.first() : 0);
}

void TframeClientPayments::acNewExecute()
{
    if (FClientId <= 0)
        return;
    const qint64 id = ShowNewPayment(FClientId);
    if (id <= 0)
        return;
    // GoToPayment also finds the new payment when its date lies outside the period or a filter
    // would hide it.
    Refresh();
    GoToPayment(id);
    if (OnChanged)
        OnChanged();
}

// Cancels the whole selection in one call, and with the box ticked in the dialog deletes the
// payments as well. Leaving the dialog without confirming changes nothing.
void TframeClientPayments::acCancelExecute()
{
    const QList<qint64> sel = SelectedIds();
    if (sel.isEmpty())
        return;
    QString reason;
    bool del = false;
    if (!AskCancel(reason, del))
        return;
    int done = 0;
    try {
        done = TPaymentLinks::CancelPayments(FDB, sel, reason, del);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
        // The list is loaded again after an error too, so that it shows what the database now
        // holds.
        Refresh();
        return;
    }
    const QString verb = del ? QStringLiteral("Удалено") : QStringLiteral("Отменено");
    // The number done comes from the call and may be lower than the number selected. For three
    // selected payments the text is "Отменено 3 строк." when all went through and "Отменено 2 из 3
    // строк." when only two did.
    InformationDlg(this,
                   done == sel.size() ? QStringLiteral("%1 %2 %3.").arg(verb).arg(done).arg(QStringLiteral("строк"))
                                      : QStringLiteral("%1 %2 из %3 %4.").arg(verb).arg(done).arg(sel.size()).arg(QStringLiteral("строк")),
                   {bvx_mbOK});
    Refresh();
    if (OnChanged)
        OnChanged();
}

void TframeClientPayments::acDeleteExecute()
{
    // Only the cancelled ones of the selection: a payment still in force is never deleted.
    QList<qint64> ids;
    // The full selection is kept beside the reduced list because the message compares the two.
    const QList<qint64> sel = SelectedIds();
    for (qint64 id : sel)
        for (const auto &q : FRows)
            if (q.Id == id && q.Cancelled())
                ids << id;
    if (ids.isEmpty())
        return;
    if (!ConfirmDeleteName(this, QStringLiteral("отмененные записи")))
        return;
    try {
        TPaymentLinks::DeletePayments(FDB, ids);
        // Reached only if the deletion raised no exception. The number is that of the ids sent:
        // with five payments selected, two of them cancelled, it reads "Удалено 2 из 5 строк."
        InformationDlg(this,
                       ids.size() == sel.size() ? QStringLiteral("Удалено %1 %2.").arg(ids.size()).arg(QStringLiteral("строк"))
                                                : QStringLiteral("Удалено %1 из %2 %3.")
                                                      .arg(ids.size())
                                                      .arg(sel.size())
                                                      .arg(QStringLiteral("строк")),
                       {bvx_mbOK});
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
    }
    // Runs after success and after failure alike, so rows that are gone don't remain in the list.
    Refresh();
    if (OnChanged)
        OnChanged();
}

void TframeClientPayments::acLinkExecute()
{
    const auto *p = Current();
    if (!p)
        return;
    // The id is copied because the chooser and the link dialog run before it is used for the last
    // time.
    const qint64 payId = p->Id;
    const QList<TPaymentLinks::TBill> fit = TPaymentLinks::BillsToLink(FDB, payId);
    if (fit.isEmpty()) {
        InformationDlg(this, QStringLiteral("Для выбранного платежа нет подходящих счетов"), {bvx_mbOK});
        return;
    }
    // With one fitting bill the choice is skipped. An id of 0 from the chooser or a cancelled link
    // dialog ends the action without touching the list.
    const qint64 bill = fit.size() == 1 ? fit.first().Id : ChooseBill(fit);
    if (bill <= 0 || !ShowLink(bill, payId))
        return;
    RefreshCurrent();
    if (OnChanged)
        OnChanged();
}

// The dialog does the transfer itself and reports success; this method handles the errors that
// escape it and the list afterwards.
void TframeClientPayments::acMoveExecute()
{
    const auto *p = Current();
    if (!p)
        return;
    // A full copy, since the dialog needs the whole payment and an element of FRows might not
    // outlive the events processed while it is open.
    const TPaymentLinks::TPayment copy = *p;
    try {
        if (!ShowMove(copy))
            return;
    } catch (const std::exception &E) {
        // An exception may have left a transaction open. It is rolled back before the message
        // appears, so it isn't held while the user reads, and later work on this connection
        // doesn't become part of it.
        if (FDB->InTransaction())
            FDB->Rollback();
        ErrorDlg(this, QStringLiteral("Ошибка при переносе части платежа на другой балансовый счет: %1").arg(PaymentErrorText(E)),
                 {bvx_mbOK});
        Refresh();
        return;
    }
    Refresh();
    // Returns the cursor to the payment the money was taken from.
    GoToPayment(copy.Id);
    if (OnChanged)
        OnChanged();
}

// Sets one of the two dates for all selected payments in one call. AKind is 0 for the date of
// receipt and 1 for the date of the payment.
void TframeClientPayments::acSetPaymentDateExecute(int AKind)
{
    const QList<qint64> sel = SelectedIds();
    const auto *p = Current();
    if (sel.isEmpty() || !p)
        return;
    // A single payment proposes its own date. Several may have different ones, so they start from
    // an invalid value, which the next step replaces by the work date, as it does for a single
    // payment whose date is not set.
    QDateTime date = sel.size() == 1 ? (AKind == 0 ? p->PaymentInDt : p->PaymentDt) : QDateTime();
    if (!date.isValid())
        date = DateTimeToQDateTime(WorkDate());
    if (!AskDate(AKind, date))
        return;
    // The date of receipt may come back empty and is passed on like that, but a payment must keep
    // a date of its own, so an empty one ends the action for kind 1.
    if (AKind == 1 && !date.isValid())
        return;
    try {
        TPaymentLinks::SetPaymentDates(FDB, sel, AKind, date);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
    }
    // Also runs after an error, so the rows show the dates that are really stored.
    RefreshCurrent();
    if (OnChanged)
        OnChanged();
}

// Gives a payment without an account one of the accounts that fit it. Unlike linking with a bill,
// the user is asked even when only one account fits.
void TframeClientPayments::acLinkToAccountExecute()
{
    const auto *p = Current();
    if (!p || SelectedIds().size() != 1)
        return;
    // From here on only the copied id is used, as the current row may change while the account is
    // being chosen.
    const qint64 payId = p->Id;
    QList<TPaymentLinks::TAccount> fit;
    try {
        fit = TPaymentLinks::AccountsToLink(FDB, payId);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
        return;
    }
    if (fit.isEmpty()) {
        InformationDlg(this, QStringLiteral("Для выбранного платежа нет подходящих балансовых счетов"), {bvx_mbOK});
        return;
    }
    const qint64 account = ChooseAccount(fit);
    if (account <= 0)
        return;
    try {
        TPaymentLinks::LinkToAccount(FDB, payId, account);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
        return;
    }
    RefreshCurrent();
    if (OnChanged)
        OnChanged();
}

// Works in the panel, where the bill is the fixed side, FBillId, and the payment the selected one.
// The user is asked only if both are known.
void TframeClientPayments::acUnlinkExecute()
{
    const auto *p = Current();
    if (!p || FBillId <= 0 || !ConfirmUnlink(this))
        return;
    try {
        TPaymentLinks::Unlink(FDB, FBillId, p->Id);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
        return;
    }
    // The payment leaves the list of this bill, so all rows are loaded again. The documents tab
    // learns of it through OnChanged and updates the bill's paid sum and remainder.
    Refresh();
    if (OnChanged)
        OnChanged();
}

