// Agent fees over the demo plan: the calls of group 2 re-rated at the plan of group 1, directly
// and as the queued server job; test charges made or not; a count that fails writes nothing and
// keeps what an earlier count left; clearing removes the period's results and charges.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

using namespace bvxtest;

namespace {

class AgentFeesDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        exec(su.get(), "set role brovix_owner");
        exec(su.get(), "delete from agency_fees");
        exec(su.get(), "delete from soper where oper_kind = 'T'");
    }

    std::string count(const std::string &where = "true")
    {
        return scalar(su.get(), "select count(*) from agency_fees where " + where);
    }
    std::string charges() { return scalar(su.get(), "select coalesce(string_agg(amount::text, ',' order by service_id), '') "
                                                    "from soper where oper_kind = 'T'"); }

    PGconnPtr su;
};

} // namespace

TEST_F(AgentFeesDb, CallsOfTheTrafficGroupAreRatedAtTheTariffGroupsRates)
{
    exec(su.get(), "call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'USD', 0, 2)");
    struct Row { const char *name; int call; const char *tvalue, *cost, *costOut; };
    // 95 s rounded up to two minutes at 1.20; 30 s by the second at 3.00 a minute; a zero call
    // costs nothing; the call to a destination without a rate gives no row.
    const Row rows[] = {{"rounded to the minute", 4301, "120", "2.4000", "0.0267"},
                        {"by the second", 4302, "30", "1.5000", "0.0167"},
                        {"zero duration", 4303, "0", "0.0000", "0.0000"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(scalar(su.get(), "select tvalue || ' ' || cost || ' ' || cost_out || ' ' || cost_curr || ' ' || sg_id "
                                   "|| ' ' || tr_sg_id || ' ' || service_id || ' ' || tr_service_id from agency_fees "
                                   "where call_id = " + std::to_string(r.call)),
                  std::string(r.tvalue) + " " + r.cost + " " + r.costOut + " USD 1 2 50 51");
    }
    EXPECT_EQ(count(), "3");
    EXPECT_EQ(scalar(su.get(), "select string_agg(value || '/' || tvalue, ',' order by call_id) from agency_fees"),
              "95/120,30/30,0/0")
        << "the measured duration stays beside the rated one";
    EXPECT_EQ(charges(), "") << "no charges without the check box";

    // A recount of the pair replaces its rows, here with charges in the service's currency.
    exec(su.get(), "call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'RUB', 1, 2)");
    EXPECT_EQ(count(), "3");
    EXPECT_EQ(count("cost_curr = 'RUB'"), "3");
    EXPECT_EQ(charges(), "3.90");
    exec(su.get(), "call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'RUB', 1, 2)");
    EXPECT_EQ(charges(), "3.90") << "a recount replaces its charge";

    // Clearing by the traffic group of a part of the period removes only that part.
    exec(su.get(), "call t_clear_agent_fees(2, '2026-12-10', '2026-12-31', 1)");
    EXPECT_EQ(count(), "2");
    EXPECT_EQ(charges(), "3.90") << "the charge of the whole period is not inside the cleared part";
    exec(su.get(), "call t_clear_agent_fees(1, '2026-12-01', '2026-12-31', 0)");
    EXPECT_EQ(count(), "0");
    EXPECT_EQ(charges(), "");
}

// The count rates as the billing does: a row the plan lacks comes from its parent plan, and the
// destination is found by the number in the plan's scheme, not by the code the call was stored with.
TEST_F(AgentFeesDb, TheCountRatesByTheBillingsRatingWithThePlansChainAndScheme)
{
    exec(su.get(), "begin");
    exec(su.get(), "insert into tariff_plans (tariff_plan_id, name, currency, service_class, tariff_units_qty, "
                   "zone_group_id) values (98701, 'Агентский родитель', 'RUB', 'T', 60, 4302)");
    exec(su.get(), "update tariff_plans set par_tariff_plan_id = 98701 where tariff_plan_id = 4301");
    exec(su.get(), "update tariff_tables set is_active = 0 where tariff_table_id = 4304");
    exec(su.get(), "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, qty_units, round_len, start_dt) "
                   "values (98701, 98701, 4304, 6.00, 1, '2026-01-01')");
    // The mobile call was stored with no code: the rating finds its zone by the number.
    exec(su.get(), "update billing_calls set phone_code_id = null where call_id = 4302");
    exec(su.get(), "call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'RUB', 0, 2)");
    EXPECT_EQ(scalar(su.get(), "select string_agg(call_id || ':' || cost || ':' || zone_id, ',' order by call_id) "
                               "from agency_fees"),
              "4301:2.4000:4303,4302:3.0000:4304,4303:0.0000:4303");
    exec(su.get(), "rollback");
}

// The count asks for the plan once per stretch of time in which it cannot change: a plan that
// joins the group at noon, leaves it at a midnight, and a tariff service that ends in the
// morning price the calls a second before, at and a second after each of these points as the
// plan in force at the very call would.
TEST_F(AgentFeesDb, EachCallIsPricedAtThePlanInForceAtItsSecond)
{
    exec(su.get(), "begin");
    exec(su.get(), "insert into tariff_plans (tariff_plan_id, name, currency, service_class, tariff_units_qty, "
                   "zone_group_id) values (98702, 'Агентский с полудня', 'RUB', 'T', 60, 4302)");
    exec(su.get(), "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, qty_units, round_len, start_dt) "
                   "values (98702, 98702, 4303, 2.40, 60, '2026-01-01')");
    exec(su.get(), "insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, end_dt) "
                   "values (4301, 98702, '2026-12-11 12:00:00', '2026-12-20 00:00:00')");
    exec(su.get(), "update services set end_dt = '2026-12-25 10:00:00' where service_id = 50");
    exec(su.get(), "insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value, cost, currency) "
                   "select 98700 + row_number() over (order by t), t, 51, '74957001001', 'L', '74951234567', 60, 1, 'RUB' "
                   "from unnest(array['2026-12-11 11:59:59', '2026-12-11 12:00:00', '2026-12-11 12:00:01', "
                   "'2026-12-19 23:59:59', '2026-12-20 00:00:00', '2026-12-25 10:00:00', "
                   "'2026-12-25 10:00:01']::timestamp[]) t");
    exec(su.get(), "call t_count_agent_fees(1, '2026-12-11', '2026-12-31', 'RUB', 0, 2)");
    EXPECT_EQ(scalar(su.get(), "select string_agg(call_id || ':' || cost, ',' order by call_id) from agency_fees "
                               "where call_id > 98700"),
              "98701:1.2000,98702:2.4000,98703:2.4000,98704:2.4000,98705:1.2000,98706:1.2000");
    // The same as the plan of each call's own second gives.
    EXPECT_EQ(scalar(su.get(), "select count(*) from billing_calls c "
                               "cross join lateral bvx_agent_fees.call_plan(1, c.call_dt) p "
                               "cross join lateral bvx_tariff.rate_one(p.tariff_plan_id, c.phone, c.call_dt, c.value, 0, 2) r "
                               "left join agency_fees f on f.call_id = c.call_id "
                               "where c.call_id > 98700 and f.cost is distinct from round(r.cost, 4)"),
              "0");
    exec(su.get(), "rollback");
}

// A service without a plan group takes its plan from the group's package detail, whose end holds
// its whole last day.
TEST_F(AgentFeesDb, APackageDetailGivesThePlanUpToTheEndOfItsLastDay)
{
    exec(su.get(), "begin");
    exec(su.get(), "update services set table_id = null, subtable_id = null where service_id = 52");
    exec(su.get(), "insert into tariff_packages (tariff_package_id, name) values (98703, 'Пакет до 10 декабря')");
    exec(su.get(), "insert into tariff_package_details (tariff_package_id, accounting_type, table_id, end_dt) "
                   "values (98703, 'T', 5501, '2026-12-10')");
    exec(su.get(), "insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) "
                   "values (3, 98703, '2026-12-01')");
    EXPECT_EQ(scalar(su.get(), "select string_agg(coalesce((select p.tariff_plan_id::text from "
                               "bvx_agent_fees.call_plan(3, t) p), '-'), ',' order by t) from unnest(array["
                               "'2026-11-30 23:59:59', '2026-12-10 23:59:59', '2026-12-11 00:00:00']::timestamp[]) t"),
              "-,4701,-");
    exec(su.get(), "rollback");
}

TEST_F(AgentFeesDb, AnEmptyPeriodCountsNothingAndTheTrafficValueTellsWhetherTrafficExists)
{
    exec(su.get(), "call t_count_agent_fees(1, '2026-11-01', '2026-11-30', 'RUB', 1, 2)");
    EXPECT_EQ(count(), "0");
    EXPECT_EQ(charges(), "");
    EXPECT_EQ(scalar(su.get(), "select get_traf_val_by_service_gr(2, '2026-11-01', '2026-11-30 23:59:59')"), "0");
    EXPECT_EQ(scalar(su.get(), "select get_traf_val_by_service_gr(2, '2026-12-01', '2026-12-31 23:59:59')"), "4");
    // Traffic without rates: group 1 has no calls, group 3 no plan (once its own plans and its
    // package, whose rates would price the calls, are taken away).
    exec(su.get(), "delete from service_group_packages where service_group_id = 3");
    exec(su.get(), "update services set table_id = null, subtable_id = null where service_group_id = 3");
    exec(su.get(), "call t_count_agent_fees(3, '2026-12-01', '2026-12-31', 'RUB', 1, 2)");
    EXPECT_EQ(count(), "0");
}

TEST_F(AgentFeesDb, AFailingCountWritesNothingAndKeepsTheEarlierResults)
{
    exec(su.get(), "call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'RUB', 1, 2)");
    exec(su.get(), "delete from currency_rates where 'EUR' in (currency_from, currency_to)");
    struct Case { const char *name, *call, *message; };
    const Case cases[] = {
        {"no rate of the currency", "call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'EUR', 1, 2)",
         "Нет курса валюты EUR"},
        {"internet group", "call t_count_agent_fees(31, '2026-12-01', '2026-12-31', 'RUB', 1, 2)",
         "не относится к телефонии"},
        {"dates the wrong way round", "call t_count_agent_fees(1, '2026-12-31', '2026-12-01', 'RUB', 1, 2)",
         "Укажите правильный диапазон дат"},
        {"unknown currency", "call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'XXX', 1, 2)",
         "Неизвестная валюта"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = failure(su.get(), c.call);
        EXPECT_NE(f.second.find(c.message), std::string::npos) << f.second;
        EXPECT_EQ(count(), "3");
        EXPECT_EQ(count("cost_curr = 'RUB'"), "3");
        EXPECT_EQ(charges(), "3.90");
    }
}

// A count with charges over part of a period an earlier charge covers would charge those calls
// a second time: it is refused and the earlier results and charge stay as they were.
TEST_F(AgentFeesDb, AChargedCountOverlappingAnEarlierChargeIsRefused)
{
    exec(su.get(), "call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'RUB', 1, 2)");
    ASSERT_EQ(charges(), "3.90");
    for (const char *call : {"call t_count_agent_fees(1, '2026-12-02', '2026-12-31', 'RUB', 1, 2)",
                             "call t_count_agent_fees(1, '2026-11-15', '2026-12-01', 'RUB', 1, 2)"}) {
        SCOPED_TRACE(call);
        const auto f = failure(su.get(), call);
        EXPECT_NE(f.second.find("01.12.2026 - 31.12.2026"), std::string::npos) << f.second;
        EXPECT_EQ(charges(), "3.90");
        EXPECT_EQ(count(), "3");
    }
    // The same period, a wider one, or one without charges still count.
    exec(su.get(), "call t_count_agent_fees(1, '2026-11-01', '2026-12-31', 'RUB', 1, 2)");
    EXPECT_EQ(charges(), "3.90");
    exec(su.get(), "call t_count_agent_fees(1, '2026-12-02', '2026-12-31', 'RUB', 0, 2)");
    EXPECT_EQ(charges(), "3.90");
}

namespace {

// The job daemon of this test's database while a test lives.
class AgentFeesJob : public AgentFeesDb
{
protected:
    void SetUp() override
    {
        AgentFeesDb::SetUp();
        exec(su.get(), "reset role");
        role = roleName("fees_staff");
        createRole(su.get(), role, "fees-Secret-1");
        // A staff member of the demo administrators, who hold the right to count.
        addPerson(su.get(), role, "Агентов",
                  std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Администраторы'")));
        exec(su.get(), "set role brovix_owner");
        std::string error;
        staff = loginAs(role, "fees-Secret-1", &error);
        ASSERT_TRUE(staff) << error;
        agent("agent-start");
    }
    // A request a test left waiting would run at the next test's agent start, beside its own.
    void TearDown() override
    {
        agent("agent-stop");
        exec(su.get(), "update pgagent.pga_job set jobenabled = false where jobid in "
                       "(select pga_jobid from jt_status where jt_code = 't_count_agent_fees')");
        exec(su.get(), "delete from jt_count_agent_fees where state = 'queued'");
    }

    void agent(const char *action)
    {
        const QString dir = QString::fromStdString(testHost()).section(QLatin1Char('/'), 0, -2);
        QProcess p;
        p.start(QString::fromStdString(sourceDir()) + QStringLiteral("/tools/testdb"),
                {QLatin1String(action), dir, QString::fromStdString(testDatabaseName())});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    bool waitDone()
    {
        QDeadlineTimer deadline(60000);
        while (scalar(su.get(), "select coalesce((select state from jt_status where jt_code = 't_count_agent_fees'), '')")
               != "done"
               && scalar(su.get(), "select coalesce((select state from jt_status where jt_code = 't_count_agent_fees'), '')")
                      != "failed") {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(200);
        }
        return true;
    }
    std::string status()
    {
        return scalar(su.get(), "select state || ' ' || get_job_status(jt_code, company_id, 1) || ' ' || "
                                "coalesce(total_rec::text, '-') || ' ' || coalesce(processed_rec::text, '-') || ' ' || "
                                "coalesce(err_rec::text, '-') from jt_status where jt_code = 't_count_agent_fees'");
    }

    // "proc_status total processed errors error" of a request, as its staff member reads it.
    std::string requestStatus(const std::string &id)
    {
        return scalar(staff.get(), "select proc_status || ' ' || coalesce(total_rec::text, '-') || ' ' || "
                                   "coalesce(processed_rec::text, '-') || ' ' || err_rec || ' ' || "
                                   "coalesce(proc_error, '-') from bvx_agent_fees.request_status(" + id + ")");
    }

    std::string role;
    PGconnPtr staff;
};

} // namespace

TEST_F(AgentFeesJob, TheQueuedCountRunsInTheBackgroundWithItsTypedArguments)
{
    const std::string id = scalar(staff.get(), "call t_count_agent_fees_submit(1, '2026-12-01', '2026-12-31', 'USD', 1, 2)");
    // Submitted, not yet done: the queue holds the arguments, the request waits for the daemon.
    EXPECT_EQ(scalar(su.get(), "select tariff_sg_id || ' ' || traffic_sg_id || ' ' || currency || ' ' || make_oper "
                               "|| ' ' || state from jt_count_agent_fees where job_row_id = " + id),
              "1 2 USD 1 queued");
    ASSERT_TRUE(waitDone()) << status();
    EXPECT_EQ(status(), "done 0 4 4 0");
    EXPECT_EQ(count("cost_curr = 'USD'"), "3");
    EXPECT_EQ(charges(), "3.90");
    EXPECT_EQ(requestStatus(id), "0 4 4 0 -") << "the request keeps its own counts";
}

TEST_F(AgentFeesJob, EachMonitorFollowsItsOwnRequest)
{
    // An earlier run is over ("done" in the job's status): a new request still waits for a task
    // of its own instead of taking the earlier end as its own.
    const std::string first = scalar(staff.get(), "call t_count_agent_fees_submit(1, '2026-12-01', '2026-12-31', 'RUB', 0, 2)");
    ASSERT_TRUE(waitDone()) << status();
    agent("agent-stop");
    const std::string second = scalar(staff.get(), "call t_count_agent_fees_submit(1, '2026-12-01', '2026-12-10', 'RUB', 0, 2)");
    exec(su.get(), "update jt_status set state = 'done' where jt_code = 't_count_agent_fees'");
    EXPECT_EQ(requestStatus(second).substr(0, 1), "1") << "waiting, whatever the job code's last state says";
    EXPECT_EQ(requestStatus(first), "0 4 4 0 -");
    // A task that starts after the request and fails ends it with the task's error.
    exec(su.get(), "update jt_status set task_id = task_id + 1, state = 'failed', err_rec = 1, proc_error = 'Нет курса' "
                   "where jt_code = 't_count_agent_fees'");
    EXPECT_EQ(requestStatus(second), "0 - 0 1 Нет курса");
    agent("agent-start");
}

TEST_F(AgentFeesJob, AFailingJobReportsItsErrorAndLeavesNothingHalfWritten)
{
    exec(su.get(), "call t_count_agent_fees(1, '2026-12-01', '2026-12-31', 'RUB', 1, 2)");
    exec(su.get(), "delete from currency_rates where 'EUR' in (currency_from, currency_to)");
    exec(staff.get(), "call t_count_agent_fees_submit(1, '2026-12-01', '2026-12-31', 'EUR', 1, 2)");
    ASSERT_TRUE(waitDone()) << status();
    EXPECT_EQ(status(), "failed 0 - 0 1");
    EXPECT_NE(scalar(su.get(), "select proc_error from jt_status where jt_code = 't_count_agent_fees'").find("EUR"),
              std::string::npos);
    EXPECT_EQ(count("cost_curr = 'RUB'"), "3");
    EXPECT_EQ(charges(), "3.90");

    // The next submission starts from a reset status.
    exec(su.get(), "insert into currency_rates (currency_from, currency_to, rate_date, rate) values ('EUR', 'RUB', '2026-01-01', 100)");
    exec(staff.get(), "call t_count_agent_fees_submit(1, '2026-12-01', '2026-12-31', 'EUR', 0, 2)");
    EXPECT_EQ(scalar(su.get(), "select coalesce(err_rec, 0) || coalesce(proc_error, '') from jt_status "
                               "where jt_code = 't_count_agent_fees'"),
              "0");
    ASSERT_TRUE(waitDone()) << status();
    EXPECT_EQ(count("cost_curr = 'EUR'"), "3");
    EXPECT_EQ(charges(), "") << "the count without charges took the earlier charges away";
}
