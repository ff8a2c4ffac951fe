// The charges report window (see the header).
#include "payments/charges_window.h"

#include "payments/reg_payment.h"

#include "session/session.h"
#include "ui/message_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Shows charges and payments of two separate periods in a grid with totals per currency. Reload
// reads the raw rows into FRaw, and ShowRows distributes the payments over the charges by the
// selected mode and refills the grid, so a change of mode needs no database access. Nothing is
// read on construction: the grid stays empty until the refresh button or a caller runs Reload.
QDateEdit *DateEdit(QWidget *AParent, const QDate &ADate, const char *AName)
{
    auto *e = new QDateEdit(ADate, AParent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    return e;
}

// The item has no owner until setItem hands it to the grid, which then deletes it.
QTableWidgetItem *Cell(const QString &AText, bool ARight = false)
{
    auto *it = new QTableWidgetItem(AText);
    if (ARight)
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

} // namespace

// ADB may be null; Reload then takes the current connection at the time of the call, not the one
// present at construction.
TfrmAllCharges::TfrmAllCharges(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmAllCharges"));
    setWindowTitle(QStringLiteral("Сводная по начислениям"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    // Both periods run from the first of the month to today: opened on 17 May, they are 1 May to
    // 17 May.
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    top->addWidget(new QLabel(QStringLiteral("Начисления с"), this));
    edFrom = DateEdit(this, first, "edFrom");
    top->addWidget(edFrom);
    top->addWidget(new QLabel(QStringLiteral("по"), this));
    edTo = DateEdit(this, QDate::currentDate(), "edTo");
    top->addWidget(edTo);
    top->addWidget(new QLabel(QStringLiteral("Платежи с"), this));
    edPayFrom = DateEdit(this, first, "edPayFrom");
    top->addWidget(edPayFrom);
    top->addWidget(new QLabel(QStringLiteral("по"), this));
    edPayTo = DateEdit(this, QDate::currentDate(), "edPayTo");
    top->addWidget(edPayTo);
    cbSumPaymentsOnAccount = new QComboBox(this);
    cbSumPaymentsOnAccount->setObjectName(QStringLiteral("cbSumPaymentsOnAccount"));
    // The position of an item is cast to TChargesReport::TMode in ShowRows, so the order here must
    // match the enum.
    cbSumPaymentsOnAccount->addItems({QStringLiteral("Учитывать свободные платежи как оплату "),
                                      QStringLiteral("Не учитывать свободные платежи как оплату "),
                                      QStringLiteral("Не связывать платежи с начислениями (вывод платежей)")});
    top->addWidget(cbSumPaymentsOnAccount);
    auto *btn = new QPushButton(QStringLiteral("Обновить"), this);
    btn->setObjectName(QStringLiteral("btnRefresh"));
    top->addWidget(btn);
    top->addStretch(1);
    v->addLayout(top);
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setColumnCount(11);
    grid->setHorizontalHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Балансовый счет"), QStringLiteral("Валюта"),
                                     QStringLiteral("Документ"), QStringLiteral("Период"), QStringLiteral("Дата начисления"),
                                     QStringLiteral("Начислено без НДС"), QStringLiteral("НДС"), QStringLiteral("Начислено"),
                                     QStringLiteral("Оплачено"), QStringLiteral("К оплате")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->setSortingEnabled(true);
    v->addWidget(grid, 1);
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    v->addWidget(lblTotal);
    connect(btn, &QPushButton::clicked, this, [this] { Reload(); });
    // Connected after the items are added and the grid exists: adding the first item changes the
    // current index, and ShowRows would otherwise run with a null grid.
    connect(cbSumPaymentsOnAccount, &QComboBox::currentIndexChanged, this, [this] { ShowRows(); });
    resize(1150, 560);
}

void TfrmAllCharges::Reload()
{
    try {
        TbuDBConnection *db = FDB ? FDB : CurrentDBConnection();
        FRaw = TChargesReport::Load(db, edFrom->date(), edTo->date(), edPayFrom->date(), edPayTo->date(), 0);
    } catch (const std::exception &e) {
        // After a failed read the old rows are dropped, so ShowRows empties the grid instead of
        // leaving sums of the previous dates under the new ones.
        FRaw.clear();
        ErrorDlg(this, PaymentErrorText(e), {bvx_mbOK});
    }
    ShowRows();
}

void TfrmAllCharges::ShowRows()
{
    // A combo box without a selection gives -1, which is raised to 0, the first mode.
    const QList<TChargeRow> rows =
        TChargesReport::Distribute(FRaw, TChargesReport::TMode(std::max(0, cbSumPaymentsOnAccount->currentIndex())));
    // With sorting on, setItem in the sort column could move the row at once, and the remaining
    // cells for index i would land in another row.
    grid->setSortingEnabled(false);
    grid->setRowCount(0);
    // Sums of different currencies can't be added, so each currency has its own pair. QMap keeps
    // the keys sorted, which gives the total line a stable order.
    QMap<QString, QPair<qint64, qint64>> totals; // currency -> charged, to pay
    for (const TChargeRow &r : rows) {
        if (!r.Visible)
            continue;
        const int i = grid->rowCount();
        grid->insertRow(i);
        grid->setItem(i, 0, Cell(r.ClientName));
        grid->setItem(i, 1, Cell(r.AccountName));
        grid->setItem(i, 2, Cell(r.Currency));
        // A payment shown as a row of its own has no charge document, so its payment id takes that
        // column.
        grid->setItem(i, 3, Cell(r.IsPayment ? QStringLiteral("Платёж %1").arg(r.PaymentDocId) : r.ChargeCountName));
        grid->setItem(i, 4, Cell(r.BillPeriod));
        grid->setItem(i, 5, Cell(r.ChargeDate.toString(QStringLiteral("dd.MM.yyyy"))));
        grid->setItem(i, 6, Cell(TChargesReport::Money(r.ChargeSum, !r.IsPayment), true));
        grid->setItem(i, 7, Cell(TChargesReport::Money(r.NdsChargeSum, !r.IsPayment), true));
        grid->setItem(i, 8, Cell(TChargesReport::Money(r.TotalChargeSum, !r.IsPayment), true));
        grid->setItem(i, 9, Cell(TChargesReport::Money(r.PaidSum, r.HasPaid), true));
        grid->setItem(i, 10, Cell(TChargesReport::Money(r.RestSum, r.HasRest), true));
        // Payment rows stay out of the totals: their rest is undistributed money, not a debt.
        // Charges of 500 with a rest of 200 and of 300 without a rest add up to 800 charged and
        // 200 to pay.
        if (!r.IsPayment) {
            totals[r.Currency].first += r.TotalChargeSum;
            totals[r.Currency].second += r.HasRest ? r.RestSum : 0;
        }
    }
    // Turning sorting back on sorts the finished rows by the column the header has selected.
    grid->setSortingEnabled(true);
    grid->resizeColumnsToContents();
    QStringList t;
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        t << QStringLiteral("%1: начислено %2, к оплате %3")
                 .arg(it.key(), TChargesReport::Money(it.value().first), TChargesReport::Money(it.value().second));
    lblTotal->setText(t.join(QStringLiteral("  ")));
}
