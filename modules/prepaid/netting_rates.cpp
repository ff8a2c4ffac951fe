// Netting balance window and currency rates (see the header).
#include "prepaid/netting_rates.h"

#include "prepaid/data/pin_routines.h"

#include "base/db_connection.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/message_dialog.h"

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
#include <QVBoxLayout>

namespace {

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

// "#,##0.00" of a decimal text, without passing through a double.
QString Money(const QString &ADecimal)
{
    if (ADecimal.isEmpty())
        return u"-"_qs;
    QString s = ADecimal;
    const bool negative = s.startsWith(u'-');
    if (negative)
        s.remove(0, 1);
    QString whole = s.section(u'.', 0, 0), frac = s.section(u'.', 1, 1);
    frac = (frac + u"00"_qs).left(2);
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u' ');
    return (negative ? u"-"_qs : QString()) + whole + u'.' + frac;
}

QRegularExpressionValidator *SumValidator(QObject *AParent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{1,15}([.][0-9]{0,2})?")), AParent);
}

} // namespace

// ---- netting ----

TframeNettingBalance::TframeNettingBalance(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameNettingBalance"));
    setWindowTitle(u"Взаимозачёт"_qs);
    auto *v = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    cmbClient = new QComboBox(this);
    cmbCurrency = new QComboBox(this);
    auto *period = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    edFrom = DateEdit(this, QDate(today.year(), 1, 1));
    edTo = DateEdit(this, QDate(today.year(), 12, 31));
    period->addWidget(edFrom);
    period->addWidget(new QLabel(u"по"_qs, this));
    period->addWidget(edTo);
    btnRefresh = new QPushButton(u"Обновить"_qs, this);
    period->addWidget(btnRefresh);
    period->addStretch(1);
    top->addRow(u"Клиент:"_qs, cmbClient);
    top->addRow(u"Валюта:"_qs, cmbCurrency);
    top->addRow(u"Период:"_qs, period);
    v->addLayout(top);
    auto *balances = new QFormLayout;
    lblBegBalance = new QLabel(u"-"_qs, this);
    lblBegBalance->setObjectName(QStringLiteral("edBegBalance"));
    edSetStartBalance = new QLineEdit(this);
    edSetStartBalance->setValidator(SumValidator(edSetStartBalance));
    lblEndBalance = new QLabel(u"-"_qs, this);
    lblEndBalance->setObjectName(QStringLiteral("edEndBalance"));
    QFont bold = lblEndBalance->font();
    bold.setBold(true);
    lblEndBalance->setFont(bold);
    balances->addRow(u"Начальный остаток:"_qs, lblBegBalance);
    balances->addRow(u"Новый начальный остаток:"_qs, edSetStartBalance);
    balances->addRow(u"Конечный остаток:"_qs, lblEndBalance);
    v->addLayout(balances);
    tabs = new QTabWidget(this);
    gridBillsA = Grid(tabs, {u"Дата выставления"_qs, u"Тип документа"_qs, u"Номер счёта"_qs, u"Дата начала"_qs,
                             u"Дата окончания"_qs, u"Сумма"_qs});
    gridBillsB = Grid(tabs, {u"Дата начала"_qs, u"Дата окончания"_qs, u"Номер счёта"_qs, u"Сумма"_qs});
    gridPaymA = Grid(tabs, {u"Дата"_qs, u"Сумма"_qs, u"Примечание"_qs});
    gridPaymB = Grid(tabs, {u"Дата"_qs, u"Сумма"_qs, u"Примечание"_qs});
    gridCorrs = Grid(tabs, {u"Дата"_qs, u"Сумма"_qs, u"Примечание"_qs});
    tabs->addTab(gridBillsA, u"Счета Оператору"_qs);
    tabs->addTab(gridBillsB, u"Счета от Оператора"_qs);
    tabs->addTab(gridPaymA, u"Платежи от Оператора"_qs);
    tabs->addTab(gridPaymB, u"Платежи Оператору"_qs);
    tabs->addTab(gridCorrs, u"Коррекции баланса"_qs);
    v->addWidget(tabs, 1);
    auto *bar = new QHBoxLayout;
    btnAddBill = new QPushButton(u"Добавить счёт от Оператора..."_qs, this);
    btnAddPayment = new QPushButton(u"Добавить платёж..."_qs, this);
    chkDontClose = new QCheckBox(u"Не закрывать окно при нажатии кнопок OK/Отмена"_qs, this);
    chkDontClose->setChecked(true);
    btnOk = new QPushButton(u"OK"_qs, this);
    btnCancel = new QPushButton(u"Отмена"_qs, this);
    bar->addWidget(btnAddBill);
    bar->addWidget(btnAddPayment);
    bar->addStretch(1);
    bar->addWidget(chkDontClose);
    bar->addWidget(btnOk);
    bar->addWidget(btnCancel);
    v->addLayout(bar);

    const auto refresh = [this] {
        if (!FRefreshing)
            GuardedCall([this] { Refresh(); });
    };
    connect(btnRefresh, &QPushButton::clicked, this, [this] {
        if (!Modified() || ConfirmationDlg(this, u"Отменить внесённые изменения?"_qs, {bvx_mbOK, bvx_mbCancel}) == mrOk) {
            FNewBills.clear();
            FNewPayments.clear();
            edSetStartBalance->clear();
            GuardedCall([this] { Refresh(); });
        }
    });
    connect(cmbClient, &QComboBox::currentIndexChanged, this, [this, refresh] {
        FClientId = cmbClient->currentData().toLongLong();
        FAccountId = 0;
        refresh();
    });
    connect(cmbCurrency, &QComboBox::currentIndexChanged, this, [this, refresh] {
        FAccountId = 0;
        refresh();
    });
    connect(edFrom, &QDateEdit::dateChanged, this, refresh);
    connect(edTo, &QDateEdit::dateChanged, this, refresh);
    connect(edSetStartBalance, &QLineEdit::textChanged, this, [this] { UpdateState(); });
    connect(chkDontClose, &QCheckBox::toggled, this, [this] { UpdateState(); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (Apply() && !chkDontClose->isChecked())
            window()->close();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (!chkDontClose->isChecked()) {
            window()->close();
            return;
        }
        FNewBills.clear();
        FNewPayments.clear();
        edSetStartBalance->clear();
        GuardedCall([this] { Refresh(); });
    });
    connect(btnAddBill, &QPushButton::clicked, this, [this] {
        QDialog d(this);
        d.setWindowTitle(u"Счёт от Оператора"_qs);
        auto *f = new QFormLayout(&d);
        auto *b = DateEdit(&d, edFrom->date()), *e = DateEdit(&d, edFrom->date());
        auto *name = new QLineEdit(&d), *sum = new QLineEdit(&d);
        sum->setValidator(SumValidator(sum));
        f->addRow(u"Дата начала"_qs, b);
        f->addRow(u"Дата окончания"_qs, e);
        f->addRow(u"Номер счёта"_qs, name);
        f->addRow(u"Сумма"_qs, sum);
        auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        f->addRow(bb);
        if (d.exec() == QDialog::Accepted)
            AddBillB({0, b->date(), e->date(), name->text(), sum->text(), false});
    });
    connect(btnAddPayment, &QPushButton::clicked, this, [this] {
        QDialog d(this);
        d.setWindowTitle(u"Платёж"_qs);
        auto *f = new QFormLayout(&d);
        auto *side = new QComboBox(&d);
        side->addItem(u"от Оператора"_qs, u"A"_qs);
        side->addItem(u"Оператору"_qs, u"B"_qs);
        auto *dt = DateEdit(&d, QDate::currentDate());
        auto *sum = new QLineEdit(&d), *remark = new QLineEdit(&d);
        sum->setValidator(SumValidator(sum));
        f->addRow(u"Сторона"_qs, side);
        f->addRow(u"Дата"_qs, dt);
        f->addRow(u"Сумма"_qs, sum);
        f->addRow(u"Примечание"_qs, remark);
        auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        f->addRow(bb);
        if (d.exec() == QDialog::Accepted)
            AddPayment({0, side->currentData().toString(), dt->date(), sum->text(), remark->text(), false});
    });
    SetConnection(CurrentDBConnection());
    resize(820, 600);
}

void TframeNettingBalance::SetConnection(TbuDBConnection *ADB)
{
    FDB = ADB;
    if (!FDB)
        return;
    GuardedCall([this] {
        FRefreshing = true;
        cmbClient->clear();
        cmbClient->addItem(u"Выберите клиента"_qs, 0);
        for (const auto &c : TNettingRoutines::Clients(FDB))
            cmbClient->addItem(c.second, c.first.toLongLong());
        cmbCurrency->clear();
        for (const auto &c : TPinRoutines::Currencies(FDB))
            cmbCurrency->addItem(c.first, c.first);
        cmbCurrency->setCurrentIndex(cmbCurrency->findData(u"RUB"_qs) >= 0 ? cmbCurrency->findData(u"RUB"_qs) : 0);
        FRefreshing = false;
        Refresh();
    });
}

void TframeNettingBalance::SetClient(qint64 AClientId)
{
    const int i = cmbClient->findData(AClientId);
    if (i >= 0)
        cmbClient->setCurrentIndex(i);
}

bool TframeNettingBalance::Modified() const
{
    return !FNewBills.isEmpty() || !FNewPayments.isEmpty() || !edSetStartBalance->text().trimmed().isEmpty();
}

void TframeNettingBalance::Refresh()
{
    FRefreshing = true;
    FBillsB.clear();
    FPayments.clear();
    FSummary = {};
    gridBillsA->setRowCount(0);
    gridCorrs->setRowCount(0);
    try {
        const QString currency = cmbCurrency->currentData().toString();
        if (FClientId > 0 && !currency.isEmpty()) {
            if (!FAccountId)
                FAccountId = TNettingRoutines::FindAccount(FDB, FClientId, currency);
            if (FAccountId) {
                const QDate from = edFrom->date(), to = edTo->date();
                FSummary = TNettingRoutines::Summary(FDB, FAccountId, from, to);
                const auto billsA = TNettingRoutines::BillsA(FDB, FAccountId, from, to);
                gridBillsA->setRowCount(billsA.size());
                for (int r = 0; r < billsA.size(); ++r)
                    SetRow(gridBillsA, r, {billsA[r].BillDate, billsA[r].DocType, billsA[r].BillNumber, billsA[r].BeginDate,
                                           billsA[r].EndDate, Money(billsA[r].Sum)});
                FBillsB = TNettingRoutines::BillsB(FDB, FAccountId, from, to);
                FPayments = TNettingRoutines::Payments(FDB, FAccountId, u"A"_qs, from, to)
                            + TNettingRoutines::Payments(FDB, FAccountId, u"B"_qs, from, to);
                const auto corrs = TNettingRoutines::Corrections(FDB, FAccountId, from, to);
                gridCorrs->setRowCount(corrs.size());
                for (int r = 0; r < corrs.size(); ++r)
                    SetRow(gridCorrs, r, {corrs[r].OperDt, Money(corrs[r].Sum), corrs[r].Remark});
            }
        }
    } catch (...) {
        FRefreshing = false;
        ShowLists();
        throw;
    }
    FRefreshing = false;
    ShowLists();
}

void TframeNettingBalance::ShowLists()
{
    const QList<TNettingRoutines::TBillB> bills = FBillsB + FNewBills;
    gridBillsB->setRowCount(bills.size());
    for (int r = 0; r < bills.size(); ++r)
        SetRow(gridBillsB, r, {Day(bills[r].BeginDate), Day(bills[r].EndDate), bills[r].Name, Money(bills[r].Sum)});
    QList<TNettingRoutines::TPayment> a, b;
    for (const auto &p : FPayments + FNewPayments)
        (p.Side == u"A"_qs ? a : b) << p;
    for (auto [grid, list] : {std::pair{gridPaymA, &a}, std::pair{gridPaymB, &b}}) {
        grid->setRowCount(list->size());
        for (int r = 0; r < list->size(); ++r)
            SetRow(grid, r, {Day((*list)[r].OperDt), Money((*list)[r].Sum), (*list)[r].Remark});
    }
    for (QTableWidget *g : {gridBillsA, gridBillsB, gridPaymA, gridPaymB, gridCorrs})
        g->resizeColumnsToContents();
    UpdateState();
}

void TframeNettingBalance::UpdateState()
{
    lblBegBalance->setText(FAccountId ? Money(FSummary.Start) : u"-"_qs);
    // The end balance with the unsaved rows: the database's own sum of what is saved, moved by
    // the new rows and the new start balance, each an exact decimal.
    QString end;
    if (FDB) {
        QStringList parts{FAccountId ? FSummary.End : u"0"_qs};
        if (!edSetStartBalance->text().trimmed().isEmpty())
            parts << edSetStartBalance->text().trimmed() << u"-"_qs + (FAccountId ? FSummary.Start : u"0"_qs);
        for (const auto &b : FNewBills)
            parts << b.Sum;
        for (const auto &p : FNewPayments)
            parts << (p.Side == u"A"_qs ? p.Sum : u"-"_qs + p.Sum);
        end = TNettingRoutines::SumOf(FDB, parts);
    }
    lblEndBalance->setText(FAccountId || Modified() ? Money(end) : u"-"_qs);
    tabs->setTabVisible(4, !FSummary.Corrections.isEmpty() && FSummary.Corrections.toDouble() != 0);
    const bool ready = FClientId > 0 && !cmbCurrency->currentData().toString().isEmpty();
    btnOk->setEnabled(ready && Modified());
    btnCancel->setEnabled(!chkDontClose->isChecked() || (ready && Modified()));
}

void TframeNettingBalance::AddBillB(const TNettingRoutines::TBillB &ABill)
{
    FNewBills << ABill;
    ShowLists();
}

void TframeNettingBalance::AddPayment(const TNettingRoutines::TPayment &APayment)
{
    FNewPayments << APayment;
    ShowLists();
}

bool TframeNettingBalance::Apply()
{
    bool ok = false;
    GuardedCall([&] {
        FAccountId = TNettingRoutines::Save(FDB, FClientId, cmbCurrency->currentData().toString(), edFrom->date(),
                                            edSetStartBalance->text(), FNewBills, FNewPayments);
        ok = true;
    });
    if (ok) {
        FNewBills.clear();
        FNewPayments.clear();
        edSetStartBalance->clear();
        GuardedCall([this] { Refresh(); });
    }
    return ok;
}

// ---- currency rates ----

TfrmCurrRate::TfrmCurrRate(TbuDBConnection *ADB, const TCurrRatesRoutines::TRate &AOld,
                           const TCurrRatesRoutines::TRate &AInitial, QWidget *AParent)
    : QDialog(AParent), FDB(ADB), FOld(AOld)
{
    setObjectName(QStringLiteral("frmCurrRate"));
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
        c->addItem(QString());
        c->addItems(TCurrRatesRoutines::Currencies(FDB));
        c->setMaxVisibleItems(20);
    }
    cmbFrom->setCurrentText(AInitial.From);
    cmbTo->setCurrentText(AInitial.To);
    edRate = new QLineEdit(AInitial.Rate, this);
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

void TfrmCurrRate::accept()
{
    GuardedCall([this] {
        const TCurrRatesRoutines::TRate r = Rate();
        if (r.From.isEmpty() || r.From == r.To)
            throw EbvxException(u"Неверно заданы валюты"_qs);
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
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    v->addWidget(grid, 1);
    connect(btnNew, &QPushButton::clicked, this, [this] { GuardedCall([this] { NewRate(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { GuardedCall([this] { EditRate(); }); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { GuardedCall([this] { EditRate(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { GuardedCall([this] { DeleteRate(); }); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { GuardedCall([this] { Refresh(); }); });
    for (QCheckBox *c : {chkFrom, chkTo})
        connect(c, &QCheckBox::toggled, this, [this] { GuardedCall([this] { Refresh(); }); });
    for (QDateEdit *e : {edFrom, edTo})
        connect(e, &QDateEdit::dateChanged, this, [this] { GuardedCall([this] { Refresh(); }); });
    SetConnection(CurrentDBConnection());
    resize(560, 420);
}

void TframeCurrRates::SetConnection(TbuDBConnection *ADB)
{
    FDB = ADB;
    if (FDB)
        GuardedCall([this] { Refresh(); });
}

void TframeCurrRates::Refresh()
{
    FRates = TCurrRatesRoutines::Rates(FDB, chkFrom->isChecked() ? edFrom->date() : QDate(),
                                       chkTo->isChecked() ? edTo->date() : QDate());
    grid->setRowCount(FRates.size());
    for (int r = 0; r < FRates.size(); ++r) {
        const auto &x = FRates[r];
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
    TfrmCurrRate dlg(FDB, {}, initial, this);
    if (dlg.exec() == QDialog::Accepted)
        Refresh();
}

void TframeCurrRates::EditRate()
{
    const int r = grid->currentRow();
    if (r < 0 || r >= FRates.size())
        return;
    TfrmCurrRate dlg(FDB, FRates[r], FRates[r], this);
    if (dlg.exec() == QDialog::Accepted) {
        Refresh();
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
    TCurrRatesRoutines::Delete(FDB, FRates[r]);
    Refresh();
    if (grid->rowCount() > 0)
        grid->selectRow(qMin(r, grid->rowCount() - 1));
}

#include "moc_netting_rates.cpp"
