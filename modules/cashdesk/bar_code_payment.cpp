/*
 * Lets a cashier find a bill by bar code or by number within a period, see its client, contract
 * and debt, and register a payment for it. Both searches end in Find, which stores the chosen bill
 * in FBill, works out whether the money goes to the bill or to an account, and has ShowBill fill
 * the window. UpdateButtons then decides whether RegPayment may run. With the cash register in
 * use, payments are left uncommitted and handed to its panel; otherwise RegPayment commits at
 * once. MayClose guards whatever still waits in that panel's buffer.
 */
#include "cashdesk/bar_code_payment.h"

#include "cashdesk/cash_register_panel.h"
#include "cashdesk/data/cash_desk_driver.h"
#include "bills/data/bill_info.h"
#include "bills/data/bill_info_page.h"
#include "fiscal/fiscal_money.h"
#include "payments/reg_payment.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ui/nullable_date_edit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Formats an amount for display with two decimals and spaces between thousands; text that cannot
// be parsed gives an empty string, so its label stays blank. For display only: values that are
// parsed again or sent to the database keep their ungrouped form.
QString Money2(const QString &AText)
{
    TFiscalMoney M;
    if (!TFiscalMoney::TryParse(AText, M))
        return QString();
    QString S = M.ToFixed(2);
    const bool Neg = S.startsWith(u'-');
    // The minus is taken off before grouping, otherwise "-123456.00" would come out as "- 123
    // 456.00", with the sign counted as a digit.
    if (Neg)
        S.remove(0, 1);
    // Walks left from the point in steps of three. For "1234567.50" the point is at 7, so spaces
    // go in at 4 and then at 1, giving "1 234 567.50". I > 0 prevents a leading space when the
    // digits divide evenly into threes, as in "123.00".
    for (int I = int(S.indexOf(u'.')) - 3; I > 0; I -= 3)
        S.insert(I, u' ');
    return Neg ? u'-' + S : S;
}

// Yields a colour name for a "color: %1" style rule: green above zero, red below it. Zero takes
// the palette's normal text colour, so it follows the current theme.
QString Sign(const QString &AText)
{
    TFiscalMoney M;
    TFiscalMoney::TryParse(AText, M);
    return M > TFiscalMoney() ? QStringLiteral("green") : M < TFiscalMoney() ? QStringLiteral("red")
                                                                             : QStringLiteral("palette(window-text)");
}

// Makes a label for data. The parent widget owns it, so the members that keep the pointer must not
// delete it. Plain text matters because Qt would otherwise guess the format, and a client name
// containing something like "<b>" could be rendered as markup.
QLabel *Value(QWidget *AParent, const char *AName, bool ABold = false)
{
    auto *L = new QLabel(AParent);
    L->setObjectName(QString::fromLatin1(AName));
    L->setTextFormat(Qt::PlainText); // database texts are shown as they are
    if (ABold)
        L->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return L;
}

// Makes a label that acts as a link. The "#" target goes nowhere: a QLabel that doesn't open
// external links emits linkActivated instead, and the constructor connects that signal. Rich text
// is required for the anchor to exist, and the keyboard flag lets it be used without a mouse.
QLabel *Link(QWidget *AParent, const char *AName, const QString &AHint)
{
    auto *L = new QLabel(QStringLiteral("<a href=\"#\" style=\"color: blue; text-decoration: underline;\">просмотреть</a>"),
                         AParent);
    L->setObjectName(QString::fromLatin1(AName));
    L->setToolTip(AHint);
    L->setTextFormat(Qt::RichText);
    L->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return L;
}

// Asks which of several bills is meant and returns its index in ABills, or -1 on cancel. Rows are
// added in list order and the list is not sorted, so the row number is the index; turning on
// sorting here would make Find pick the wrong bill.
int ChooseFromList(QWidget *AParent, const QList<TCashBill> &ABills)
{
    QDialog D(AParent);
    D.setWindowTitle(QStringLiteral("Найдено %1 счетов").arg(ABills.size()));
    auto *V = new QVBoxLayout(&D);
    V->addWidget(new QLabel(QStringLiteral("Выберите счёт для оплаты:"), &D));
    auto *List = new QListWidget(&D);
    for (const TCashBill &B : ABills)
        List->addItem(QStringLiteral("%1 — %2, %3 %4").arg(B.Name(), B.ClientName, Money2(B.TotalSum), B.Currency));
    // Preselects the first bill, so that OK without a click still returns a valid row.
    List->setCurrentRow(0);
    V->addWidget(List);
    auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &D);
    V->addWidget(Buttons);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &D, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &D, &QDialog::reject);
    QObject::connect(List, &QListWidget::itemDoubleClicked, &D, &QDialog::accept);
    return D.exec() == QDialog::Accepted ? List->currentRow() : -1;
}

} // namespace

// Builds the viewer but does not run it, leaving exec and deletion to the caller. Besides having a
// parent, the dialog may be deleted earlier by its caller, since a QObject removes itself from its
// parent when destroyed.
QDialog *MakeHtmlView(QWidget *AParent, const QString &ATitle, const QString &AHtml)
{
    auto *D = new QDialog(AParent);
    D->setObjectName(QStringLiteral("frmHTMLView"));
    D->setWindowTitle(ATitle);
    auto *V = new QVBoxLayout(D);
    auto *Page = new QTextBrowser(D);
    Page->setObjectName(QStringLiteral("htView"));
    // Keeps the browser from navigating away from the given HTML when a link in it is clicked.
    Page->setOpenLinks(false);
    Page->setHtml(AHtml);
    V->addWidget(Page, 1);
    auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Close, D);
    Buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // Close has the reject role in QDialogButtonBox, so rejected is the signal it sends.
    QObject::connect(Buttons, &QDialogButtonBox::rejected, D, &QDialog::reject);
    V->addWidget(Buttons);
    D->resize(760, 560);
    return D;
}

TfrmBarCode::TfrmBarCode(TbuDBConnection *ADB, QWidget *AParent) : QDialog(AParent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmBarCode"));
    setWindowTitle(QStringLiteral("Оплата по штрих-кодам"));
    // Both dialogs are reached through replaceable callables. Find treats an empty ChooseBill as
    // "nothing chosen", while ShowHtml is called without a check and so must stay set.
    ChooseBill = [this](const QList<TCashBill> &B) { return ChooseFromList(this, B); };
    ShowHtml = [this](const QString &ATitle, const QString &AHtml) {
        // Deletes the viewer as soon as exec returns; with only the parent as owner, one dialog
        // per click would pile up until this window is destroyed.
        std::unique_ptr<QDialog> D(MakeHtmlView(this, ATitle, AHtml));
        D->exec();
    };

    auto *Root = new QHBoxLayout(this);
    auto *Left = new QVBoxLayout;
    Root->addLayout(Left, 0);

    auto *grpSearch = new QGroupBox(QStringLiteral("Поиск"), this);
    auto *GS = new QGridLayout(grpSearch);
    edBarCode = new QLineEdit(grpSearch);
    edBarCode->setObjectName(QStringLiteral("edBarCode"));
    btnFindByBarCode = new QToolButton(grpSearch);
    btnFindByBarCode->setText(QStringLiteral("><"));
    btnFindByBarCode->setToolTip(QStringLiteral("Найти"));
    edFindBillNumber = new QLineEdit(grpSearch);
    edFindBillNumber->setObjectName(QStringLiteral("edFindBillNumber"));
    btnFindByBillNumber = new QToolButton(grpSearch);
    btnFindByBillNumber->setText(QStringLiteral("><"));
    btnFindByBillNumber->setToolTip(QStringLiteral("Найти"));
    edBeginDt = new QDateEdit(grpSearch);
    edEndDt = new QDateEdit(grpSearch);
    for (QDateEdit *E : {edBeginDt, edEndDt}) {
        E->setCalendarPopup(true);
        E->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    const QDate Today = QDate::currentDate();
    edBeginDt->setDate(QDate(Today.year(), Today.month(), 1));
    // The last day of the month is found as the day before the next month's first, which handles
    // month lengths and leap years: in February 2024, 1 February becomes 1 March and then 29
    // February.
    edEndDt->setDate(QDate(Today.year(), Today.month(), 1).addMonths(1).addDays(-1));
    auto *lblPeriodCaption = new QLabel(QStringLiteral("Период"), grpSearch);
    lblPeriodCaption->setToolTip(QStringLiteral("Период, за который выставлен счет, при поиске по номеру (период "
                                                "искомого счета должен полностью входить в указанный); штрих-код "
                                                "находит счет любого периода"));
    GS->addWidget(new QLabel(QStringLiteral("Штрих-код:"), grpSearch), 0, 0);
    GS->addWidget(edBarCode, 0, 1, 1, 3);
    GS->addWidget(btnFindByBarCode, 0, 4);
    GS->addWidget(new QLabel(QStringLiteral("Номер счёта:"), grpSearch), 1, 0);
    GS->addWidget(edFindBillNumber, 1, 1, 1, 3);
    GS->addWidget(btnFindByBillNumber, 1, 4);
    GS->addWidget(lblPeriodCaption, 2, 0);
    GS->addWidget(new QLabel(QStringLiteral("c"), grpSearch), 2, 1, Qt::AlignRight);
    auto *Dates = new QHBoxLayout;
    Dates->addWidget(edBeginDt);
    Dates->addWidget(new QLabel(QStringLiteral("по"), grpSearch));
    Dates->addWidget(edEndDt);
    GS->addLayout(Dates, 2, 2, 1, 3);
    Left->addWidget(grpSearch);

    auto *grpClient = new QGroupBox(QStringLiteral("Информация по клиенту:"), this);
    auto *GC = new QVBoxLayout(grpClient);
    lbClient = Value(grpClient, "lbClient");
    // A bold copy of the label's own font, one fifth larger (10 pt becomes 12 pt), reused below
    // for the bill number and the sum to pay.
    QFont Big = lbClient->font();
    Big.setBold(true);
    Big.setPointSizeF(Big.pointSizeF() * 1.2);
    lbClient->setFont(Big);
    GC->addWidget(lbClient);
    lbPhone = Value(grpClient, "lbPhone");
    lbAddress = Value(grpClient, "lbAddress");
    lbAddress->setWordWrap(true);
    GC->addWidget(lbPhone);
    GC->addWidget(lbAddress);
    Left->addWidget(grpClient);

    auto *grpBill = new QGroupBox(QStringLiteral("Информация по счёту:"), this);
    auto *GB = new QFormLayout(grpBill);
    lblContract = Value(grpBill, "lblContract", true);
    lbContractInfo = Link(grpBill, "lbContractInfo", QStringLiteral("Информация по договору"));
    auto *ContractLine = new QHBoxLayout;
    ContractLine->addWidget(lblContract, 1);
    ContractLine->addWidget(lbContractInfo);
    GB->addRow(QStringLiteral("Договор:"), ContractLine);
    auto *BillLine = new QHBoxLayout;
    lblDocType = Value(grpBill, "lblDocType");
    lblBillNumber = Value(grpBill, "lblBillNumber");
    lblBillNumber->setFont(Big);
    lbBillDate = Value(grpBill, "lbBillDate");
    BillLine->addWidget(lblDocType);
    BillLine->addWidget(lblBillNumber);
    BillLine->addWidget(lbBillDate);
    BillLine->addStretch(1);
    lbAddInfo = Link(grpBill, "lbAddInfo", QStringLiteral("Информация по документу"));
    BillLine->addWidget(lbAddInfo);
    GB->addRow(QStringLiteral("Счёт:"), BillLine);
    lblPeriod = Value(grpBill, "lblPeriod");
    GB->addRow(QString(), lblPeriod);
    lblCurrency = Value(grpBill, "lblCurrency", true);
    GB->addRow(QStringLiteral("Валюта:"), lblCurrency);
    lblTotalSum = Value(grpBill, "lblTotalSum");
    lblTotalSum->setToolTip(QStringLiteral("Начислено (по счёту на дату выставления)"));
    GB->addRow(QStringLiteral("Начислено:"), lblTotalSum);
    lblPayedSum = Value(grpBill, "lblPayedSum");
    lblPayedSum->setToolTip(QStringLiteral("Уже оплачено"));
    GB->addRow(QStringLiteral("Оплачено:"), lblPayedSum);
    pnlCurrentBalance = new QWidget(grpBill);
    auto *CB = new QHBoxLayout(pnlCurrentBalance);
    CB->setContentsMargins(0, 0, 0, 0);
    CB->addWidget(new QLabel(QStringLiteral("Текущий баланс:"), pnlCurrentBalance));
    lblAccountBalace = Value(pnlCurrentBalance, "lblAccountBalace", true);
    CB->addWidget(lblAccountBalace, 1);
    GB->addRow(pnlCurrentBalance);
    lblSum = Value(grpBill, "lblSum");
    lblSum->setFont(Big);
    GB->addRow(QStringLiteral("К оплате:"), lblSum);
    Left->addWidget(grpBill);

    auto *grpPay = new QGroupBox(QStringLiteral("Регистрация платежа:"), this);
    auto *GP = new QVBoxLayout(grpPay);
    frameRegPayment = new TframeRegPayment(QStringLiteral("frmBarCode"), grpPay);
    // Paired with Done in the destructor.
    frameRegPayment->Init(FDB);
    GP->addWidget(frameRegPayment);
    auto *SumLine = new QHBoxLayout;
    SumLine->addWidget(new QLabel(QStringLiteral("Сумма:"), grpPay));
    edSumm = new QLineEdit(grpPay);
    edSumm->setObjectName(QStringLiteral("edSumm"));
    edSumm->setAlignment(Qt::AlignRight);
    SumLine->addWidget(edSumm, 1);
    lblCurrP = Value(grpPay, "lblCurrP", true);
    SumLine->addWidget(lblCurrP);
    GP->addLayout(SumLine);
    btnRegPayment = new QPushButton(QStringLiteral(">>> Оплатить <<<"), grpPay);
    btnRegPayment->setObjectName(QStringLiteral("btnRegPayment"));
    GP->addWidget(btnRegPayment);
    Left->addWidget(grpPay);
    auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Закрыть"));
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Left->addWidget(Buttons);

    // Both the user's permission and the local setting must allow the cash register. If either
    // says no, the panel is not created, which is why RegPayment and MayClose test
    // frameCahsRegister before asking for its buffer.
    FUseCashRegister = TCashDeskRoutines::Allowed(FDB, QStringLiteral("use_cahs_register"), QStringLiteral("B")) &&
                       GlobalConfig()->ReadBoolean(QStringLiteral("setup"), QStringLiteral("use_cahs_register"), false);
    if (FUseCashRegister) {
        grpCashRegister = new QGroupBox(QStringLiteral("Кассовый аппарат"), this);
        auto *GR = new QVBoxLayout(grpCashRegister);
        frameCahsRegister = new TframeCahsRegisterPD(grpCashRegister);
        GR->addWidget(frameCahsRegister);
        Root->addWidget(grpCashRegister, 1);
        // Returns the focus to the bar code field, ready for the next scan.
        frameCahsRegister->OnClear = [this] { edBarCode->setFocus(); };
        TDriver *Driver = nullptr;
        try {
            // CashDeskDriver may throw. The panel is then initialised with a null driver instead,
            // so a missing driver does not stop the window from opening.
            Driver = CashDeskDriver();
        } catch (const std::exception &) {
            Driver = nullptr; // not installed: the panel says so
        }
        frameCahsRegister->Init(FDB, Driver);
        resize(1200, 640);
    } else
        resize(560, 640);

    connect(edBarCode, &QLineEdit::returnPressed, this, [this] { FindByBarCode(); });
    connect(btnFindByBarCode, &QToolButton::clicked, this, [this] { FindByBarCode(); });
    connect(edFindBillNumber, &QLineEdit::returnPressed, this, [this] { FindByNumber(); });
    connect(btnFindByBillNumber, &QToolButton::clicked, this, [this] { FindByNumber(); });
    connect(btnRegPayment, &QPushButton::clicked, this, [this] { RegPayment(); });
    connect(lbAddInfo, &QLabel::linkActivated, this, [this] { ShowBillInfo(); });
    connect(lbContractInfo, &QLabel::linkActivated, this, [this] { ShowContractInfo(); });
    // textEdited fires for typing only, not for setText. Code that sets the sum itself, as
    // ShowBill and ClearInfo do, therefore has to be followed by UpdateButtons.
    connect(edSumm, &QLineEdit::textEdited, this, [this] { UpdateButtons(); });
    // Enter in the sum field pays only when the button would allow it, so the keyboard does not
    // get past the checks in UpdateButtons.
    connect(edSumm, &QLineEdit::returnPressed, this, [this] {
        if (btnRegPayment->isEnabled())
            RegPayment();
    });
    connect(frameRegPayment, &TframeRegPayment::Changed, this, [this] { UpdateButtons(); });
    // Comes last because it touches labels, fields and buttons that must all exist by now; it also
    // sets the initial state of the buttons.
    ClearInfo();
}

// Done runs while the frame is still alive: child widgets are destroyed only after this body, by
// the base class destructor.
TfrmBarCode::~TfrmBarCode() { frameRegPayment->Done(); }

// Returns the window to the state with no bill. It runs both before a new bill is shown and after
// a payment. The search period and the bill number field are left alone, as are the payment type
// and date.
void TfrmBarCode::ClearInfo()
{
    FBill = TCashBill();
    FIsRegBillPayment = true;
    FAccountBalance.clear();
    // The two link labels are not in this list because their text is fixed; UpdateButtons disables
    // them instead.
    for (QLabel *L : {lbClient, lbPhone, lbAddress, lblContract, lblDocType, lblBillNumber, lbBillDate, lblPeriod, lblCurrency, lblTotalSum,
                      lblPayedSum, lblAccountBalace, lblSum, lblCurrP})
        L->clear();
    pnlCurrentBalance->setVisible(false);
    frameRegPayment->SetPaymentName(QString());
    edSumm->clear();
    edBarCode->clear();
    // Must follow the resets above, since it reads FBill and the sum.
    UpdateButtons();
}

// An empty field only beeps, with no message box to interrupt the work. The result is that of
// Find: true when a bill is on display, whether or not it was then paid.
bool TfrmBarCode::FindByBarCode()
{
    const QString Text = edBarCode->text().trimmed();
    if (Text.isEmpty()) {
        QApplication::beep();
        return false;
    }
    // The parent of edBeginDt is the search group, so the check is given only that group and not
    // the payment date. RegPayment passes the whole window.
    if (RefuseUnacceptedDates(edBeginDt->parentWidget()))
        return false;
    return Find(TCashDeskRoutines::FindByBarCode(FDB, Text, edBeginDt->date(), edEndDt->date()));
}

bool TfrmBarCode::FindByNumber()
{
    const QString Text = edFindBillNumber->text().trimmed();
    if (Text.isEmpty()) {
        QApplication::beep();
        return false;
    }
    if (RefuseUnacceptedDates(edBeginDt->parentWidget()))
        return false;
    return Find(TCashDeskRoutines::FindByNumber(FDB, Text, edBeginDt->date(), edEndDt->date()));
}

// Takes the search result through choice, display and the offer to pay. When nothing is found or
// the choice is cancelled, it returns before ClearInfo, so the bill shown earlier stays on screen
// and can still be paid.
bool TfrmBarCode::Find(const QList<TCashBill> &ABills)
{
    if (ABills.isEmpty()) {
        MsgError(this, QStringLiteral("Счёт не найден!"));
        return false;
    }
    int Index = 0;
    // Several bills: the cashier says which, or none.
    if (ABills.size() > 1)
        Index = ChooseBill ? ChooseBill(ABills) : -1;
    // Covers the -1 of a cancelled choice as well as an index beyond the list, whatever ChooseBill
    // returns.
    if (Index < 0 || Index >= ABills.size())
        return false;
    const QString Number = edFindBillNumber->text();
    // Has to come before FBill is assigned, because it resets FBill; the other way round the
    // chosen bill would be lost.
    ClearInfo();
    edFindBillNumber->setText(Number);
    FBill = ABills[Index];
    QString Phone, Address;
    TCashDeskRoutines::ClientInfo(FDB, FBill.ClientId, Phone, Address);
    lbPhone->setText(QStringLiteral("    ") + Phone);
    lbAddress->setText(QStringLiteral("   ") + Address);
    lbAddress->setToolTip(Address);
    // The bill's payment plan may take the payment on the account.
    FIsRegBillPayment = !TCashDeskRoutines::PaysOnAccount(FDB, FBill.BillId);
    // For a payment on the account, the bill's own account is preferred and a lookup is made only
    // when it has none. The result is kept in FBill because RegPayment later pays to that same
    // AccountId. For a payment bound to the bill, FAccountBalance stays empty from ClearInfo.
    if (!FIsRegBillPayment) {
        if (FBill.AccountId <= 0)
            FBill.AccountId = TCashDeskRoutines::FindAccount(FDB, FBill.ClientId, FBill.ContractId, FBill.Currency,
                                                             FBill.OperCode);
        FAccountBalance = TCashDeskRoutines::AccountBalance(FDB, FBill.AccountId);
    }
    // ShowBill puts in the sum and payment name that UpdateButtons checks, so the order matters,
    // as does the enabled state tested right after.
    ShowBill();
    UpdateButtons();
    // The question appears only if the payment could go through as filled in. On refusal the focus
    // moves to the sum so it can be corrected. The outcome of RegPayment does not change the
    // result, as the bill was found either way.
    if (AskToPay && btnRegPayment->isEnabled()) {
        if (MsgBox(this, QStringLiteral("Оплатить?"), FBill.ClientName, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            RegPayment();
        else
            edSumm->setFocus();
    }
    return true;
}

// Fills the window from FBill, FIsRegBillPayment and FAccountBalance, so Find must have set all
// three beforehand.
void TfrmBarCode::ShowBill()
{
    lbClient->setText(FBill.ClientName);
    lblContract->setText(FBill.BillBase);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the bill number would
    // stay as text. Number 17 with the base "Contract 5" gives "[17] Contract 5".
    frameRegPayment->SetPaymentName(QStringLiteral("[%1] %2").arg(FBill.BillNumber, FBill.BillBase));
    lblDocType->setText(FBill.DocTypeName + u' ');
    lblBillNumber->setText(FBill.BillNumber + u' ');
    lbBillDate->setText(QStringLiteral("от ") + FBill.BillDate.toString(QStringLiteral("dd.MM.yyyy")));
    lblPeriod->setText(QStringLiteral("Период с %1 по %2")
                           .arg(FBill.BeginDate.toString(QStringLiteral("dd.MM.yyyy")),
                                FBill.EndDate.toString(QStringLiteral("dd.MM.yyyy"))));
    lblCurrency->setText(FBill.Currency);
    lblCurrP->setText(FBill.Currency);
    lblTotalSum->setText(Money2(FBill.TotalSum));
    lblPayedSum->setText(Money2(FBill.PayedSum));
    lblPayedSum->setStyleSheet(QStringLiteral("color: %1;").arg(TCashDeskRoutines::IsPaid(FBill.TotalSum, FBill.PayedSum)
                                                                    ? QStringLiteral("green")
                                                                    : QStringLiteral("red")));
    // The balance matters only when the payment goes to an account and one is known; otherwise the
    // whole row is hidden, caption included.
    pnlCurrentBalance->setVisible(!FIsRegBillPayment && FBill.AccountId > 0);
    lblAccountBalace->setText(Money2(FAccountBalance));
    // setStyleSheet replaces the previous sheet, so the bold set when the label was made has to be
    // repeated here.
    lblAccountBalace->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(Sign(FAccountBalance)));
    const QString Sum = TCashDeskRoutines::SuggestedSum(FIsRegBillPayment, FBill.TotalSum, FBill.PayedSum, FAccountBalance);
    // The label gets the grouped form, while the edit field gets the sum as it came, because its
    // text is parsed again by UpdateButtons and RegPayment.
    lblSum->setText(Money2(Sum));
    edSumm->setText(Sum);
    // Paid already: bound to the bill nothing is offered; on the account the cashier is told
    // before the question, so that a bill is not paid twice unawares.
    if (TCashDeskRoutines::IsPaid(FBill.TotalSum, FBill.PayedSum))
        MsgInfo(this, FIsRegBillPayment ? QStringLiteral("Счёт уже оплачен полностью")
                                        : QStringLiteral("Счёт уже оплачен полностью: платёж будет зачислен на "
                                                         "балансовый счёт"));
}

// Does nothing without a bill. Load reports a missing document by returning false and other
// failures by throwing; both end in a message, and the viewer opens only after a complete load.
void TfrmBarCode::ShowBillInfo()
{
    if (FBill.BillId <= 0)
        return;
    TBillInfoPage::TDoc Doc;
    QList<TBillSearch::TEntry> Entries;
    std::optional<TCurrencyWords> Words;
    try {
        if (!TBillInfoPage::Load(FDB, FBill.BillId, Doc, Entries, Words)) {
            MsgError(this, QStringLiteral("Документ не найден"));
            return;
        }
    } catch (const std::exception &E) {
        MsgError(this, QString::fromUtf8(E.what()));
        return;
    }
    ShowHtml(QStringLiteral("Просмотр"), TBillInfoPage::Html(Doc, Entries, Words));
}

void TfrmBarCode::ShowContractInfo()
{
    // The same condition enables the link in UpdateButtons; keep the two in step.
    if (FBill.ClientId <= 0 || FBill.ContractId <= 0)
        return;
    try {
        ShowHtml(QStringLiteral("Информация по договору"),
                 TBillInfo::ContractHtml(TBillInfo::Contract(FDB, FBill.ContractId)));
    } catch (const std::exception &E) {
        MsgError(this, QString::fromUtf8(E.what()));
    }
}

// The one place that decides whether a payment is allowed. It needs a bill, a valid payment date
// not before the bill's date, a sum above zero, a payment type and a name that is not blank. For a
// bill of 10 March, a payment dated 9 March keeps the button off, and so does a sum of 0.00.
void TfrmBarCode::UpdateButtons()
{
    lbAddInfo->setEnabled(FBill.BillId > 0);
    lbContractInfo->setEnabled(FBill.ClientId > 0 && FBill.ContractId > 0);
    TFiscalMoney Sum;
    const bool SumOk = TFiscalMoney::TryParse(edSumm->text(), Sum) && Sum > TFiscalMoney();
    const QDate Dt = frameRegPayment->PaymentDate();
    btnRegPayment->setEnabled(FBill.BillId > 0 && Dt.isValid() && Dt >= FBill.BillDate && SumOk &&
                              !frameRegPayment->PaymentType().isEmpty() &&
                              !frameRegPayment->PaymentName().trimmed().isEmpty());
}

// Registers the payment shown in the window and returns true only when it succeeded. It relies on
// the button's state as proof that UpdateButtons accepted the fields, which is why the sum is
// parsed below without a check.
bool TfrmBarCode::RegPayment()
{
    if (FBill.BillId <= 0 || !btnRegPayment->isEnabled() || RefuseUnacceptedDates(this))
        return false;
    // The window's unit of work holds only its own payments.
    const bool OwnPending = frameCahsRegister && frameCahsRegister->Buffer().HasUncommitted();
    // A write transaction with nothing of this window's pending belongs to other work, and a
    // commit here would save that work while a rollback would discard it. OwnPending is used again
    // on failure: earlier payments waiting in the buffer share the transaction, so a rollback
    // would take them away too.
    if (!OwnPending && FDB->InWriteTransaction()) {
        MsgError(this, QStringLiteral("Есть несохранённые изменения другой работы: сохраните или отмените их, "
                                      "затем повторите оплату."));
        return false;
    }
    // Keeps up to four decimals and drops trailing zeros: "150.5000" becomes "150.5", and
    // "200.0000" becomes "200." and then "200". The loop stops at the point, so the zeros of the
    // whole part survive.
    QString Sum = TFiscalMoney::Parse(edSumm->text()).ToFixed(4);
    while (Sum.endsWith(u'0'))
        Sum.chop(1);
    if (Sum.endsWith(u'.'))
        Sum.chop(1);
    // The date comes from the payment frame and may be in the past; the time of day is the current
    // one.
    const QDateTime Dt(frameRegPayment->PaymentDate(), QTime::currentTime());
    qint64 DocId = 0;
    try {
        DocId = FIsRegBillPayment
                    ? TCashDeskRoutines::PayBill(FDB, FBill.BillId, Dt, Sum, frameRegPayment->PaymentType(),
                                                 frameRegPayment->PaymentName(), frameRegPayment->PaymentCode())
                    : TCashDeskRoutines::PayAccount(FDB, FBill.AccountId, Dt, Sum, frameRegPayment->PaymentType(),
                                                    frameRegPayment->PaymentName(), frameRegPayment->PaymentCode());
        // Without the cash register the payment is final at once. The commit is inside the try, so
        // its failure is also rolled back and reported. With the register the transaction stays
        // open, and the buffer's HasUncommitted tells the next payment so.
        if (!FUseCashRegister)
            FDB->Commit();
    } catch (const std::exception &E) {
        // Only this payment is undone when it was the unit's only work.
        if (!OwnPending && FDB->InTransaction())
            FDB->Rollback();
        MsgError(this, QString::fromUtf8(E.what()));
        return false;
    }
    // Must run before ClearInfo, which wipes the bill this entry is built from. DocId ties the
    // entry to the payment just registered.
    if (FUseCashRegister)
        frameCahsRegister->AddPayment(FBill.BillId, FBill.Name(), FBill.OperCode, Sum, false,
                                      frameRegPayment->PaymentType(), DocId);
    else
        MsgInfo(this, QStringLiteral("Счет оплачен!"));
    // Clearing the bill also disables the pay button, so a second click cannot pay the same bill
    // again.
    ClearInfo();
    edBarCode->setFocus();
    return true;
}

// Decides whether the window may close, asking only when the buffer holds something. If its
// payments are already saved, just the unprinted documents are at stake; if some are uncommitted,
// the cashier is warned that the payments will be cancelled. Cancel is the default button in both
// questions, so a stray Enter keeps the window open.
bool TfrmBarCode::MayClose()
{
    if (!frameCahsRegister || frameCahsRegister->Buffer().IsEmpty())
        return true;
    if (!frameCahsRegister->Buffer().HasUncommitted())
        return MsgConfirm(this, QStringLiteral("В буфере есть ненапечатанные документы уже сохранённых платежей. "
                                               "Закрыть окно?"),
                          MB_OKCANCEL | MB_DEFBUTTON2) == IDOK;
    if (MsgConfirm(this, QStringLiteral("Закрытие окна без печати приведёт к отмене платежей, продолжить?"),
                   MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return false;
    frameCahsRegister->Buffer().Clear();
    return true;
}

// QDialog sends accept, reject, Escape and the window's close button through done, so this single
// check covers them all. Returning without calling the base method leaves the dialog open.
void TfrmBarCode::done(int R)
{
    if (!MayClose())
        return;
    QDialog::done(R);
}
