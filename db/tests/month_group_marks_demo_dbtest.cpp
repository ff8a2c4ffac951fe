// A group's month marked up to date by its steps is skipped by the bill run, and every road that
// changes what the month makes takes the mark away: the next run makes it right, to the kopeck.
// Each step is committed, as the night job and the bill runs commit theirs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testdb.h"

using namespace bvxtest;

namespace {

// Client 97801 with account and service group 97801 on the demo source 201 (number
// 4957009781): a phone service on plan 97801 (zone 4301 at 1.50 a minute, zone 4703 at 5.00, by
// the second), a monthly charge of 300.00 (plan 97801) and a discount of a tenth of the monthly
// charge. Document type 97801 (VAT 20 % included): "Связь" for the calls, "Абонентская плата"
// for the charge and its discount.
const char *kFixture = R"(
insert into stat_types (stat_type, name) values ('S', 'Сумма начислений') on conflict do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (97801, 'Телефония (метка)', 'T', 'T'), (97802, 'Абонплата (метка)', 'T', 'C'), (97804, 'Скидка (метка)', 'T', 'D');
insert into clients (client_id, code, name, begin_dt) values (97801, 'К-97801', 'Метка', '2026-01-01');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (97801, 97801, 'Д-97801', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency) values (97801, 97801, 97801, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (97801, 97801, 'Офис', '2026-01-01', 97801, 'T');
insert into client_wires (wire_id, name, source_id, service_group_id, wire_type, begin_dt, state_id) values
  (97801, '4957009781', 201, 97801, 'P', '2026-01-01', 'A');
insert into tariff_plans (tariff_plan_id, name, service_class, currency, zone_group_id, round_len, tariff_units_qty,
                          begin_dt, is_active) values
  (97801, 'Город (метка)', 'T', 'RUB', 4301, 2, 60, '2026-01-01', 1);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, qty_units, start_dt, time_start,
                           time_end, is_active, no_tariff) values
  (97801, 97801, 4301, 4701, 1.50, '2026-01-01', '0000', '2400', 1, 0),
  (97802, 97801, 4703, 4701, 5.00, '2026-01-01', '0000', '2400', 1, 0);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (97801, 'Город (метка)', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (97801, 97801, '2026-01-01');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period) values
  (97801, 'Абонплата (метка)', 'RUB', 'C', 'MM');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) values
  (97801, 97801, '2026-01-01', 300.00, 'RUB');
insert into discount_methods (discount_method_id, name, discount_type) values (97801, 'Десятая часть (метка)', 'S');
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value, is_vt_neq)
  values (97801, 97801, 'P', 0, -1, 10, '1');
insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period) values
  (97801, 'Скидка (метка)', 'RUB', 'S', 'MM');
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, group_func) values
  (97801, 97801, '2026-01-01', 97801, 'S');
insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values
  (97801, '0', 97802), (97801, '1', 97802);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (97811, 97801, 97801, '2026-01-01', 'RUB', 97801, 1), (97812, 97801, 97802, '2026-01-01', 'RUB', 97801, 1),
  (97815, 97801, 97804, '2026-01-01', 'RUB', 97801, 1);
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values (97801, 'Счет (метка)', 1, 20, 1);
insert into bill_entry_types (bill_entry_type_id, name) values (97801, 'Связь'), (97802, 'Абонентская плата');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id, client_id) values (97801, 97801, 97801);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (97801, 97801, 1), (97801, 97802, 2);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values
  (97801, 97801, 97801), (97801, 97802, 97802), (97801, 97802, 97804);
)";

struct MonthGroupMarks : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void SetUp() override
    {
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
        exec(db.get(), "commit");
        // November's calls: 120 s local (3.00) and 60 s to St Petersburg (5.00).
        load({"4957009781;74951234567;2026-11-02 09:00:00;120;L", "4957009781;78121234567;2026-11-04 12:00:00;60;L"},
             "marks-1.cdr");
    }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }

    void load(const std::vector<std::string> &calls, const std::string &file)
    {
        const std::string id = q("select bvx_billing.begin_load()");
        PGresultPtr r(PQexec(db.get(), "copy bvx_billing.file_lines (raw) from stdin with (format csv, "
                                       "delimiter E'\\x01', quote E'\\x02')"));
        ASSERT_EQ(PQresultStatus(r.get()), PGRES_COPY_IN) << PQerrorMessage(db.get());
        std::string text = "wire;phone;call_dt;duration;type\n";
        for (const std::string &l : calls)
            text += l + "\n";
        PQputCopyData(db.get(), text.data(), static_cast<int>(text.size()));
        PQputCopyEnd(db.get(), nullptr);
        while (PGresult *x = PQgetResult(db.get()))
            PQclear(x);
        q("select bvx_billing.load_lines(" + id + ", 201, '" + file + "', 0, 1)");
    }
    std::string runMonth()
    {
        return q("select string_agg(step || ':' || changed, ' ') from bvx_periodic.run_month('2026-11-01', 97801)");
    }
    // The groups of the fixture the month's steps would have to work ("" when none).
    std::string due()
    {
        return q("select array_to_string(bvx_periodic.month_groups_due('2026-11-01', '{97801}'), ',')");
    }
    // The group's live journal of November, "kind amount" summed per kind.
    std::string journal()
    {
        return q("select string_agg(oper_kind || ' ' || s, ', ' order by oper_kind) from (select o.oper_kind, sum(o.amount) s "
                 "from soper o join services v on v.service_id = o.service_id where v.service_group_id = 97801 "
                 "and o.date_from >= '2026-11-01' and o.date_from < '2026-12-01' group by o.oper_kind) x");
    }
    std::string bill()
    {
        return q("call bvx_make_bill.make_bill(97801, null, null, 97801, '2026-11-01', '2026-11-30', '2026-12-01', "
                 "null, 'all', 0)");
    }
    std::string balance()
    {
        return q("select a.balance || '/' || coalesce((select sum(j.qty_sum) from joper j where j.account_id = 97801), 0) "
                 "from accounts a where a.account_id = 97801");
    }
};

} // namespace

// The steps mark the month they worked; a second run finds the mark and does nothing; the mark is
// what the bill run trusts: with the journal changed behind the roads' backs (triggers off), the
// group is not worked again.
TEST_F(MonthGroupMarks, TheStepsMarkTheirMonthAndAGoodMarkIsNotWorkedAgain)
{
    EXPECT_EQ(due(), "97801");
    EXPECT_EQ(runMonth(), "periodic:1 usage:1 bonuses:0 discounts:1 minimums:0");
    EXPECT_EQ(journal(), "D -30.00, P 300.00, U 8.00");
    EXPECT_EQ(due(), "");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    // Not another month's mark, nor another group's.
    EXPECT_EQ(q("select array_to_string(bvx_periodic.month_groups_due('2026-10-01', '{97801}'), ',')"), "97801");
    EXPECT_EQ(q("select array_to_string(bvx_periodic.month_groups_due('2026-11-01', '{97801, 97802}'), ',')"), "97802");

    exec(db.get(), "begin; set local session_replication_role = replica; "
                   "delete from soper where service_id = 97812 and oper_kind = 'P'; commit");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(journal(), "D -30.00, U 8.00");
    // The night job over every group marks them all the same way.
    exec(db.get(), "delete from month_group_marks");
    exec(db.get(), "select * from bvx_periodic.run_month('2026-11-01', null)");
    EXPECT_EQ(journal(), "D -30.00, P 300.00, U 8.00");
    EXPECT_EQ(due(), "");
}

// Every road that changes what the month makes takes the mark away, and the run after it makes
// the journal right (amounts worked out by hand), then marks it again and a second run changes
// nothing.
TEST_F(MonthGroupMarks, EveryRoadThatChangesWhatIsDueTakesTheMarkAway)
{
    struct TRoad {
        const char *Name;
        std::vector<std::string> Sql;
        const char *Journal;
    };
    const std::vector<TRoad> roads = {
        // 330.00 a month: the discount follows (-33.00).
        {"plan price", {"update charge_plans set qty_sum = 330.00 where charge_plan_id = 97801"},
         "D -33.00, P 330.00, U 8.00"},
        // A second monthly charge of 330.00; the tenth of 660.00.
        {"new service",
         {"insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) "
          "values (97813, 97801, 97802, '2026-01-01', 'RUB', 97801, 1)"},
         "D -66.00, P 660.00, U 8.00"},
        // The second charge locked from the 16th: 15 days of 30 of 330.00 are 165.00 (495.00 in
        // all, a tenth off: -49.50).
        {"service locked", {"insert into locked_services (service_id, begin_dt) values (97813, '2026-11-16')"},
         "D -49.50, P 495.00, U 8.00"},
        // A fifth off instead of a tenth.
        {"discount method", {"update discount_details set b_value = 20 where discount_detail_id = 97801"},
         "D -99.00, P 495.00, U 8.00"},
        // 30 s more, local: 0.75.
        {"new calls", {"new calls"}, "D -99.00, P 495.00, U 8.75"},
        // St Petersburg at 6.00: its 60 s re-rated from 5.00 to 6.00.
        {"calls re-rated",
         {"update tariff_tables set qty_units = 6.00 where tariff_table_id = 97802",
          "update billing_calls set need_rebill = 1 where service_id = 97811 and zone_id = 4703",
          "select bvx_billing.rebill('T', null)"},
         "D -99.00, P 495.00, U 9.75"},
        // The call to St Petersburg deleted: 3.75 left.
        {"calls deleted", {"delete from billing_calls where service_id = 97811 and zone_id = 4703"},
         "D -99.00, P 495.00, U 3.75"},
        // A recount that deletes the group's charges: they are still due and made again.
        {"recount",
         {"insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type) "
          "values ('2026-11-01', '2026-11-30', 97801, 'D')",
          "call bvx_periodic.recalc_services(0, null)"},
         "D -99.00, P 495.00, U 3.75"},
        // The second charge moved to another group: its 165.00 leaves this one (a fifth of 330.00 off).
        {"service moved",
         {"insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) "
          "values (97802, 97801, 'Склад', '2026-01-01', 97801, 'T')",
          "update services set service_group_id = 97802 where service_id = 97813"},
         "D -66.00, P 330.00, U 3.75"},
        // The local call of the 20th found to be the other group's: 0.75 leaves this one.
        {"call moved",
         {"update billing_calls set service_id = 97813 where service_id = 97811 and call_dt = '2026-11-20 15:00:00'"},
         "D -66.00, P 330.00, U 3.00"},
        // A call moved out of the month: the one of the 2nd to 1 December (3.00 leaves November).
        {"call moved to another month",
         {"update billing_calls set call_dt = '2026-12-01 09:00:00' where service_id = 97811 "
          "and call_dt = '2026-11-02 09:00:00'"},
         "D -66.00, P 330.00"},
        // The monthly charge changed by hand: made right again.
        {"journal row changed",
         {"update soper o set amount = 1.00 from services v "
          "where v.service_id = o.service_id and v.service_group_id = 97801 and o.oper_kind = 'P'"},
         "D -66.00, P 330.00"},
    };
    ASSERT_EQ(runMonth(), "periodic:1 usage:1 bonuses:0 discounts:1 minimums:0");
    for (const TRoad &road : roads) {
        SCOPED_TRACE(road.Name);
        ASSERT_EQ(due(), "");
        for (const std::string &sql : road.Sql)
            if (sql == "new calls")
                load({"4957009781;74959876543;2026-11-20 15:00:00;30;L"}, "marks-2.cdr");
            else
                exec(db.get(), sql);
        EXPECT_EQ(due(), "97801");
        runMonth();
        EXPECT_EQ(journal(), road.Journal);
        EXPECT_EQ(due(), "");
        EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    }
    // A journal row written again as it was, or only stamped, changes nothing due; one moved to a
    // service of another group changes both groups.
    exec(db.get(), "update soper o set amount = o.amount, update_dt = localtimestamp(0) - interval '1 day' "
                   "from services v where v.service_id = o.service_id and v.service_group_id = 97801");
    EXPECT_EQ(due(), "");
    exec(db.get(), "select * from bvx_periodic.run_month('2026-11-01', 97802)");
    EXPECT_EQ(q("select array_to_string(bvx_periodic.month_groups_due('2026-11-01', '{97801, 97802}'), ',')"), "");
    exec(db.get(), "update soper o set service_id = 97813 from services v "
                   "where v.service_id = o.service_id and v.service_group_id = 97801 and o.oper_kind = 'D'");
    EXPECT_EQ(q("select array_to_string(bvx_periodic.month_groups_due('2026-11-01', '{97801, 97802}'), ',')"),
              "97801,97802");
}

// A record of before the month is looked at from the first day of the group's bonuses, whose free
// minutes take the records in order from it: one of September is nothing to November's mark
// without a bonus and takes it away once a bonus began before it.
TEST_F(MonthGroupMarks, ARecordOfBeforeTheMonthCountsFromTheFirstDayOfABonus)
{
    ASSERT_EQ(runMonth(), "periodic:1 usage:1 bonuses:0 discounts:1 minimums:0");
    load({"4957009781;74951234567;2026-09-20 10:00:00;60;L"}, "marks-sep-1.cdr");
    ASSERT_EQ(q("select count(*) from billing_calls where service_id = 97811 and call_dt = '2026-09-20 10:00:00'"), "1");
    EXPECT_EQ(due(), "");
    exec(db.get(), "insert into ads_actions (ads_action_id, name, begin_dt, end_dt, bonus_type, bonus_qty_units, "
                   "bonus_currency) values (97801, 'Минуты (метка)', '2026-09-01', '2026-12-31', 'C', 100, 'RUB')");
    exec(db.get(), "insert into service_bonuses (service_bonus_id, service_id, ads_action_id, qty_units, rest_units, "
                   "begin_dt, expire_dt) values (97801, 97812, 97801, 100, 100, '2026-09-10', null)");
    EXPECT_EQ(due(), "97801");
    runMonth();
    ASSERT_EQ(due(), "");
    load({"4957009781;74951234567;2026-09-25 10:00:00;60;L"}, "marks-sep-2.cdr");
    EXPECT_EQ(due(), "97801");
    runMonth();
    EXPECT_EQ(due(), "");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
}

// Each writer of the usage records takes away the mark of the months whose records it changed,
// and only theirs: a record of the next month leaves November's mark. The bill after them is
// right by hand and a second bill run changes nothing.
TEST_F(MonthGroupMarks, EachWriterOfTheRecordsTakesAwayTheMarkOfItsMonthsOnly)
{
    // 60 s local (1.50) from a resource not yet the group's: an unknown record, then the resource.
    load({"4957009782;74951234567;2026-11-06 10:00:00;60;L"}, "marks-unknown.cdr");
    ASSERT_EQ(q("select count(*) from unknown_calls where wire = '4957009782'"), "1");
    exec(db.get(), "insert into client_wires (wire_id, name, source_id, service_group_id, wire_type, begin_dt, state_id) "
                   "values (97802, '4957009782', 201, 97801, 'P', '2026-01-01', 'A')");
    exec(db.get(), "select * from bvx_periodic.run_month('2026-11-01', null)");
    ASSERT_EQ(journal(), "D -30.00, P 300.00, U 8.00");
    struct TWriter {
        const char *Name;
        std::vector<std::string> Sql;
        const char *Journal; // null: November is not due
    };
    const std::string handWritten = "insert into billing_calls (call_dt, service_id, wire, value, cost, currency) values "
                                    "('2026-11-10 10:00:00', 97811, '4957009781', 60, 1.25, 'RUB')";
    const std::vector<TWriter> writers = {
        // 60 s on 3 December (rated as it is loaded).
        {"next month's record", {"load december"}, nullptr},
        // The unknown record rated once its resource is known: 1.50 more.
        {"unknown record rated",
         {"update unknown_calls set is_marked = 1 where wire = '4957009782'", "call bvx_jobs.run('UNKNOWN', 0, null, false)"},
         "D -30.00, P 300.00, U 9.50"},
        // Its price corrected to 2.00 by hand.
        {"price corrected", {"update billing_calls set cost = 2.00 where wire = '4957009782'"}, "D -30.00, P 300.00, U 10.00"},
        // A record written by hand: 1.25 more.
        {"record written", {handWritten}, "D -30.00, P 300.00, U 11.25"},
        // In one transaction a record of December written, then the hand-written one deleted.
        {"deleted beside the next month's",
         {"insert into billing_calls (call_dt, service_id, wire, value, cost, currency) values "
          "('2026-12-05 10:00:00', 97811, '4957009781', 60, 0.50, 'RUB'); "
          "delete from billing_calls where service_id = 97811 and call_dt = '2026-11-10 10:00:00'"},
         "D -30.00, P 300.00, U 10.00"},
    };
    for (const TWriter &writer : writers) {
        SCOPED_TRACE(writer.Name);
        ASSERT_EQ(due(), "");
        for (const std::string &sql : writer.Sql)
            if (sql == "load december")
                load({"4957009781;74951234567;2026-12-03 10:00:00;60;L"}, "marks-dec.cdr");
            else
                exec(db.get(), sql);
        if (!writer.Journal) {
            EXPECT_EQ(due(), "");
            EXPECT_EQ(q("select array_to_string(bvx_periodic.month_groups_due('2026-12-01', '{97801}'), ',')"), "97801");
            continue;
        }
        EXPECT_EQ(due(), "97801");
        runMonth();
        EXPECT_EQ(journal(), writer.Journal);
        EXPECT_EQ(due(), "");
        EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    }
    // The price corrected again after the last run: the bill has 3.00 + 5.00 + 1.75.
    exec(db.get(), "update billing_calls set cost = 1.75 where wire = '4957009782'");
    EXPECT_NE(bill(), "");
    // 9.75 with 1.63 of VAT; 300.00 - 30.00 = 270.00 with 45.00.
    EXPECT_EQ(q("select string_agg(e.name || ' ' || e.amount || ' ' || e.nds_sum, ', ' order by e.sort_order) "
                "from bills b join doc_entries e on e.bill_id = b.bill_id where b.client_id = 97801"),
              "Связь 9.75 1.63, Абонентская плата 270.00 45.00");
    EXPECT_EQ(balance(), "-279.75/-279.75");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(balance(), "-279.75/-279.75");
}

// A change committed while the steps run, which they did not see, or made after them in their own
// transaction: their mark does not hide it.
TEST_F(MonthGroupMarks, AChangeTheStepsDidNotSeeIsNotHiddenByTheirMark)
{
    PGconnPtr other = connectTestDb();
    exec(other.get(), "begin");
    exec(other.get(), "update charge_plans set qty_sum = 330.00 where charge_plan_id = 97801");
    EXPECT_EQ(runMonth(), "periodic:1 usage:1 bonuses:0 discounts:1 minimums:0");
    EXPECT_EQ(journal(), "D -30.00, P 300.00, U 8.00");
    exec(other.get(), "commit");
    EXPECT_EQ(due(), "97801");
    runMonth();
    EXPECT_EQ(journal(), "D -33.00, P 330.00, U 8.00");
    EXPECT_EQ(due(), "");

    // Nor one made later in the steps' own transaction.
    exec(db.get(), "begin");
    exec(db.get(), "update charge_plans set qty_sum = 345.00 where charge_plan_id = 97801");
    runMonth();
    exec(db.get(), "update charge_plans set qty_sum = 360.00 where charge_plan_id = 97801");
    EXPECT_EQ(due(), "97801");
    runMonth();
    EXPECT_EQ(journal(), "D -36.00, P 360.00, U 8.00");
    exec(db.get(), "commit");
}

// The month is over when it is marked; a mark made before it was (or before the calculation days
// of the month after) is not good after.
TEST_F(MonthGroupMarks, AMarkHoldsForThePhaseOfTheMonthItWasMadeIn)
{
    const std::vector<std::pair<std::string, std::string>> phases = {
        {"2026-11-15 10:00", "-1"}, {"2026-11-30 23:59:59", "-1"}, {"2026-12-01 00:00", "0"},
        {"2026-12-10 12:00", "9"},  {"2026-12-31 23:00", "30"},    {"2027-01-01 00:00", "31"},
        {"2027-06-01 00:00", "31"}};
    for (const auto &[day, phase] : phases)
        EXPECT_EQ(q("select bvx_periodic.month_phase('2026-11-01', '" + day + "')"), phase) << day;
    runMonth();
    ASSERT_EQ(due(), "");
    exec(db.get(), "update month_group_marks set phase = 30 where service_group_id = 97801");
    EXPECT_EQ(due(), "97801");
}

// Pruning keeps the marks of the months the night job works and every change that can still
// take one away.
TEST_F(MonthGroupMarks, PruningKeepsWhatCanStillTakeAMarkAway)
{
    runMonth();
    exec(db.get(), "select * from bvx_periodic.run_month('2026-10-01', 97801)");
    exec(db.get(), "update charge_plans set qty_sum = 330.00 where charge_plan_id = 97801");
    exec(db.get(), "select bvx_periodic.prune_month_marks('2026-12-05')");
    EXPECT_EQ(q("select string_agg(to_char(month, 'MM'), ' ' order by month) from month_group_marks "
                "where service_group_id = 97801"),
              "11");
    EXPECT_EQ(due(), "97801");
    runMonth();
    exec(db.get(), "select bvx_periodic.prune_month_marks('2026-12-05')");
    EXPECT_EQ(due(), "");
    EXPECT_EQ(journal(), "D -33.00, P 330.00, U 8.00");
}

// The bill run after the night job: a plan changed between them is billed at its new price, not
// at the one the night job marked; the bill run marks nothing billed twice.
TEST_F(MonthGroupMarks, TheBillRunBillsWhatChangedSinceTheNightJob)
{
    exec(db.get(), "select * from bvx_periodic.run_month('2026-11-01', null)");
    ASSERT_EQ(due(), "");
    exec(db.get(), "update charge_plans set qty_sum = 330.00 where charge_plan_id = 97801");
    // 8.00 + 330.00 - 33.00 = 305.00.
    EXPECT_NE(bill(), "");
    EXPECT_EQ(q("select string_agg(e.name || ' ' || e.amount || ' ' || e.nds_sum, ', ' order by e.sort_order) "
                "from bills b join doc_entries e on e.bill_id = b.bill_id where b.client_id = 97801"),
              "Связь 8.00 1.33, Абонентская плата 297.00 49.50");
    EXPECT_EQ(balance(), "-305.00/-305.00");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(balance(), "-305.00/-305.00");
}
