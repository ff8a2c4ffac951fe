// The usage operations' breakdown by tariff row and the grouped statistics of operations by
// "Тариф": the month job writes each operation's rows beside it, adding up to its amount to the
// kopeck; a second run changes nothing; a record rated by another row moves the breakdown of an
// unbilled operation, a billed one keeps its own and its storno carries it negated; the grouped
// statistics split usage operations by their rows and put every other operation under no
// tariff; and no staff login writes the rows.
#include "modules_session.h"

#include "grouped_rows.h"
#include "statistics/data/grouped_stats.h"

#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

class UsageTariffs : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bvxtest::PGconnPtr c = bvxtest::connectTestDb();
        exec(c.get(), "call bvx_billing.ensure_months('billing_calls', timestamp '2027-11-01', timestamp '2028-02-01')");
    }
    void SetUp() override { pg = bvxtest::connectTestDb(); }

    // Calls of a service in a month: (tariff row or 0 for none, cost) each, a minute rated.
    void Calls(int AService, const std::string &AMonth, const std::vector<std::pair<int, const char *>> &ACalls)
    {
        std::string values;
        for (const auto &[tt, cost] : ACalls) {
            ++FCallId;
            values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(FCallId) + ", timestamp '" + AMonth
                      + "' + interval '" + std::to_string(FCallId % 20) + " hours', " + std::to_string(AService)
                      + ", 'w', 'L', '74950000000', 50, 60, " + cost + ", 'RUB', 'T', "
                      + (tt ? std::to_string(tt) : std::string("null")) + ")";
        }
        exec(pg.get(), "insert into brovix.billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value,"
                       " rated_value, cost, currency, service_class, tariff_table_id) values " + values);
    }
    std::string Post(const std::string &AMonth, int AService)
    {
        return scalar(pg.get(), "select bvx_periodic.post_usage(timestamp '" + AMonth + "', null, "
                                    + std::to_string(AService) + ")");
    }
    // The month's usage operations of a service, oldest first: "amount/count" each, and their
    // rows: "tariff:amount/value/rated/paid/count".
    std::string Operations(const std::string &AMonth, int AService)
    {
        return scalar(pg.get(), "select string_agg(o.amount || '/' || o.cnt_sum || coalesce(' [' || ("
                                "select string_agg(coalesce(t.tariff_table_id::text, '-') || ':' || t.amount || '/' ||"
                                " t.value_sum || '/' || t.tvalue_sum || '/' || t.p_tvalue_sum || '/' || t.cnt_sum, ' '"
                                " order by t.tariff_table_id nulls first) from brovix.soper_tariffs t"
                                " where t.soper_id = o.soper_id) || ']', ''), '; ' order by o.soper_id)"
                                " from brovix.soper o where o.oper_kind = 'U' and o.date_from = '" + AMonth
                                    + "' and o.service_id = " + std::to_string(AService));
    }

    bvxtest::PGconnPtr pg;
    static inline int FCallId = 985000;
};

} // namespace

TEST_F(UsageTariffs, TheMonthsOperationIsSplitByTariffRowToTheKopeckAndASecondRunChangesNothing)
{
    // Service 51: three calls at 1.50 of row 7101 and two at 0.75 of row 7102: 4.50 and 1.50 of
    // 6.00. Service 52: three rows of 0.335 each make 1.005, the operation 1.01; rounded one by
    // one they would make 1.02, so the running total gives 0.34, 0.33 and 0.34.
    Calls(51, "2027-11-01", {{7101, "1.50"}, {7101, "1.50"}, {7101, "1.50"}, {7102, "0.75"}, {7102, "0.75"}});
    Calls(52, "2027-11-01", {{7201, "0.335"}, {7202, "0.335"}, {7203, "0.335"}});
    EXPECT_EQ(Post("2027-11-01", 51), "1");
    EXPECT_EQ(Post("2027-11-01", 52), "1");
    const std::string s51 = Operations("2027-11-01", 51), s52 = Operations("2027-11-01", 52);
    EXPECT_EQ(s51, "6.00/5 [7101:4.50/150/180/180/3 7102:1.50/100/120/120/2]");
    EXPECT_EQ(s52, "1.01/3 [7201:0.34/50/60/60/1 7202:0.33/50/60/60/1 7203:0.34/50/60/60/1]");
    EXPECT_EQ(Post("2027-11-01", 51), "0");
    EXPECT_EQ(Post("2027-11-01", 52), "0");
    EXPECT_EQ(Operations("2027-11-01", 51), s51);
    EXPECT_EQ(Operations("2027-11-01", 52), s52);

    // Records of no tariff row beside named ones make a row of no tariff; an operation all of
    // whose records name none has no rows (it is under no tariff as it stands).
    Calls(51, "2027-11-01", {{0, "0.20"}});
    Calls(53, "2027-11-01", {{0, "0.40"}});
    EXPECT_EQ(Post("2027-11-01", 51), "1");
    EXPECT_EQ(Post("2027-11-01", 53), "1");
    EXPECT_EQ(Operations("2027-11-01", 51), "6.20/6 [-:0.20/50/60/60/1 7101:4.50/150/180/180/3 7102:1.50/100/120/120/2]");
    EXPECT_EQ(Operations("2027-11-01", 53), "0.40/1");
}

TEST_F(UsageTariffs, AnotherTariffRowMovesAnUnbilledBreakdownAndABilledOneKeepsItsOwn)
{
    Calls(51, "2027-12-01", {{7101, "1.50"}, {7101, "1.50"}, {7102, "0.75"}});
    ASSERT_EQ(Post("2027-12-01", 51), "1");
    // Re-rated by another row at the same price: the operation's totals stay, its rows move.
    exec(pg.get(), "update brovix.billing_calls set tariff_table_id = 7103 where call_id = " + std::to_string(FCallId));
    EXPECT_EQ(Post("2027-12-01", 51), "1");
    EXPECT_EQ(Operations("2027-12-01", 51), "3.75/3 [7101:3.00/100/120/120/2 7103:0.75/50/60/60/1]");
    EXPECT_EQ(Post("2027-12-01", 51), "0");

    // Billed, then one call moved again: the billed operation and its rows stay as they were,
    // its storno carries them negated, the new operation has the month's rows.
    exec(pg.get(), "update brovix.soper set bill_id = (select min(bill_id) from brovix.bills)"
                   " where oper_kind = 'U' and date_from = '2027-12-01' and service_id = 51");
    ASSERT_EQ(scalar(pg.get(), "select count(*) from brovix.soper where bill_id is not null and oper_kind = 'U'"
                               " and date_from = '2027-12-01' and service_id = 51"),
              "1");
    exec(pg.get(), "update brovix.billing_calls set tariff_table_id = 7104, cost = 1.00 where call_id = "
                       + std::to_string(FCallId));
    EXPECT_EQ(Post("2027-12-01", 51), "1");
    EXPECT_EQ(Operations("2027-12-01", 51), "3.75/3 [7101:3.00/100/120/120/2 7103:0.75/50/60/60/1]; "
                                            "-3.75/-3 [7101:-3.00/-100/-120/-120/-2 7103:-0.75/-50/-60/-60/-1]; "
                                            "4.00/3 [7101:3.00/100/120/120/2 7104:1.00/50/60/60/1]");
    EXPECT_EQ(Post("2027-12-01", 51), "0");
    // The month's rows add up to its records by tariff row: 6.00 of 7101 less 3.00, 0.75 of 7103
    // less 0.75, 1.00 of 7104.
    EXPECT_EQ(scalar(pg.get(), "select string_agg(tariff_table_id || ':' || s, ' ' order by tariff_table_id) from ("
                               "select t.tariff_table_id, sum(t.amount) s from brovix.soper_tariffs t"
                               " join brovix.soper o on o.soper_id = t.soper_id"
                               " where o.date_from = '2027-12-01' and o.service_id = 51 group by 1) x"),
              "7101:3.00 7103:0.00 7104:1.00");
}

TEST_F(UsageTariffs, GroupedByTariffUsageIsSplitByItsRowsAndOtherOperationsHaveNone)
{
    Calls(51, "2028-01-01", {{7101, "1.50"}, {7101, "1.50"}, {7101, "1.50"}, {7102, "0.75"}, {7102, "0.75"}});
    ASSERT_EQ(Post("2028-01-01", 51), "1");
    exec(pg.get(), "insert into brovix.soper (service_id, oper_dt, oper_kind, date_from, date_to, amount)"
                   " values (51, '2028-01-01', 'P', '2028-01-01', '2028-01-31', 10.00)");
    TModulesSession s;
    TGroupedParams p;
    p.AccountType = atAll;
    p.ServiceClass = QStringLiteral("T");
    p.PeriodFrom = QDateTime(QDate(2028, 1, 1), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2028, 1, 31), QTime(0, 0));
    p.ServiceIds = {51};
    p.GroupFields = {QStringLiteral("tt_id_all")};
    const TGroupedResult r = TGroupedStats::Load(s.DB(), p);
    // 4.50 over 180 rounded seconds is 1.50 a minute, 1.50 over 120 is 0.75; the periodic charge
    // has no tariff and no rated volume.
    EXPECT_EQ(GroupedRows(r, {"tt_id_all", "tariff_all", "qty_sum", "value_sum", "tvalue_sum", "cnt_sum"}),
              (QStringList{"7101|1.5000|4.50|150|180|1", "7102|0.7500|1.50|100|120|1", "||10.00|||1"}));
    EXPECT_TRUE(r.HiddenColumns.contains(QStringLiteral("tt_id_all")));
    const int tariff = r.Table.ColumnIndex(QStringLiteral("tariff_all"));
    ASSERT_GE(tariff, 0);
    EXPECT_EQ(r.Table.Columns[tariff].Caption, QStringLiteral("Тариф"));
    EXPECT_EQ(r.Table.Columns[tariff].Hint, QStringLiteral("Стоимость за 60 сек (телефония), 1 кб (интернет)"));
    // The same operations without the grouping: one row of their whole amount.
    p.GroupFields = {QStringLiteral("service_id")};
    const TGroupedResult whole = TGroupedStats::Load(s.DB(), p);
    ASSERT_EQ(whole.Table.Rows.size(), 1u);
    EXPECT_EQ(TStatTable::Text(whole.Table.Rows[0][whole.Table.ColumnIndex(QStringLiteral("qty_sum"))]), QStringLiteral("16.00"));
}

TEST_F(UsageTariffs, NoStaffLoginWritesTheBreakdown)
{
    Calls(52, "2028-01-01", {{7201, "0.50"}});
    ASSERT_EQ(Post("2028-01-01", 52), "1");
    const bvxtest::StaffLogin staff = bvxtest::createStaffLogin("tariffs", "Pw-9tariffs", "Тарифов");
    bvxtest::PGconnPtr c = bvxtest::loginAs(staff.role, "Pw-9tariffs");
    ASSERT_TRUE(c);
    const std::string op = scalar(pg.get(), "select soper_id from brovix.soper where oper_kind = 'U'"
                                            " and date_from = '2028-01-01' and service_id = 52");
    EXPECT_EQ(bvxtest::failure(c.get(), "select count(*) from brovix.soper_tariffs where soper_id = " + op).first, "");
    for (const std::string &sql :
         {"insert into brovix.soper_tariffs (soper_id, tariff_table_id, amount) values (" + op + ", 1, 100)",
          "update brovix.soper_tariffs set amount = 100 where soper_id = " + op,
          "delete from brovix.soper_tariffs where soper_id = " + op,
          std::string("select bvx_periodic.post_usage(timestamp '2028-01-01', null, 52)")})
        EXPECT_EQ(bvxtest::failure(c.get(), sql).first, "42501") << sql;
    EXPECT_EQ(Operations("2028-01-01", 52), "0.50/1 [7201:0.50/50/60/60/1]");
}
