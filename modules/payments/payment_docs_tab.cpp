// The payment-documents tab and its linked panel (see payment_tabs.h).
#include "payments/payment_tabs.h"

#include "payments/payment_dialogs.h"
#include "payments/payment_tabs_shared.h"
#include "payments/reg_payment.h"

#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/features.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/input_string.h"
#include "ui/message_dialog.h"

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

// ================================================================ payment documents

TframeClientBills::TframeClientBills(QWidget *Parent, TbuDBConnection *ADB, TMode AMode)
    : QWidget(Parent), FDB(ADB ? ADB : CurrentDBConnection()), FMode(AMode)
{
    // One class serves as the documents tab (bmDefault) and as the panel under the payments list
    // (bmLinked). The mode is fixed here and decides which toolbars, date edits and panels exist,
    // so code shared by both modes tests pointers such as edFrom, acOnlyNotZero and framePayments
    // before using them.
    setObjectName(AMode == bmDefault ? QStringLiteral("frameClientBills") : QStringLiteral("frameLinkedBills"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tbData = new QToolBar(this);
    tbData->setObjectName(AMode == bmDefault ? QStringLiteral("tbData") : QStringLiteral("tbLinked"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    v->addWidget(tbData);
    const auto add = [this](const QString &ACaption, const QString &AHint, const char *AName) {
        return AddAction(tbData, ACaption, AHint, AName);
    };
    acView = add(QStringLiteral("Просмотреть"), QStringLiteral("Просмотреть платёжный документ"), "acView");
    connect(acView, &QAction::triggered, this, &TframeClientBills::acViewExecute);
    if (AMode == bmDefault) {
        tbPeriod = new QToolBar(this);
        tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
        tbPeriod->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Index 0 puts the period bar above tbData, which is already in the layout.
        v->insertWidget(0, tbPeriod);
        auto *lblPeriod = new QLabel(QStringLiteral(" Даты счетов: с "), tbPeriod);
        lblPeriod->setObjectName(QStringLiteral("lblPeriod"));
        lblPeriod->setToolTip(QStringLiteral("Даты счетов"));
        tbPeriod->addWidget(lblPeriod);
        const QDate t = Today();
        // The period starts on 1 January of the previous year and ends on the last day of the
        // current month. With Today() at 15.03.2024 that is 01.01.2023 to 31.03.2024.
        edFrom = PeriodEdit(tbData, "edFrom", QDate(t.year(), 1, 1).addYears(-1));
        // Going to the first of the next month and one day back needs no month lengths and
        // survives the turn of the year: 01.12.2024 becomes 01.01.2025, then 31.12.2024.
        edTo = PeriodEdit(tbData, "edTo", QDate(t.year(), t.month(), 1).addMonths(1).addDays(-1));
        tbPeriod->addWidget(edFrom);
        tbPeriod->addWidget(new QLabel(QStringLiteral(" по "), tbPeriod));
        tbPeriod->addWidget(edTo);
        acRefresh = tbPeriod->addAction(QStringLiteral("Обновить"));
        acRefresh->setObjectName(QStringLiteral("acRefresh"));
        acRefresh->setToolTip(QStringLiteral("Обновить список"));
        acPay = add(QStringLiteral("Оплатить..."), QStringLiteral("Ввод платежа по выбранному счёту"), "acPay");
        acLink = add(QStringLiteral("Связать..."), QStringLiteral("Связать выбранный счёт с существующим платежом"), "acLink");
        acStorno = add(QStringLiteral("Сторнировать..."), QStringLiteral("Сторнировать выбранный счет (счет-фактуры текущего документа)"),
                       "acStorno");
        acUnStorno = add(QStringLiteral("Отменить сторнирование..."),
                         QStringLiteral("Отмена сторнирования выбранного счета (счет-фактур текущего документа)"), "acUnStorno");
        tbPeriod->addSeparator();
        acOnlyNotZero = add(QStringLiteral("Скрыть оплаченные "), QStringLiteral("Скрыть те счета, которые оплачены полностью"),
                            "acOnlyNotZero");
        acOnlyNotZero->setCheckable(true);
        acLinks = add(QStringLiteral("Связи"), QStringLiteral("Отобразить/скрыть связи"), "vtiLinks");
        acLinks->setCheckable(true);
        acLinks->setChecked(true);
        // Both toggles were created on tbData by the helper but belong beside the dates.
        // removeAction only takes an action off the toolbar and does not delete it, so it can be
        // added to the other one.
        for (QAction *a : {acOnlyNotZero, acLinks}) {
            tbData->removeAction(a);
            tbPeriod->addAction(a);
        }
        connect(acRefresh, &QAction::triggered, this, &TframeClientBills::Refresh);
        connect(acPay, &QAction::triggered, this, &TframeClientBills::acPayExecute);
        connect(acLink, &QAction::triggered, this, &TframeClientBills::acLinkExecute);
        connect(acStorno, &QAction::triggered, this, &TframeClientBills::acStornoExecute);
        connect(acUnStorno, &QAction::triggered, this, &TframeClientBills::acUnStornoExecute);
        // The filter works on rows already loaded, so switching it calls Fill and not Refresh, and
        // the bills are not queried again.
        connect(acOnlyNotZero, &QAction::toggled, this, &TframeClientBills::Fill);
    } else {
        tbData->addWidget(new QLabel(QStringLiteral(" Счета, оплаченные выбранным платежом "), tbData));
        acGoToBill = add(QStringLiteral("Перейти к счёту"), QStringLiteral("Перейти к платёжному документу"), "acGoToBill");
        acUnlink = add(QStringLiteral("Разорвать связь"), QStringLiteral("Разорвать связь счёта с платежом"), "acUnlink");
        // The panel cannot move the cursor of another tab itself; it hands the bill id to whoever
        // set OnGoToBill, and without a handler the action does nothing.
        connect(acGoToBill, &QAction::triggered, this, [this] {
            if (const auto *b = Current(); b && OnGoToBill)
                OnGoToBill(b->Id);
        });
        connect(acUnlink, &QAction::triggered, this, &TframeClientBills::acUnlinkExecute);
    }
    grid = Grid(this,
                {QStringLiteral("~"), QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Вид"),
                 QStringLiteral("Основание"), QStringLiteral("Период"), QStringLiteral("Сумма с НДС"),
                 QStringLiteral("Оплачено"), QStringLiteral("Не оплачено"), QStringLiteral("Валюта"),
                 QStringLiteral("Бал. счёт"), QStringLiteral("Сумма связи")},
                false);
    // The sum of a link has a meaning only for one bill and one payment together, so the tab hides
    // the column, though FillRow fills it in both modes.
    grid->setColumnHidden(colLinkSum, AMode != bmLinked);
    grid->setColumnWidth(colBase, 220);
    // One list serves both modes, so it also names actions that this mode has not created.
    AttachPopup(grid, {acView, acPay, acLink, acGoToBill, acUnlink, acStorno, acUnStorno, acRefresh});
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        UpdatePaymentsPanel();
    });
    // Enter or a double click: the linked panel goes to the document, the tab shows it.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { (FMode == bmLinked ? acGoToBill : acView)->trigger(); });
    if (AMode == bmDefault) {
        auto *split = new QSplitter(Qt::Vertical, this);
        split->addWidget(grid);
        // The tab and the payments frame contain each other's class. The nesting ends here because
        // a frame in pmLinked mode builds no bills panel of its own.
        framePayments = new TframeClientPayments(split, FDB, TframeClientPayments::pmLinked);
        split->addWidget(framePayments);
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 1);
        v->addWidget(split, 1);
        // Breaking a link in the panel changes what is paid on the current bill, so its row is
        // read again before the owner of the tab is told.
        framePayments->OnChanged = [this] {
            RefreshCurrent();
            if (OnChanged)
                OnChanged();
        };
        connect(acLinks, &QAction::toggled, framePayments, &QWidget::setVisible);
    } else {
        v->addWidget(grid, 1);
    }

    // The dialogs are reached through replaceable members, so the action handlers below hold only
    // the order of the steps and don't depend on a particular window.
    ShowPay = [this](qint64 B) { return ShowRegBillPayment(this, B, FDB); };
    ShowLink = [this](qint64 B, qint64 P) { return ShowLinkDialog(this, FDB, B, P); };
    ChoosePayment = [this](const QList<TPaymentLinks::TPayment> &L) -> qint64 {
        // The link dialog is built but not executed here; only its chooser is borrowed, which
        // returns the chosen id or 0 for none.
        TfrmLinkBillPay f(this, FDB);
        return f.ChoosePayment(L);
    };
    AskStornoDate = DefaultStornoDate;
    // Whether payment is modal or floating is read here and not at each payment. Without a
    // configuration FFloating keeps the value it already has.
    if (TGlobalConfig *config = GlobalConfig())
        FFloating = config->ReadBoolean(QStringLiteral("setup"), QStringLiteral("floating_reg_bill_payment"), true);
    UpdateActions();
}

// The floating window calls back into this frame through OnRegPayment, so it is deleted while the
// frame's members still exist. The pointer is empty if the window was never opened or has already
// deleted itself on closing.
TframeClientBills::~TframeClientBills()
{
    if (FfrmRegBillPayment)
        delete FfrmRegBillPayment.data();
}

// The same client again causes no reload, so repeated calls cost nothing; call Refresh when fresh
// data for the same client is needed.
void TframeClientBills::UpdateClient(qint64 AClientId)
{
    if (AClientId == FClientId)
        return;
    FClientId = AClientId;
    Refresh();
}

// Used in linked mode. An id of 0 means no payment and leaves the list empty, since Refresh loads
// nothing for it.
void TframeClientBills::SetPaymentDocID(qint64 APaymentDocId)
{
    if (APaymentDocId == FPaymentDocId)
        return;
    FPaymentDocId = APaymentDocId;
    Refresh();
}

// In linked mode there are no date edits, and the call comes down to a reload.
void TframeClientBills::SetPeriod(const QDate &AFrom, const QDate &ATo)
{
    if (edFrom)
        edFrom->setDate(AFrom);
    if (edTo)
        edTo->setDate(ATo);
    Refresh();
}

// The rows are dropped before loading, so a failed query leaves an empty list and not the
// documents of the previous client. The error is shown and not passed on, and Fill runs in either
// case to bring grid, actions and panel in line with FRows.
void TframeClientBills::Refresh()
{
    FRows.clear();
    try {
        if (FMode == bmDefault && FClientId > 0)
            FRows = TPaymentLinks::Bills(FDB, FClientId, edFrom->date(), edTo->date());
        else if (FMode == bmLinked && FPaymentDocId > 0)
            FRows = TPaymentLinks::BillsOfPayment(FDB, FPaymentDocId);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
    }
    Fill();
}

bool TframeClientBills::Accepted(const TPaymentLinks::TBill &B) const
{
    // The document GoToBill is looking for passes the filter, or the cursor could not be put on a
    // fully paid one.
    if (B.Id == FLocatingId)
        return true;
    // State 1 is a document with nothing left to pay. The linked panel has no such toggle, so the
    // test accepts its rows.
    return !(acOnlyNotZero && acOnlyNotZero->isChecked() && B.State == 1);
}

// Rebuilds the grid from FRows without a query. Actions and panel are updated explicitly, so they
// are right even when refilling raises no selection signal.
void TframeClientBills::Fill()
{
    RefillGrid(grid, FRows, FMode == bmLinked, [this](const TPaymentLinks::TBill &R) { return Accepted(R); },
               [this](int ARow, const TPaymentLinks::TBill &R) { FillRow(ARow, R); });
    UpdateActions();
    UpdatePaymentsPanel();
}

// Can be called again for a row already filled, as RefreshCurrent does: QTableWidget::setItem
// deletes the item it replaces.
void TframeClientBills::FillRow(int ARow, const TPaymentLinks::TBill &B)
{
    auto *st = new QTableWidgetItem(StateIcon(this, B.State), QString());
    // The id kept in the state cell ties the row to its bill, so nothing has to rely on the row
    // number matching the position in FRows.
    st->setData(Qt::UserRole, B.Id);
    if (B.Storned())
        st->setToolTip(QStringLiteral("Сторнирован"));
    grid->setItem(ARow, colState, st);
    grid->setItem(ARow, colNumber, new QTableWidgetItem(B.Number));
    grid->setItem(ARow, colDate, new QTableWidgetItem(B.BillDate.toString(QStringLiteral("dd.MM.yyyy"))));
    grid->setItem(ARow, colDocType, new QTableWidgetItem(B.DocType));
    grid->setItem(ARow, colBase, new QTableWidgetItem(B.Base));
    grid->setItem(ARow, colPeriod, new QTableWidgetItem(B.BeginDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ")
                                                     + B.EndDate.toString(QStringLiteral("dd.MM.yyyy"))));
    grid->setItem(ARow, colTotal, Money(B.Total));
    grid->setItem(ARow, colPayed, Money(B.Payed));
    grid->setItem(ARow, colRest, Money(B.Rest));
    grid->setItem(ARow, colCurrency, new QTableWidgetItem(B.Currency));
    grid->setItem(ARow, colAccount, new QTableWidgetItem(B.AccountName));
    grid->setItem(ARow, colLinkSum, Money(B.LinkSum));
    // Storno-cancelled documents and storno documents in grey.
    if (B.Storned() || B.StornoBillId > 0)
        GreyRow(grid, ARow, colCount);
}

int TframeClientBills::RowOf(qint64 AId) const
{
    return RowOfId(grid, AId);
}

qint64 TframeClientBills::CurrentBillId() const
{
    return CurrentRowId(grid);
}

// The result points into FRows and is null without a current bill. Reloading or replacing rows can
// invalidate it, so take a copy of the id before anything that may do so.
const TPaymentLinks::TBill *TframeClientBills::Current() const
{
    return FindRow(FRows, CurrentBillId());
}

QString TframeClientBills::Cell(qint64 ABillId, int AColumn) const
{
    return CellText(grid, RowOf(ABillId), AColumn);
}

void TframeClientBills::FocusList()
{
    grid->setFocus();
}

void TframeClientBills::SetLinkedPaymentJump(std::function<void(qint64 PaymentDocId)> AGoToPayment)
{
    if (framePayments)
        framePayments->OnGoToPayment = std::move(AGoToPayment);
}

// Puts the cursor on a bill even when the period or the filter leaves it out. A bill without a row
// is read by id, added to FRows and shown by a new Fill. One that doesn't exist or belongs to
// another client gives a beep and false, and the cursor stays where it was.
bool TframeClientBills::GoToBill(qint64 ABillId)
{
    int r = RowOf(ABillId);
    if (r < 0) {
        TPaymentLinks::TBill b;
        if (!TPaymentLinks::Bill(FDB, ABillId, b) || b.ClientId != FClientId) {
            QApplication::beep();
            return false;
        }
        KeepRow(FRows, b);
        // Set only for the duration of this Fill. Back at -1 the filter applies in full again, so
        // the next Fill may hide the bill.
        FLocatingId = b.Id;
        Fill();
        FLocatingId = -1;
        // Fill has rebuilt the grid, so the row number must be looked up anew.
        r = RowOf(ABillId);
    }
    grid->selectRow(r);
    grid->scrollToItem(grid->item(r, colState));
    return true;
}

// Reads only the current bill again and redraws its row in place. The filter is not applied here,
// so a bill that has just been paid in full stays visible until the next Fill.
void TframeClientBills::RefreshCurrent()
{
    const qint64 id = CurrentBillId();
    if (id <= 0)
        return;
    TPaymentLinks::TBill b;
    const bool found = TPaymentLinks::Bill(FDB, id, b);
    ReplaceRow(FRows, id, found, b);
    const int r = RowOf(id);
    if (r >= 0 && found)
        FillRow(r, b);
    UpdateActions();
    UpdatePaymentsPanel();
}

void TframeClientBills::UpdateActions()
{
    const auto *b = Current();
    // Viewing needs a handler from outside as well as a current row.
    acView->setEnabled(b != nullptr && ShowBillPreview != nullptr);
    if (FMode == bmDefault) {
        // A document with nothing left to pay, a storno document or a storno-cancelled one takes no payment.
        const bool payable = b && b->StornoBillId == 0 && !b->Storned() && b->State != 1;
        acPay->setEnabled(payable && MayPayBills());
        acLink->setEnabled(payable && MayLinkBills());
        // Storno goes with its switch and the right to make one, read anew as either may change.
        const bool storno = TbvxFeatures::IsFeatureEnabled(QStringLiteral("STORNO"));
        // The permission is asked for only when the switch is on, because && stops at the first
        // false.
        const bool mayStorno = storno && TbvxPermissions::Allow(QStringLiteral("storno_bill"), avNew, QString(), true);
        acStorno->setVisible(storno);
        acUnStorno->setVisible(storno);
        // A storno can be made only for an ordinary document, and undone from either side of the
        // pair, the cancelled bill or its storno document, as long as StornoFixed() is false.
        acStorno->setEnabled(mayStorno && b && b->StornoBillId == 0 && !b->Storned());
        acUnStorno->setEnabled(mayStorno && b && (b->Storned() || b->StornoBillId > 0) && !b->StornoFixed());
    } else {
        acGoToBill->setEnabled(b != nullptr);
        acUnlink->setEnabled(b != nullptr && FPaymentDocId > 0 && MayLinkBills());
    }
}

void TframeClientBills::UpdatePaymentsPanel()
{
    const auto *b = Current();
    if (framePayments)
        framePayments->SetBillID(b ? b->Id : 0);
    // An open floating window follows the cursor. For a bill in state 1 or 4, a storno document or
    // no bill at all it gets 0, which disables it until a suitable bill is chosen.
    if (FfrmRegBillPayment)
        FfrmRegBillPayment->Preload(b && b->State != 1 && b->State != 4 && b->StornoBillId == 0 ? b->Id : 0);
}

// Called after a payment or a link was registered for the current bill.
void TframeClientBills::Changed()
{
    RefreshCurrent();
    if (framePayments) {
        // SetBillID ignores an id it already has. With bill 15 shown, passing 15 again would keep
        // the old payments; passing 0 and then 15 forces a reload.
        framePayments->SetBillID(0);
        UpdatePaymentsPanel();
    }
    if (OnChanged)
        OnChanged();
}

// The modal way waits for the dialog and updates the list only if it reports success. The floating
// way returns at once and gets its updates through OnRegPayment.
void TframeClientBills::acPayExecute()
{
    const auto *b = Current();
    if (!b || !acPay->isEnabled())
        return;
    if (!FFloating) {
        if (ShowPay(b->Id))
            Changed();
        return;
    }
    // One window is reused for bill after bill. It deletes itself when closed, which empties the
    // pointer, so the next payment builds a new one.
    if (!FfrmRegBillPayment) {
        FfrmRegBillPayment = new TfrmRegBillPayment(this, FDB, true);
        FfrmRegBillPayment->setAttribute(Qt::WA_DeleteOnClose);
        // Changed also preloads the window again through UpdatePaymentsPanel, so after a partial
        // payment it holds the bill as it now stands, and after a full one it is disabled.
        FfrmRegBillPayment->OnRegPayment = [this] { Changed(); };
    }
    FfrmRegBillPayment->Preload(b->Id);
    FfrmRegBillPayment->show();
    FfrmRegBillPayment->raise();
}

void TframeClientBills::acLinkExecute()
{
    const auto *b = Current();
    if (!b || !acLink->isEnabled())
        return;
    const qint64 billId = b->Id;
    const QList<TPaymentLinks::TPayment> fit = TPaymentLinks::PaymentsToLink(FDB, billId);
    if (fit.isEmpty()) {
        InformationDlg(this, QStringLiteral("Для выбранного счёта нет подходящих платежей"), {bvx_mbOK});
        return;
    }
    // A single fitting payment goes straight to the link dialog; with two or more the user chooses
    // first, and 0 from the chooser ends the action.
    const qint64 pay = fit.size() == 1 ? fit.first().Id : ChoosePayment(fit);
    if (pay > 0 && ShowLink(billId, pay))
        Changed();
}

void TframeClientBills::acStornoExecute()
{
    const auto *b = Current();
    if (!b || !acStorno->isEnabled())
        return;
    // The id is copied because the dialogs below process events and Refresh empties FRows, after
    // which b must not be used.
    const qint64 id = b->Id;
    if (ConfirmationDlg(this, QStringLiteral("Документ будет сторнирован. Продолжить?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The question starts from today's date and may change it; a refusal leaves before anything is
    // sent.
    QDate day = Today();
    if (!AskStornoDate(day))
        return;
    try {
        TPaymentLinks::Storno(FDB, id, day);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
        return;
    }
    // The storno document belongs to the list as well; the document keeps the cursor.
    Refresh();
    GoToBill(id);
    if (OnChanged)
        OnChanged();
}

void TframeClientBills::acUnStornoExecute()
{
    const auto *b = Current();
    if (!b || !acUnStorno->isEnabled())
        return;
    // Both documents of a pair lead to the same call. With storno document 205 whose StornoBillId
    // is 180 selected, 180 is sent; with bill 180 itself selected, its own id is. The cursor then
    // goes to 180 in both cases.
    const qint64 id = b->StornoBillId > 0 ? b->StornoBillId : b->Id;
    if (ConfirmationDlg(this, QStringLiteral("Будет произведена отмена сторнирования документа. Продолжить?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    try {
        TPaymentLinks::UnStorno(FDB, id);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
        return;
    }
    Refresh();
    GoToBill(id);
    if (OnChanged)
        OnChanged();
}

void TframeClientBills::acUnlinkExecute()
{
    const auto *b = Current();
    // The confirmation comes last in the condition, so the user is not asked when there is no bill
    // or no payment to unlink.
    if (!b || FPaymentDocId <= 0 || !ConfirmUnlink(this))
        return;
    try {
        TPaymentLinks::Unlink(FDB, b->Id, FPaymentDocId);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
        return;
    }
    // The bill no longer belongs to this payment, so the whole list is loaded again and not just
    // its row. OnChanged then lets the payments tab update the payment itself.
    Refresh();
    if (OnChanged)
        OnChanged();
}

void TframeClientBills::acViewExecute()
{
    const auto *b = Current();
    if (!b || !ShowBillPreview)
        return;
    const qint64 id = b->Id;
    try {
        // The bill is read again only to make sure it still exists; the preview gets the id, and
        // one deleted since the list was loaded gives a message instead.
        TPaymentLinks::TBill now;
        if (!TPaymentLinks::Bill(FDB, id, now))
            throw EbvxException(QStringLiteral("Документ не найден"));
        ShowBillPreview(this, id);
    } catch (const std::exception &E) {
        ShowPaymentError(this, FDB, E);
    }
}
