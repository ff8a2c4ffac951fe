// bxTrafora over calls of its own on the demo database: a column shown after two searches kept
// by "Не очищать результат" is filled on the rows of both, and so is one the cube's layout uses
// without the user picking it; the grouped statistics of operations by "Тариф" split the month's
// usage by the tariff rows that rated it and show every other operation under no tariff.
#include "trafora_window.h"

#include "statistics/calls_page.h"
#include "statistics/grouped_page.h"
#include "statistics/stat_cube.h"
#include "call_columns.h"

#include "shots.h"
#include "testdb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QTabWidget>
#include <QTableView>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

class TraforaAppendedAndTariffs : public TraforaWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        bvxtest::PGconnPtr c = bvxtest::connectTestDb();
        exec(c.get(), "call bvx_billing.ensure_months('billing_calls', timestamp '2029-03-01', timestamp '2029-04-01')");
        // Two days of calls of services 51 (Северсталь-Связь) and 52 (Иванов С.П.); those of
        // 51 rated by two tariff rows: three at 1.50 and two at 0.75.
        exec(c.get(), "insert into brovix.billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value,"
                      " rated_value, cost, currency, service_class, tariff_table_id) values"
                      " (987001, '2029-03-03 10:00', 51, 'w51', 'L', '74950000001', 50, 60, 1.50, 'RUB', 'T', 7101),"
                      " (987002, '2029-03-03 11:00', 52, 'w52', 'L', '74950000002', 50, 60, 0.40, 'RUB', 'T', null),"
                      " (987003, '2029-03-10 10:00', 51, 'w51', 'L', '74950000003', 50, 60, 1.50, 'RUB', 'T', 7101),"
                      " (987004, '2029-03-10 11:00', 51, 'w51', 'L', '74950000004', 50, 60, 1.50, 'RUB', 'T', 7101),"
                      " (987005, '2029-03-10 12:00', 51, 'w51', 'L', '74950000005', 50, 60, 0.75, 'RUB', 'T', 7102),"
                      " (987006, '2029-03-10 13:00', 51, 'w51', 'L', '74950000006', 50, 60, 0.75, 'RUB', 'T', 7102)");
        exec(c.get(), "select bvx_periodic.post_usage(timestamp '2029-03-01', null, null)");
        exec(c.get(), "insert into brovix.soper (service_id, oper_dt, oper_kind, date_from, date_to, amount)"
                      " values (51, '2029-03-01', 'P', '2029-03-01', '2029-03-31', 10.00)");
    }
    // "id=value" of a column on every row of the page's result.
    static QStringList Cells(const TframeCalls *APage, const char *AColumn)
    {
        const TStatTable &t = APage->Result();
        QStringList out;
        for (const QVariantList &r : t.Rows)
            out << r[CallCol("call_id")].toString() + u'=' + TStatTable::Text(r[t.ColumnIndex(QLatin1String(AColumn))]);
        out.sort();
        return out;
    }
};

} // namespace

TEST_F(TraforaAppendedAndTariffs, AColumnShownAfterAppendedSearchesIsFilledOnEveryRow)
{
    TframeCalls *page = window->ActivePage();
    ASSERT_NE(page, nullptr);
    page->edFrom->setDate(QDate(2029, 3, 3));
    page->edTo->setDate(QDate(2029, 3, 3));
    ASSERT_TRUE(page->Search());
    page->chkAppendResult->setChecked(true);
    page->edFrom->setDate(QDate(2029, 3, 10));
    page->edTo->setDate(QDate(2029, 3, 10));
    ASSERT_TRUE(page->Search());
    ASSERT_EQ(page->Result().Rows.size(), 6u);
    ASSERT_TRUE(page->Result().Unfilled.contains(QStringLiteral("client_code")));

    // The client's short name shown: the rows of the first day are filled as well as the last's.
    page->vstData->setColumnHidden(CallCol("client_code"), false);
    ASSERT_TRUE(page->FillWantedColumns());
    EXPECT_EQ(Cells(page, "client_code"),
              (QStringList{"987001=Северсталь-Связь", "987002=Иванов С.П.", "987003=Северсталь-Связь",
                           "987004=Северсталь-Связь", "987005=Северсталь-Связь", "987006=Северсталь-Связь"}));
    EXPECT_EQ(page->Result().Rows.size(), 6u);

    // The cube's rows by service type, a column nobody picked nor showed: filled before the
    // cube is built, for both days.
    ASSERT_TRUE(page->Result().Unfilled.contains(QStringLiteral("service_type")));
    page->frameCube->SetLayout(TPivotLayout{{QStringLiteral("service_type")}, QString(), QStringLiteral("cost")});
    page->tcMain->setCurrentWidget(page->frameCube);
    QApplication::processEvents();
    EXPECT_FALSE(page->Result().Unfilled.contains(QStringLiteral("service_type")));
    const TStatPivot &pivot = page->frameCube->Pivot();
    ASSERT_FALSE(pivot.Rows().empty());
    for (const TPivotNode &n : pivot.Rows())
        EXPECT_FALSE(n.Caption.trimmed().isEmpty());
    EXPECT_EQ(pivot.CellText(pivot.Total().Cells.back()), QStringLiteral("6.40"));
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_calls_cube_appended"));
}

TEST_F(TraforaAppendedAndTariffs, OperationsByTariffSplitTheMonthsUsageByItsTariffRows)
{
    TframeStats *stats = window->ShowStatsPage();
    QApplication::processEvents();
    stats->SetAccountType(atAll);
    stats->SetServiceClass(QStringLiteral("T"));
    stats->edPeriodFrom->setDateTime(QDateTime(QDate(2029, 3, 1), QTime(0, 0)));
    stats->edPeriodTo->setDateTime(QDateTime(QDate(2029, 3, 31), QTime(0, 0)));
    stats->SetGroupFields({QStringLiteral("client_id"), QStringLiteral("tt_id_all")});
    ASSERT_EQ(stats->CheckedGroupFields(), (QStringList{QStringLiteral("client_id"), QStringLiteral("tt_id_all")}));
    ASSERT_TRUE(stats->Refresh());
    QApplication::processEvents();
    const TStatTable &t = stats->Result().Table;
    QStringList rows;
    for (const QVariantList &r : t.Rows)
        rows << QStringList{TStatTable::Text(r[t.ColumnIndex(QStringLiteral("client_code"))]),
                            TStatTable::Text(r[t.ColumnIndex(QStringLiteral("tariff_all"))]),
                            TStatTable::Text(r[t.ColumnIndex(QStringLiteral("qty_sum"))])}
                    .join(u'|');
    // Of the 16.00 of Северсталь-Связь: 4.50 at 1.50 a minute, 1.50 at 0.75 a minute, and the
    // periodic charge of 10.00 under no tariff; Иванов's 0.40 was rated by no tariff row (its price
    // is that of its own minute).
    EXPECT_EQ(rows, (QStringList{"Северсталь-Связь|1.5000|4.50", "Северсталь-Связь|0.7500|1.50", "Северсталь-Связь||10.00",
                                 "Иванов С.П.|0.4000|0.40"}));
    const int tariff = t.ColumnIndex(QStringLiteral("tariff_all"));
    EXPECT_FALSE(stats->frameTable->isColumnHidden(tariff));
    EXPECT_TRUE(stats->frameTable->isColumnHidden(t.ColumnIndex(QStringLiteral("tt_id_all"))));
    bvxtest::SaveShot(window.get(), QStringLiteral("trafora_operations_by_tariff"));
}
