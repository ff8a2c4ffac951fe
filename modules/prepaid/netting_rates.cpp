// Netting balance window and currency rates (see the header).
#include "prepaid/netting_rates.h"

#include "prepaid/data/pin_routines.h"
#include "prepaid/pin_group_oper.h"

#include "reports/report_module.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a read-only table whose clicks select whole rows. Sorting is left off on purpose-critical
// grounds: the windows below map a grid row number straight to an index in their own lists, and a
// sorted grid would send edits and deletions to the wrong row.
QTableWidget *Grid(QWidget *AParent, const QStringList &AHeaders)
{
    auto *g = new QTableWidget(0, AHeaders.size(), AParent);
    g->setHorizontalHeaderLabels(AHeaders);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// The row must exist before this runs, so callers first set the row count. The table takes
// ownership of the new items and drops those they replace.
void SetRow(QTableWidget *AGrid, int ARow, const QStringList &AValues)
{
    for (int c = 0; c < AValues.size(); ++c)
        AGrid->setItem(ARow, c, new QTableWidgetItem(AValues[c]));
}

QDateEdit *DateEdit(QWidget *AParent, const QDate &ADate)
{
    auto *e = new QDateEdit(ADate, AParent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

QString Day(const QDate &ADate)
{
    return ADate.toString(QStringLiteral("dd.MM.yyyy"));
}

// "#,##0.00" of a decimal text, rounded half away from zero on the digits themselves.
QString Money(const QString &ADecimal)
{
    // An empty text means no value is known and shows as a dash, which keeps it apart from a real
    // zero, shown as 0.00.
    if (ADecimal.isEmpty())
        return u"-"_qs;
    QString s = ADecimal.trimmed();
    const bool negative = s.startsWith(u'-');
    if (negative || s.startsWith(u'+'))
        s.remove(0, 1);
    // Text without a point leaves frac empty, and the padding below turns it into 00. A text such
    // as ".5" gets the whole part 0.
    QString whole = s.section(u'.', 0, 0), frac = s.section(u'.', 1, 1);
    if (whole.isEmpty())
        whole = u"0"_qs;
    // Only the third decimal decides the rounding. The sign was cut off above, so -1.005 and 1.005
    // round to the same digits, away from zero.
    const bool up = frac.size() > 2 && frac[2] >= u'5';
    // Whole part and two decimals are joined into one run of digits, so a carry passes from the
    // cents into the whole part by itself: 1234567.895 becomes 123456789, and then 123456790 after
    // rounding.
    QString digits = whole + (frac + u"00"_qs).left(2);
    for (int i = digits.size() - 1; up && i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            break;
        }
        // A nine turns to zero and the carry moves one digit left. With 99.995 the digits 9999 all
        // become zero, and the 1 put in front gives 10000, that is 100.00.
        digits[i] = u'0';
        if (i == 0)
            digits.prepend(u'1');
    }
    // The last two digits are the decimals again, whatever the carry did to the length.
    whole = digits.left(digits.size() - 2);
    frac = digits.right(2);
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    // Working from the right keeps the positions still to come valid: 1234567 is split at 4 and
    // then at 1, giving 1 234 567.
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u' ');
    // The sign is decided after rounding, so -0.004 shows as 0.00 without a minus, while -0.005
    // shows as -0.01.
    const bool zero = whole == u"0"_qs && frac == u"00"_qs;
    return (negative && !zero ? u"-"_qs : QString()) + whole + u'.' + frac;
}

// Accepts an optional minus, up to 15 digits and up to two decimals after a point. The validator
// belongs to AParent, so the line edit passed in frees it.
QRegularExpressionValidator *SumValidator(QObject *AParent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{1,15}([.][0-9]{0,2})?")), AParent);
}

} // namespace

// ---- netting ----

TNettingBalanceEdit::TNettingBalanceEdit(QWidget *AParent) : QAbstractSpinBox(AParent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAlignment(Qt::AlignRight);
    setMinimumWidth(140);
    setMaximumWidth(200);
}

// Writes to the inner line edit directly. Its textChanged signal fires for this as it does for
// typing, so a listener on Editor() hears of both.
void TNettingBalanceEdit::SetText(const QString &AText)
{
    lineEdit()->setText(AText);
}

// Returns the typed number with a point as separator, so 12,5 gives 12.5. An empty result means
// that no new balance was entered; a lone minus counts as that too, while a typed 0 is a real
// value.
QString TNettingBalanceEdit::Decimal() const
{
    const QString t = text().trimmed().replace(u',', u'.');
    return t == u"-"_qs ? QString() : t;
}

// Invalid input is refused as it is typed. Fourteen whole digits and four decimals are the limits
// that stepBy works with: scaled by 10000, such a number stays below 10 to the 18th, which a
// qint64 holds.
QValidator::State TNettingBalanceEdit::validate(QString &AInput, int &) const
{
    static const QRegularExpression full(QStringLiteral("^-?[0-9]{1,14}([.,][0-9]{0,4})?$"));
    // These two have to be Intermediate, or the user could neither clear the field nor begin a
    // negative number.
    if (AInput.isEmpty() || AInput == u"-"_qs)
        return QValidator::Intermediate;
    return full.match(AInput).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

// One step changes the balance by one whole unit. An empty field counts as zero, so the first step
// up gives 1. With -0.5 the scaled value is -5000, a step up makes it 5000, and the field shows
// 0.5000.
void TNettingBalanceEdit::stepBy(int ASteps)
{
    // In ten-thousandths as an integer: the step keeps every decimal typed.
    const QString t = Decimal();
    // The sign is taken off the text and not from the parsed whole part, because -0.5 has the
    // whole part 0 and would lose its minus.
    const bool negative = t.startsWith(u'-');
    const QString digits = negative ? t.mid(1) : t;
    const qint64 whole = digits.section(u'.', 0, 0).toLongLong();
    // Padding to exactly four digits gives the decimals their scale: "5" becomes 5000, "05"
    // becomes 0500.
    const qint64 frac = (digits.section(u'.', 1, 1) + u"0000"_qs).left(4).toLongLong();
    qint64 v = (whole * 10000 + frac) * (negative ? -1 : 1) + qint64(ASteps) * 10000;
    const bool below = v < 0;
    // Division and remainder are taken from the absolute value, so the decimals carry no sign of
    // their own; the minus is put back at the end.
    const qint64 a = below ? -v : v;
    QString r = QString::number(a / 10000);
    // Whole results are written without decimals. Others get all four digits with leading zeros,
    // so a remainder of 5 is written as 0005 and not as 5.
    if (a % 10000)
        r += u'.' + QStringLiteral("%1").arg(a % 10000, 4, 10, QChar(u'0'));
    lineEdit()->setText((below ? u"-"_qs : QString()) + r);
}

TframeNettingBalance::TframeNettingBalance(QWidget *AParent) : QWidget(AParent)
{
    // The order in this constructor matters: widgets first, then the period and the signals, then
    // the connection, which fills the currencies and loads data, then the reports, and last the
    // saved settings, which are looked up in the filled combo boxes.
    setObjectName(QStringLiteral("frameNettingBalance"));
    setWindowTitle(u"Взаимозачёт"_qs);
    auto *v = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    auto *client = new QHBoxLayout;
    lblClientName = new QLabel(u"Выберите клиента"_qs, this);
    lblClientName->setObjectName(QStringLiteral("lblClientName"));
    QFont boldName = lblClientName->font();
    boldName.setBold(true);
    lblClientName->setFont(boldName);
    btnSelectClient = new QToolButton(this);
    btnSelectClient->setObjectName(QStringLiteral("btnSelectClient"));
    btnSelectClient->setText(u"..."_qs);
    btnSelectClient->setToolTip(u"Выбрать клиента"_qs);
    client->addWidget(lblClientName);
    client->addWidget(btnSelectClient);
    client->addStretch(1);
    auto *period = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    edFrom = DateEdit(this, QDate(today.year(), 1, 1));
    edTo = DateEdit(this, QDate(today.year(), 12, 31));
    btnPeriod = new QToolButton(this);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    btnPeriod->setText(u"Период"_qs);
    period->addWidget(edFrom);
    period->addWidget(new QLabel(u"по:"_qs, this));
    period->addWidget(edTo);
    period->addWidget(btnPeriod);
    period->addStretch(1);
    cmbAccount = new QComboBox(this);
    cmbAccount->setObjectName(QStringLiteral("cmbAccount"));
    cmbAccount->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *currency = new QHBoxLayout;
    cmbCurrency = new QComboBox(this);
    cmbCurrency->setObjectName(QStringLiteral("cmbCurrency"));
    btnRefresh = new QPushButton(u"Обновить"_qs, this);
    currency->addWidget(cmbCurrency);
    currency->addWidget(btnRefresh);
    currency->addStretch(1);
    top->addRow(u"Оператор:"_qs, client);
    top->addRow(u"Период с:"_qs, period);
    top->addRow(u"Балансовый счёт:"_qs, cmbAccount);
    top->addRow(u"Валюта:"_qs, currency);
    v->addLayout(top);
    auto *balances = new QFormLayout;
    lblBegBalance = new QLabel(u"-"_qs, this);
    lblBegBalance->setObjectName(QStringLiteral("edBegBalance"));
    edSetStartBalance = new TNettingBalanceEdit(this);
    edSetStartBalance->setObjectName(QStringLiteral("edSetStartBalance"));
    lblEndBalance = new QLabel(u"-"_qs, this);
    lblEndBalance->setObjectName(QStringLiteral("edEndBalance"));
    QFont bold = lblEndBalance->font();
    bold.setBold(true);
    lblEndBalance->setFont(bold);
    balances->addRow(u"Баланс на начало периода:"_qs, lblBegBalance);
    balances->addRow(u"Установить новый баланс:"_qs, edSetStartBalance);
    v->addLayout(balances);
    tabs = new QTabWidget(this);
    gridBillsA = Grid(tabs, {u"Дата выставления"_qs, u"Тип документа"_qs, u"Группа счетов"_qs, u"Дата начала"_qs,
                             u"Дата окончания"_qs, u"Номер счёта"_qs, u"Сумма"_qs, u"Валюта"_qs});
    gridBillsA->horizontalHeaderItem(3)->setToolTip(u"Дата начала периода счёта"_qs);
    gridBillsA->horizontalHeaderItem(4)->setToolTip(u"Дата окончания периода счёта"_qs);
    gridBillsB = Grid(tabs, {u"Дата начала"_qs, u"Дата окончания"_qs, u"Номер счёта"_qs, u"Сумма"_qs});
    gridBillsB->horizontalHeaderItem(0)->setToolTip(u"Дата начала периода счёта"_qs);
    gridBillsB->horizontalHeaderItem(1)->setToolTip(u"Дата окончания периода счёта"_qs);
    gridPaymA = Grid(tabs, {u"Дата"_qs, u"Сумма"_qs, u"Примечание"_qs});
    gridPaymB = Grid(tabs, {u"Дата"_qs, u"Сумма"_qs, u"Примечание"_qs});
    gridCorrs = Grid(tabs, {u"Дата"_qs, u"Сумма"_qs, u"Примечание"_qs});
    // The order of the tabs is part of the logic: UpdateState hides the corrections tab by its
    // index 4. A tab inserted before it needs that number changed as well.
    tabs->addTab(gridBillsA, u"Счета Оператору"_qs);
    tabs->addTab(gridBillsB, u"Счета от Оператора"_qs);
    tabs->addTab(gridPaymA, u"Платежи от Оператора"_qs);
    tabs->addTab(gridPaymB, u"Платежи Оператору"_qs);
    tabs->addTab(gridCorrs, u"Коррекции баланса"_qs);
    v->addWidget(tabs, 1);
    auto *endBalance = new QFormLayout;
    endBalance->addRow(u"Баланс на окончание периода:"_qs, lblEndBalance);
    v->addLayout(endBalance);
    auto *bar = new QHBoxLayout;
    btnAddBill = new QPushButton(u"Добавить счёт от Оператора..."_qs, this);
    btnAddPayment = new QPushButton(u"Добавить платёж..."_qs, this);
    chkDontClose = new QCheckBox(u"Не закрывать окно при нажатии кнопок OK/Отмена"_qs, this);
    chkDontClose->setChecked(true);
    btnOk = new QPushButton(u"OK"_qs, this);
    btnCancel = new QPushButton(u"Отмена"_qs, this);
    btnEditRow = new QPushButton(u"Изменить..."_qs, this);
    btnEditRow->setObjectName(QStringLiteral("btnEditRow"));
    btnDeleteRow = new QPushButton(u"Удалить"_qs, this);
    btnDeleteRow->setObjectName(QStringLiteral("btnDeleteRow"));
    bar->addWidget(btnAddBill);
    bar->addWidget(btnAddPayment);
    bar->addWidget(btnEditRow);
    bar->addWidget(btnDeleteRow);
    bar->addStretch(1);
    pnlPrintDoc = new QWidget(this);
    auto *print = new QHBoxLayout(pnlPrintDoc);
    print->setContentsMargins(0, 0, 0, 0);
    chkShowReport = new QCheckBox(u"Вывести отчёт:"_qs, pnlPrintDoc);
    cmbReports = new QComboBox(pnlPrintDoc);
    cmbReports->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    print->addWidget(chkShowReport);
    print->addWidget(cmbReports);
    print->addStretch(1);
    // Hidden until FillReports finds at least one linked report. UpdateState and PrintReport read
    // this hidden state to know whether a report can be asked for at all.
    pnlPrintDoc->hide();
    v->addWidget(pnlPrintDoc);
    bar->addWidget(chkDontClose);
    bar->addWidget(btnOk);
    bar->addWidget(btnCancel);
    v->addLayout(bar);

    // Used by the handlers that follow user input. While FRefreshing is set the combo boxes are
    // being changed by code, and a reload from their signals would enter Refresh again from inside
    // itself.
    const auto refresh = [this] {
        if (!FRefreshing)
            GuardedCall([this] { Refresh(); });
    };
    connect(btnRefresh, &QPushButton::clicked, this, [this] {
        // Asks only when there is something to lose. ForgetChanges has to come before Refresh,
        // since Refresh does not touch the new rows or the typed start balance.
        if (!Modified() || ConfirmationDlg(this, u"Отменить внесённые изменения?"_qs, {bvx_mbOK, bvx_mbCancel}) == mrOk) {
            ForgetChanges();
            GuardedCall([this] { Refresh(); });
        }
    });
    connect(btnSelectClient, &QToolButton::clicked, this, [this] { SelectClient(); });
    connect(cmbAccount, &QComboBox::currentIndexChanged, this, [this, refresh] {
        const qint64 id = cmbAccount->currentData().toLongLong();
        // Clearing the combo box gives an empty item with id 0, which is no choice by the user;
        // picking the current account again needs no reload.
        if (FRefreshing || id <= 0 || id == FAccountId)
            return;
        FAccountId = id;
        FCurrency = cmbAccount->currentData(Qt::UserRole + 1).toString();
        // The account decides the currency here. FCurrency is set first and the flag is held while
        // the combo box moves, so the currency handler does not take this for a user's choice and
        // reset FAccountId.
        FRefreshing = true;
        cmbCurrency->setCurrentIndex(cmbCurrency->findData(FCurrency));
        FRefreshing = false;
        refresh();
    });
    connect(cmbCurrency, &QComboBox::currentIndexChanged, this, [this, refresh] {
        const QString c = cmbCurrency->currentData().toString();
        if (FRefreshing || c.isEmpty() || c == FCurrency)
            return;
        FCurrency = c;
        // Zero tells Refresh to look up the client's account in the new currency. Keeping the old
        // id would make Refresh put the old account's data under that currency.
        FAccountId = 0;
        refresh();
    });
    // Every netting has a period: the choice of none is not offered; a new one refreshes at once.
    FPeriod = std::make_unique<TswTBPeriod>(edFrom, edTo, nullptr, nullptr, btnPeriod, false);
    FPeriod->SetCanSelectAll(false);
    FPeriod->Localize();
    // Done before the dateChanged connections below, so setting the initial period does not start
    // a reload.
    FPeriod->SetPeriod(pdYear);
    // The selector tells of typed dates only on Enter; the window follows every date at once.
    connect(edFrom, &QDateEdit::dateChanged, this, refresh);
    connect(edTo, &QDateEdit::dateChanged, this, refresh);
    // Each change of the text, typed, stepped or cleared by code, recalculates the end balance and
    // the buttons.
    connect(edSetStartBalance->Editor(), &QLineEdit::textChanged, this, [this] { UpdateState(); });
    connect(chkDontClose, &QCheckBox::toggled, this, [this] { UpdateState(); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // A failed save keeps the window open with the entered rows still in place. window() is
        // the top-level window around this frame, so closing works when the frame is embedded too.
        if (Apply() && !chkDontClose->isChecked())
            window()->close();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // With the box unticked, Cancel simply closes the window. Otherwise the window stays, the
        // unsaved changes are dropped and the data are read anew.
        if (!chkDontClose->isChecked()) {
            window()->close();
            return;
        }
        ForgetChanges();
        GuardedCall([this] { Refresh(); });
    });
    connect(btnAddBill, &QPushButton::clicked, this, [this] {
        // Id 0 marks a bill that is not saved yet. Both dates start at the beginning of the chosen
        // period.
        TNettingRoutines::TBillB b{0, edFrom->date(), edFrom->date(), QString(), QString(), false};
        if (EditBillDialog()(this, b))
            AddBillB(b);
    });
    connect(btnAddPayment, &QPushButton::clicked, this, [this] {
        // The side follows the open tab: B on the tab of payments to the operator, A on any other.
        // As Id is 0, the dialog still lets the user switch it.
        TNettingRoutines::TPayment p{0, tabs->currentWidget() == gridPaymB ? u"B"_qs : u"A"_qs, QDate::currentDate(),
                                     QString(), QString(), false};
        if (EditPaymentDialog()(this, p))
            AddPayment(p);
    });
    connect(btnEditRow, &QPushButton::clicked, this, [this] {
        auto *g = qobject_cast<QTableWidget *>(tabs->currentWidget());
        // currentRow() is -1 when nothing is selected; EditRow and DeleteRow check the range
        // themselves.
        if (g)
            EditRow(g, g->currentRow());
    });
    connect(btnDeleteRow, &QPushButton::clicked, this, [this] {
        auto *g = qobject_cast<QTableWidget *>(tabs->currentWidget());
        if (g)
            DeleteRow(g, g->currentRow());
    });
    // Only the three lists kept as editable rows react to a double click. The bills to the
    // operator and the corrections are display only.
    for (QTableWidget *g : {gridBillsB, gridPaymA, gridPaymB})
        connect(g, &QTableWidget::cellDoubleClicked, this, [this, g](int ARow, int) { EditRow(g, ARow); });
    connect(tabs, &QTabWidget::currentChanged, this, [this] { UpdateState(); });
    connect(chkShowReport, &QCheckBox::toggled, this, [this] { UpdateState(); });
    // Fills the currencies and runs the first Refresh, so it needs the widgets above to exist.
    SetConnection(CurrentDBConnection());
    FillReports();
    LoadState();
    resize(820, 600);
}

TframeNettingBalance::~TframeNettingBalance()
{
    // The child widgets are still alive here; QObject deletes them only after this body has run,
    // so their values can be read.
    SaveState();
}

namespace {
// Settings of this window are stored under this name. Changing it would leave the values already
// saved unread.
const QString kNettingSection = QStringLiteral("TframeNettingBalance");
}

void TframeNettingBalance::LoadState()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    // The present state of the box is the default, so without a saved value it stays ticked as the
    // constructor left it.
    chkDontClose->setChecked(cfg->ReadBoolean(kNettingSection, QStringLiteral("chkDontClose"), chkDontClose->isChecked()));
    chkShowReport->setChecked(cfg->ReadBoolean(kNettingSection, QStringLiteral("chkShowReport"), false));
    const int currency = cmbCurrency->findData(cfg->ReadString(kNettingSection, QStringLiteral("currency"), QString()));
    // If the saved currency differs from the current one, this runs the currency handler, which
    // finds the matching account and reloads. A currency no longer listed gives -1 and leaves the
    // selection alone.
    if (currency >= 0)
        cmbCurrency->setCurrentIndex(currency);
    else if (cmbCurrency->currentIndex() < 0 && cmbCurrency->count() > 0)
        cmbCurrency->setCurrentIndex(0);
    // This id is written by PrintReport when a report is run, not by SaveState. A report that is
    // no longer linked is not found, and the first one stays selected.
    const int report = cmbReports->findData(
        QVariant(qint64(cfg->ReadInteger(kNettingSection, QStringLiteral("last_report_id"), 0))));
    if (report >= 0)
        cmbReports->setCurrentIndex(report);
}

void TframeNettingBalance::SaveState()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    cfg->WriteString(kNettingSection, QStringLiteral("currency"), cmbCurrency->currentData().toString());
    cfg->WriteBoolean(kNettingSection, QStringLiteral("chkDontClose"), chkDontClose->isChecked());
    cfg->WriteBoolean(kNettingSection, QStringLiteral("chkShowReport"), chkShowReport->isChecked());
}

// Returns a reference to the stored function, so another one can be put in its place; the add
// button and EditRow call through it. It has to return true only when the bill was filled in and
// accepted.
std::function<bool(QWidget *, TNettingRoutines::TBillB &)> &TframeNettingBalance::EditBillDialog()
{
    static std::function<bool(QWidget *, TNettingRoutines::TBillB &)> f = [](QWidget *AOwner, TNettingRoutines::TBillB &ABill) {
        QDialog d(AOwner);
        d.setWindowTitle(u"Счёт от Оператора"_qs);
        auto *f = new QFormLayout(&d);
        auto *b = DateEdit(&d, ABill.BeginDate), *e = DateEdit(&d, ABill.EndDate);
        auto *name = new QLineEdit(ABill.Name, &d), *sum = new QLineEdit(ABill.Sum, &d);
        sum->setValidator(SumValidator(sum));
        f->addRow(u"Дата начала"_qs, b);
        f->addRow(u"Дата окончания"_qs, e);
        f->addRow(u"Номер счёта"_qs, name);
        f->addRow(u"Сумма"_qs, sum);
        auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        f->addRow(bb);
        // The bill is written only after this point, so Cancel leaves the caller's data unchanged.
        if (d.exec() != QDialog::Accepted)
            return false;
        ABill.BeginDate = b->date();
        ABill.EndDate = e->date();
        ABill.Name = name->text();
        ABill.Sum = sum->text().replace(u',', u'.');
        return true;
    };
    return f;
}

// Works like EditBillDialog: a replaceable function that changes the payment only when it returns
// true. The side is shown as text but kept as A or B in the item data.
std::function<bool(QWidget *, TNettingRoutines::TPayment &)> &TframeNettingBalance::EditPaymentDialog()
{
    static std::function<bool(QWidget *, TNettingRoutines::TPayment &)> f = [](QWidget *AOwner, TNettingRoutines::TPayment &APay) {
        QDialog d(AOwner);
        d.setWindowTitle(u"Платёж"_qs);
        auto *f = new QFormLayout(&d);
        auto *side = new QComboBox(&d);
        side->addItem(u"от Оператора"_qs, u"A"_qs);
        side->addItem(u"Оператору"_qs, u"B"_qs);
        side->setCurrentIndex(APay.Side == u"B"_qs ? 1 : 0);
        // A saved payment keeps its side: it lives in its side's list.
        side->setEnabled(APay.Id == 0);
        auto *dt = DateEdit(&d, APay.OperDt);
        auto *sum = new QLineEdit(APay.Sum, &d), *remark = new QLineEdit(APay.Remark, &d);
        sum->setValidator(SumValidator(sum));
        f->addRow(u"Сторона"_qs, side);
        f->addRow(u"Дата"_qs, dt);
        f->addRow(u"Сумма"_qs, sum);
        f->addRow(u"Примечание"_qs, remark);
        auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        f->addRow(bb);
        if (d.exec() != QDialog::Accepted)
            return false;
        APay.Side = side->currentData().toString();
        APay.OperDt = dt->date();
        APay.Sum = sum->text().replace(u',', u'.');
        APay.Remark = remark->text();
        return true;
    };
    return f;
}

namespace {

// The id is left out because a row is compared with its own stored copy at the same index. Sums
// are compared as text, so changing 100 to 100.00 counts as a change.
bool Same(const TNettingRoutines::TBillB &A, const TNettingRoutines::TBillB &B)
{
    return A.Deleted == B.Deleted && A.BeginDate == B.BeginDate && A.EndDate == B.EndDate && A.Name == B.Name && A.Sum == B.Sum;
}

bool Same(const TNettingRoutines::TPayment &A, const TNettingRoutines::TPayment &B)
{
    return A.Deleted == B.Deleted && A.Side == B.Side && A.OperDt == B.OperDt && A.Sum == B.Sum && A.Remark == B.Remark;
}

// How a row moves the end balance: bills from the operator and his payments add, ours subtract.
QString Signed(const TNettingRoutines::TPayment &P, const QString &ASum)
{
    return P.Side == u"A"_qs ? ASum : u"-"_qs + ASum;
}

} // namespace

// Pairs each row with its stored copy by index. This holds because saved rows are never removed or
// moved, only flagged Deleted; a flagged row differs from its copy and so reaches Save through
// this list.
QList<TNettingRoutines::TBillB> TframeNettingBalance::ChangedBills() const
{
    QList<TNettingRoutines::TBillB> r;
    for (int i = 0; i < FBillsB.size() && i < FStoredBills.size(); ++i)
        if (!Same(FBillsB[i], FStoredBills[i]))
            r << FBillsB[i];
    return r;
}

// Same pairing by index as for the bills. Side A and side B payments share one list, so the order
// set in Refresh must be the same in both copies.
QList<TNettingRoutines::TPayment> TframeNettingBalance::ChangedPayments() const
{
    QList<TNettingRoutines::TPayment> r;
    for (int i = 0; i < FPayments.size() && i < FStoredPayments.size(); ++i)
        if (!Same(FPayments[i], FStoredPayments[i]))
            r << FPayments[i];
    return r;
}

// Only the data are reset; the grids show it after the Refresh that callers run next. The start
// balance is cleared last because its textChanged signal runs UpdateState, which then already sees
// the restored lists.
void TframeNettingBalance::ForgetChanges()
{
    FNewBills.clear();
    FNewPayments.clear();
    FBillsB = FStoredBills;
    FPayments = FStoredPayments;
    edSetStartBalance->clear();
}

void TframeNettingBalance::EditRow(QTableWidget *AGrid, int ARow)
{
    if (AGrid == gridBillsB && ARow >= 0 && ARow < FBillRows.size()) {
        const int i = FBillRows[ARow];
        // A row code of zero or more is an index into the saved rows, a negative one points into
        // the new rows: -1 is new row 0, -3 is new row 2. ShowLists builds these codes.
        TNettingRoutines::TBillB &b = i >= 0 ? FBillsB[i] : FNewBills[-1 - i];
        // The dialog works on a copy, so whatever it does to it before a Cancel never reaches the
        // list.
        TNettingRoutines::TBillB edited = b;
        if (EditBillDialog()(this, edited))
            b = edited;
    } else if ((AGrid == gridPaymA || AGrid == gridPaymB) && ARow >= 0) {
        const QList<int> &rows = AGrid == gridPaymA ? FPaymARows : FPaymBRows;
        if (ARow >= rows.size())
            return;
        const int i = rows[ARow];
        TNettingRoutines::TPayment &p = i >= 0 ? FPayments[i] : FNewPayments[-1 - i];
        TNettingRoutines::TPayment edited = p;
        if (EditPaymentDialog()(this, edited)) {
            // The dialog locks the side of a saved payment, but the dialog can be replaced, so the
            // rule is enforced here as well. An unsaved payment may change sides, and ShowLists
            // then moves it to the other grid.
            if (p.Id > 0)
                edited.Side = p.Side;
            p = edited;
        }
    } else {
        return;
    }
    ShowLists();
}

void TframeNettingBalance::DeleteRow(QTableWidget *AGrid, int ARow)
{
    // Picks the row codes that belong to the grid. A grid without such codes gives null, which
    // makes the read-only lists undeletable.
    const QList<int> *rows = AGrid == gridBillsB ? &FBillRows : AGrid == gridPaymA ? &FPaymARows : AGrid == gridPaymB ? &FPaymBRows : nullptr;
    if (!rows || ARow < 0 || ARow >= rows->size())
        return;
    const int i = (*rows)[ARow];
    if (AGrid == gridBillsB) {
        // A saved row is only flagged: removing it would shift the pairing with FStoredBills, and
        // Save would never learn of the deletion.
        if (i >= 0)
            FBillsB[i].Deleted = true;
        else
            FNewBills.removeAt(-1 - i);
    } else {
        // As with the bills, a saved payment is flagged and a new one is simply taken out of the
        // list.
        if (i >= 0)
            FPayments[i].Deleted = true;
        else
            FNewPayments.removeAt(-1 - i);
    }
    // The codes have to be rebuilt at once. After new row 0 is removed, the row that had the code
    // -2 has become -1.
    ShowLists();
}

void TframeNettingBalance::FillReports()
{
    cmbReports->clear();
    // Without a report module the list stays empty and the panel below it stays hidden.
    if (TDR *dr = TDR::Instance())
        for (const TReportLink &l : dr->LinkedReports(u"bvx_netting_balance"_qs))
            cmbReports->addItem(l.ReportName, l.ReportID);
    pnlPrintDoc->setVisible(cmbReports->count() > 0);
}

// Runs the chosen report for the client, currency and period on screen. Apply calls it last, after
// the save and the reload, so the report finds the saved data.
void TframeNettingBalance::PrintReport()
{
    TDR *dr = TDR::Instance();
    // isHidden() tells whether the panel itself was hidden, while isVisible() would also be false
    // when just the window around it is not on screen.
    if (!dr || pnlPrintDoc->isHidden() || !chkShowReport->isChecked() || cmbReports->currentIndex() < 0)
        return;
    const qint64 id = cmbReports->currentData().toLongLong();
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteInteger(kNettingSection, QStringLiteral("last_report_id"), int(id));
    if (id <= 0)
        return;
    // Copied into locals so that the lambda below captures the values themselves and does not
    // depend on this frame or on later changes to it.
    const qint64 client = FClientId;
    const QString clientName = FClientName, currency = FCurrency;
    const QDate from = edFrom->date(), to = edTo->date();
    // The data are committed already; a failing report is shown as a warning and changes nothing.
    const auto keep = dr->ShowError;
    dr->ShowError = [this](const QString &AMessage) {
        WarningDlg(this, u"Отчёт не выведен: "_qs + AMessage, {bvx_mbOK});
    };
    // Puts the previous handler back on every way out, an exception included. Otherwise the shared
    // report object would keep a handler that points to this frame after the frame is gone.
    struct Restore
    {
        TDR *Dr;
        std::function<void(const QString &)> Old;
        ~Restore() { Dr->ShowError = Old; }
    } restore{dr, keep};
    dr->ShowContextReport(this, id, {}, u"TframeNettingBalance"_qs, u"bvx_netting_balance"_qs,
                          [=](TrEngine &E) {
                              E.SetVariable(u"FormClientID"_qs, client);
                              E.SetVariable(u"FormClientName"_qs, clientName);
                              E.SetVariable(u"FormCurrency"_qs, currency);
                              E.SetVariable(u"FormPeriodFrom"_qs, from);
                              E.SetVariable(u"FormPeriodTo"_qs, to);
                          });
}

void TframeNettingBalance::SetConnection(TbuDBConnection *ADB)
{
    FDB = ADB;
    if (!FDB)
        return;
    GuardedCall([this] {
        // Clearing and filling the combo box changes its current index. The flag keeps those
        // signals from starting a reload for each step.
        FRefreshing = true;
        cmbCurrency->clear();
        for (const auto &c : TPinRoutines::Currencies(FDB))
            cmbCurrency->addItem(c.first, c.first);
        // RUB is preferred, else the first currency. With an empty list nothing is selected,
        // FCurrency becomes empty, Refresh loads no account and OK stays disabled.
        cmbCurrency->setCurrentIndex(cmbCurrency->findData(u"RUB"_qs) >= 0 ? cmbCurrency->findData(u"RUB"_qs) : 0);
        FCurrency = cmbCurrency->currentData().toString();
        FRefreshing = false;
        Refresh();
    });
}

// Switches to another client without asking, dropping unsaved rows of the previous one. The same
// id again does nothing, so repeated calls keep what was entered.
void TframeNettingBalance::SetClient(qint64 AClientId)
{
    if (AClientId == FClientId)
        return;
    FClientId = AClientId;
    // An empty name makes ShowClientName look it up; the zero account below makes Refresh search
    // by currency.
    FClientName.clear();
    FAccountId = 0;
    ForgetChanges();
    GuardedCall([this] { Refresh(); });
}

void TframeNettingBalance::SelectClient()
{
    // The chooser works on copies, so when it returns false the current client and the unsaved
    // rows stay as they were.
    qint64 id = FClientId;
    QString name = FClientName;
    if (!TframePINCardGroupOper::ChooseClientHook()(this, id, name))
        return;
    FClientId = id;
    // The name comes with the choice, so ShowClientName needs no query unless it is empty.
    FClientName = name;
    FAccountId = 0;
    ForgetChanges();
    GuardedCall([this] { Refresh(); });
}

// The name is read from the database just once per client: FClientName serves as the cache, and it
// is emptied when SetClient changes the client.
void TframeNettingBalance::ShowClientName()
{
    if (FClientId > 0 && FClientName.isEmpty() && FDB)
        FClientName = TNettingRoutines::ClientName(FDB, FClientId);
    lblClientName->setText(FClientId > 0 && !FClientName.isEmpty() ? FClientName : u"Выберите клиента"_qs);
}

// Called from Refresh while FRefreshing is set, as filling the box emits index changes that the
// account handler would take for a choice.
void TframeNettingBalance::LoadAccounts()
{
    cmbAccount->clear();
    for (const TNettingRoutines::TAccount &a : TNettingRoutines::Accounts(FDB, FClientId)) {
        cmbAccount->addItem(a.Name + u" ["_qs + a.Currency + u']', a.Id);
        // The currency is kept beside the id, under the role where the account handler reads it.
        cmbAccount->setItemData(cmbAccount->count() - 1, a.Currency, Qt::UserRole + 1);
    }
    // When no account was found the id is 0, which matches no entry, and the box shows no
    // selection.
    cmbAccount->setCurrentIndex(cmbAccount->findData(FAccountId));
}

// Any text in the start balance counts as a change, even one equal to the present balance. New
// rows count by their presence, saved rows by their difference from the stored copies.
bool TframeNettingBalance::Modified() const
{
    return !FNewBills.isEmpty() || !FNewPayments.isEmpty() || !edSetStartBalance->Decimal().isEmpty()
           || !ChangedBills().isEmpty() || !ChangedPayments().isEmpty();
}

// Reads the chosen client, account and period again and redraws everything. FNewBills,
// FNewPayments and the typed start balance are not cleared here, so unsaved new rows outlive a
// change of period; dropping them is the work of ForgetChanges.
void TframeNettingBalance::Refresh()
{
    FRefreshing = true;
    FBillsB.clear();
    FPayments.clear();
    FStoredBills.clear();
    FStoredPayments.clear();
    FSummary = {};
    // These two grids are filled directly below and not by ShowLists, so they have to be emptied
    // here, or the rows of the previous client would remain when nothing is loaded.
    gridBillsA->setRowCount(0);
    gridCorrs->setRowCount(0);
    cmbAccount->clear();
    try {
        ShowClientName();
        if (FClientId > 0 && FDB && cmbCurrency->currentIndex() >= 0) {
            // A chosen account brings its currency; else the currency finds the account.
            if (FAccountId)
                cmbCurrency->setCurrentIndex(cmbCurrency->findData(FCurrency));
            else {
                FCurrency = cmbCurrency->currentData().toString();
                // Zero means the client has no account in this currency. The lists then stay
                // empty, but new rows can still be entered, and Apply takes the account id that
                // Save returns.
                FAccountId = TNettingRoutines::FindAccount(FDB, FClientId, FCurrency);
            }
            // Follows the lookup above because it selects the entry of FAccountId.
            LoadAccounts();
            if (FAccountId) {
                const QDate from = edFrom->date(), to = edTo->date();
                FSummary = TNettingRoutines::Summary(FDB, FAccountId, from, to);
                const auto billsA = TNettingRoutines::BillsA(FDB, FAccountId, from, to);
                gridBillsA->setRowCount(billsA.size());
                for (int r = 0; r < billsA.size(); ++r)
                    SetRow(gridBillsA, r, {billsA[r].BillDate, billsA[r].DocType, billsA[r].BillGroup, billsA[r].BeginDate,
                                           billsA[r].EndDate, billsA[r].BillNumber, Money(billsA[r].Sum), billsA[r].Currency});
                // The working list and its stored copy are set together, so right after loading no
                // row counts as changed.
                FStoredBills = FBillsB = TNettingRoutines::BillsB(FDB, FAccountId, from, to);
                // Side A goes first, then side B, in one list; ShowLists splits them again by
                // Side.
                FStoredPayments = FPayments = TNettingRoutines::Payments(FDB, FAccountId, u"A"_qs, from, to)
                                              + TNettingRoutines::Payments(FDB, FAccountId, u"B"_qs, from, to);
                const auto corrs = TNettingRoutines::Corrections(FDB, FAccountId, from, to);
                gridCorrs->setRowCount(corrs.size());
                for (int r = 0; r < corrs.size(); ++r)
                    SetRow(gridCorrs, r, {corrs[r].OperDt, Money(corrs[r].Sum), corrs[r].Remark});
            }
        }
    } catch (...) {
        // The flag must not stay set after an error, or the date and combo box handlers would
        // ignore the user from then on. What was loaded so far is shown, and the error goes on to
        // the caller.
        FRefreshing = false;
        ShowLists();
        throw;
    }
    FRefreshing = false;
    ShowLists();
}

void TframeNettingBalance::ShowLists()
{
    // Deleted rows are not shown; each grid row remembers where its row lives.
    FBillRows.clear();
    // Saved rows come first, then new ones. With three saved bills, the second deleted, and one
    // new bill, the codes are 0, 2 and -1. Using -1 - i keeps new row 0 apart from saved row 0.
    for (int i = 0; i < FBillsB.size(); ++i)
        if (!FBillsB[i].Deleted)
            FBillRows << i;
    for (int i = 0; i < FNewBills.size(); ++i)
        FBillRows << -1 - i;
    gridBillsB->setRowCount(FBillRows.size());
    for (int r = 0; r < FBillRows.size(); ++r) {
        const int i = FBillRows[r];
        const TNettingRoutines::TBillB &b = i >= 0 ? FBillsB[i] : FNewBills[-1 - i];
        SetRow(gridBillsB, r, {Day(b.BeginDate), Day(b.EndDate), b.Name, Money(b.Sum)});
    }
    FPaymARows.clear();
    FPaymBRows.clear();
    // The codes index the joined payments list and not a list per side, so a side B row may well
    // start at a number above zero.
    for (int i = 0; i < FPayments.size(); ++i)
        if (!FPayments[i].Deleted)
            (FPayments[i].Side == u"A"_qs ? FPaymARows : FPaymBRows) << i;
    for (int i = 0; i < FNewPayments.size(); ++i)
        (FNewPayments[i].Side == u"A"_qs ? FPaymARows : FPaymBRows) << -1 - i;
    // Both payment grids are drawn by the same code, each with its own row codes.
    for (auto [grid, rows] : {std::pair{gridPaymA, &FPaymARows}, std::pair{gridPaymB, &FPaymBRows}}) {
        grid->setRowCount(rows->size());
        for (int r = 0; r < rows->size(); ++r) {
            const int i = (*rows)[r];
            const TNettingRoutines::TPayment &p = i >= 0 ? FPayments[i] : FNewPayments[-1 - i];
            SetRow(grid, r, {Day(p.OperDt), Money(p.Sum), p.Remark});
        }
    }
    for (QTableWidget *g : {gridBillsA, gridBillsB, gridPaymA, gridPaymB, gridCorrs})
        g->resizeColumnsToContents();
    // Adding, editing, deleting and reloading all end in ShowLists, so the totals and buttons are
    // brought up to date from here.
    UpdateState();
}

// Derives everything that depends on the data without changing the data: both balances, the
// corrections tab and the buttons. It can therefore be called after any change, in any order.
void TframeNettingBalance::UpdateState()
{
    lblBegBalance->setText(FAccountId ? Money(FSummary.Start) : u"-"_qs);
    // The end balance with the unsaved rows: the database's own sum of what is saved, moved by
    // the new rows and the new start balance, each an exact decimal.
    QString end;
    if (FDB) {
        QStringList parts{FAccountId ? FSummary.End : u"0"_qs};
        // A new start balance moves the end by the difference to the old one. With a start of 100,
        // an end of 250 and a new start of 120 the parts 250, 120 and -100 make 270.
        if (!edSetStartBalance->Decimal().isEmpty())
            parts << edSetStartBalance->Decimal() << u"-"_qs + (FAccountId ? FSummary.Start : u"0"_qs);
        for (const auto &b : FNewBills)
            parts << b.Sum;
        for (const auto &p : FNewPayments)
            parts << Signed(p, p.Sum);
        // A changed saved row moves the balance by its new sum less its stored one.
        for (int i = 0; i < FBillsB.size() && i < FStoredBills.size(); ++i)
            if (!Same(FBillsB[i], FStoredBills[i])) {
                parts << u"-"_qs + FStoredBills[i].Sum;
                if (!FBillsB[i].Deleted)
                    parts << FBillsB[i].Sum;
            }
        for (int i = 0; i < FPayments.size() && i < FStoredPayments.size(); ++i)
            if (!Same(FPayments[i], FStoredPayments[i])) {
                parts << u"-"_qs + Signed(FStoredPayments[i], FStoredPayments[i].Sum);
                if (!FPayments[i].Deleted)
                    parts << Signed(FPayments[i], FPayments[i].Sum);
            }
        end = TNettingRoutines::SumOf(FDB, parts);
    }
    // A client without an account still gets an end balance once rows are entered, counted from
    // zero. With neither an account nor changes there is nothing to show.
    lblEndBalance->setText(FAccountId || Modified() ? Money(end) : u"-"_qs);
    // Tab 4 is the corrections grid. The conversion to double serves only the comparison with
    // zero; no shown amount passes through it.
    tabs->setTabVisible(4, !FSummary.Corrections.isEmpty() && FSummary.Corrections.toDouble() != 0);
    const bool ready = FClientId > 0 && !FCurrency.isEmpty();
    const bool printing = !pnlPrintDoc->isHidden() && chkShowReport->isChecked();
    // OK is also enabled without changes when a report is ticked, since Apply then skips saving
    // and goes on to the report.
    btnOk->setEnabled(ready && (Modified() || printing));
    // When Cancel closes the window it is always available; when it only undoes, it needs
    // something to undo.
    btnCancel->setEnabled(!chkDontClose->isChecked() || (ready && Modified()));
    QWidget *page = tabs->currentWidget();
    // The buttons depend on the tab alone. Whether a row is selected is checked in EditRow and
    // DeleteRow.
    const bool editable = page == gridBillsB || page == gridPaymA || page == gridPaymB;
    btnEditRow->setEnabled(editable);
    btnDeleteRow->setEnabled(editable);
}

// The bill waits in memory until Apply; it shows in the grid and counts in the end balance at
// once.
void TframeNettingBalance::AddBillB(const TNettingRoutines::TBillB &ABill)
{
    FNewBills << ABill;
    ShowLists();
}

// The Side of the payment decides which of the two grids shows it and whether it raises or lowers
// the end balance.
void TframeNettingBalance::AddPayment(const TNettingRoutines::TPayment &APayment)
{
    FNewPayments << APayment;
    ShowLists();
}

// Saves what has changed, reloads and prints the ticked report. Returns false when saving threw,
// and then the unsaved rows are kept so that the user can try again.
bool TframeNettingBalance::Apply()
{
    bool ok = false;
    GuardedCall([&] {
        // Only the report asked for: nothing to save.
        if (Modified())
            FAccountId = TNettingRoutines::Save(FDB, FClientId, FAccountId, FCurrency, edFrom->date(),
                                                edSetStartBalance->Decimal(), FNewBills + ChangedBills(),
                                                FNewPayments + ChangedPayments());
        // Reached only when Save did not throw.
        ok = true;
    });
    if (ok) {
        // The new rows have to go before Refresh: they now come back from the database as saved
        // rows and would otherwise be listed and counted twice.
        FNewBills.clear();
        FNewPayments.clear();
        edSetStartBalance->clear();
        GuardedCall([this] { Refresh(); });
        // Runs after a successful Apply even when nothing had to be saved.
        PrintReport();
    }
    return ok;
}

// ---- currency rates ----

TfrmCurrRate::TfrmCurrRate(TbuDBConnection *ADB, const TCurrRatesRoutines::TRate &AOld,
                           const TCurrRatesRoutines::TRate &AInitial, QWidget *AParent)
    : QDialog(AParent), FDB(ADB), FOld(AOld)
{
    setObjectName(QStringLiteral("frmCurrRate"));
    // An old rate without a source currency means that a new one is being created. AInitial only
    // fills in the fields and has no say in this.
    setWindowTitle(AOld.From.isEmpty() ? u"Курсы валют (создать)"_qs : u"Курсы валют (редактировать)"_qs);
    auto *v = new QVBoxLayout(this);
    auto *line1 = new QHBoxLayout;
    edDate = DateEdit(this, AInitial.Date.isValid() ? AInitial.Date : QDate::currentDate());
    line1->addWidget(new QLabel(u"на"_qs, this));
    line1->addWidget(edDate);
    line1->addStretch(1);
    v->addLayout(line1);
    auto *line2 = new QHBoxLayout;
    auto *one = new QLabel(u"1"_qs, this);
    auto *eq = new QLabel(u"="_qs, this);
    QFont bold = one->font();
    bold.setBold(true);
    one->setFont(bold);
    eq->setFont(bold);
    cmbFrom = new QComboBox(this);
    cmbTo = new QComboBox(this);
    for (QComboBox *c : {cmbFrom, cmbTo}) {
        // The blank first entry is what stays selected when AInitial names no currency or one that
        // is not in the list, so no pair is suggested by accident.
        c->addItem(QString());
        c->addItems(TCurrRatesRoutines::Currencies(FDB));
        c->setMaxVisibleItems(20);
    }
    cmbFrom->setToolTip(u"Валюта из"_qs);
    cmbTo->setToolTip(u"Валюта в"_qs);
    cmbFrom->setCurrentText(AInitial.From);
    cmbTo->setCurrentText(AInitial.To);
    edRate = new QLineEdit(AInitial.Rate, this);
    // A rate has no sign, up to 12 whole digits and up to four decimals after a point.
    edRate->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,12}([.][0-9]{0,4})?")), edRate));
    line2->addWidget(one);
    line2->addWidget(cmbFrom);
    line2->addWidget(eq);
    line2->addWidget(edRate);
    line2->addWidget(cmbTo);
    v->addLayout(line2);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

TCurrRatesRoutines::TRate TfrmCurrRate::Rate() const
{
    return {cmbFrom->currentText(), cmbTo->currentText(), edDate->date(), edRate->text().trimmed(), QString()};
}

// The OK button reaches this override through the virtual accept slot. The dialog closes only at
// the last step, so an error from the check or from Save leaves it open with the input intact.
void TfrmCurrRate::accept()
{
    GuardedCall([this] {
        const TCurrRatesRoutines::TRate r = Rate();
        // A blank source currency stops here, and so does a pair such as USD to USD.
        if (r.From.isEmpty() || r.From == r.To)
            throw EbvxException(u"Неверно заданы валюты"_qs);
        // FOld goes along as the rate was when the dialog opened: empty for a new rate, the listed
        // row for an edit.
        TCurrRatesRoutines::Save(FDB, FOld, r);
        QDialog::accept();
    });
}

TframeCurrRates::TframeCurrRates(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameCurrRates"));
    setWindowTitle(u"Курсы валют"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btnNew = new QPushButton(u"Новый курс"_qs, this);
    btnEdit = new QPushButton(u"Изменить курс"_qs, this);
    btnDelete = new QPushButton(u"Удалить курс"_qs, this);
    btnRefresh = new QPushButton(u"Обновить"_qs, this);
    for (QPushButton *b : {btnNew, btnEdit, btnDelete, btnRefresh})
        bar->addWidget(b);
    bar->addSpacing(12);
    // Both limits start unticked, so the list is not bounded by date until the user asks for it;
    // the dates beside them are just ready values.
    chkFrom = new QCheckBox(u"с"_qs, this);
    edFrom = DateEdit(this, QDate(QDate::currentDate().year(), 1, 1));
    chkTo = new QCheckBox(u"по"_qs, this);
    edTo = DateEdit(this, QDate::currentDate());
    bar->addWidget(chkFrom);
    bar->addWidget(edFrom);
    bar->addWidget(chkTo);
    bar->addWidget(edTo);
    bar->addStretch(1);
    v->addLayout(bar);
    grid = Grid(this, {u"Валюта"_qs, u"Курс"_qs, u"Дата"_qs, u"Сотрудник"_qs});
    // Editing and deleting work on the one current row, so selecting several would promise more
    // than they do.
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    v->addWidget(grid, 1);
    // NewRate, EditRate, DeleteRate and Refresh let their exceptions out; the guard sits here at
    // the signal, before they could reach the Qt event loop.
    connect(btnNew, &QPushButton::clicked, this, [this] { GuardedCall([this] { NewRate(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { GuardedCall([this] { EditRate(); }); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { GuardedCall([this] { EditRate(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { GuardedCall([this] { DeleteRate(); }); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { GuardedCall([this] { Refresh(); }); });
    for (QCheckBox *c : {chkFrom, chkTo})
        connect(c, &QCheckBox::toggled, this, [this] { GuardedCall([this] { Refresh(); }); });
    for (QDateEdit *e : {edFrom, edTo})
        connect(e, &QDateEdit::dateChanged, this, [this] { GuardedCall([this] { Refresh(); }); });
    // Comes last because the Refresh it starts reads the filter fields and fills the grid.
    SetConnection(CurrentDBConnection());
    resize(560, 420);
}

void TframeCurrRates::SetConnection(TbuDBConnection *ADB)
{
    FDB = ADB;
    if (FDB)
        GuardedCall([this] { Refresh(); });
}

// Grid row r always shows FRates[r]; EditRate and DeleteRate rely on this. An invalid QDate stands
// for an unticked limit.
void TframeCurrRates::Refresh()
{
    FRates = TCurrRatesRoutines::Rates(FDB, chkFrom->isChecked() ? edFrom->date() : QDate(),
                                       chkTo->isChecked() ? edTo->date() : QDate());
    grid->setRowCount(FRates.size());
    for (int r = 0; r < FRates.size(); ++r) {
        const auto &x = FRates[r];
        // A rate of 90.5 from USD to RUB reads as "1 [USD]" and "90.5 [RUB]" in the first two
        // columns.
        SetRow(grid, r, {u"1 [%1]"_qs.arg(x.From), u"%1 [%2]"_qs.arg(x.Rate, x.To), Day(x.Date), x.UserName});
        grid->item(r, 0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->item(r, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    grid->resizeColumnsToContents();
}

void TframeCurrRates::NewRate()
{
    TCurrRatesRoutines::TRate initial;
    initial.Date = QDate::currentDate();
    // The current row's pair is the likely next one.
    if (grid->currentRow() >= 0 && grid->currentRow() < FRates.size()) {
        initial.From = FRates[grid->currentRow()].From;
        initial.To = FRates[grid->currentRow()].To;
    }
    // The old rate passed here is a temporary that is gone after this statement, so the dialog
    // must keep its own copy of it.
    TfrmCurrRate dlg(FDB, {}, initial, this);
    if (dlg.exec() == QDialog::Accepted)
        Refresh();
}

void TframeCurrRates::EditRate()
{
    const int r = grid->currentRow();
    // The current row is -1 when none is chosen, for instance after a double click is not what led
    // here.
    if (r < 0 || r >= FRates.size())
        return;
    TfrmCurrRate dlg(FDB, FRates[r], FRates[r], this);
    if (dlg.exec() == QDialog::Accepted) {
        Refresh();
        // Refresh rebuilt the list, so this returns to the same position, which may hold another
        // rate if the order changed. The bound covers a list that became shorter.
        grid->selectRow(qMin(r, grid->rowCount() - 1));
    }
}

void TframeCurrRates::DeleteRate()
{
    const int r = grid->currentRow();
    if (r < 0 || r >= FRates.size())
        return;
    if (ConfirmationDlg(this, u"Вы действительно хотите удалить %1?"_qs.arg(u"курс валют"_qs), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // If this throws, the lines below are skipped and the list stays as it was.
    TCurrRatesRoutines::Delete(FDB, FRates[r]);
    Refresh();
    // After deleting the last of three rows the index 2 is cut to 1, so a neighbouring row is
    // selected and the next action has a target.
    if (grid->rowCount() > 0)
        grid->selectRow(qMin(r, grid->rowCount() - 1));
}

#include "moc_netting_rates.cpp"
