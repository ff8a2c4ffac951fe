// The tariff calculator's rating of one typed record over the demo agent plan: the source's line,
// the line's tariff service, the group's plan and its row give the cost, each step in the trace
// tables; a line without a service gives a reason instead. The calculation writes session
// tables only, and a savepoint rolled back leaves nothing of it; the agent mode is local to the
// transaction.
#include <gtest/gtest.h>

#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

// A PBX source with the subscriber line 74957001001 of service 50 (group 4301, its plan set to
// the city plan 4701).
const char *kFixture = R"(
insert into sources (source_id, name, source, service_class, is_active) values (53901, 'АТС теста', 'pbx-53', 'T', 1);
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt)
values (53911, 1, '74957001001', 53901, 'P', 'A', '2020-01-01'),
       (53912, 1, '74957009999', 53901, 'P', 'A', '2020-01-01');
insert into service_client_wires (wire_id, service_id, begin_dt) values (53911, 50, '2020-01-01');
update services set subtable_id = 4701 where service_id = 50;
)";

struct TariffCalc : ::testing::Test {
    void SetUp() override
    {
        exec(db.get(), "call brovix.bvx_create_temp_tables()");
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
    }
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    std::string calc(const std::string &wire, const std::string &phone, const std::string &agent = "false")
    {
        return q("select bvx_trf_calc.calc_call(timestamp '2026-12-01 10:15', 'T', 'pbx-53', 'O', null, '" + wire
                 + "', '', '" + phone + "', 95, null, null, null, null, " + agent + ")");
    }
    std::string result()
    {
        return q("select string_agg(section || ':' || coalesce(name, param_code) || '=' || coalesce(value, ''), ' | ') "
                 "from bvx_trf_calc.result_rows()");
    }
    PGconnPtr db = connectTestDb();
};

} // namespace

TEST_F(TariffCalc, ALineOfATariffServiceIsRatedByItsGroupsPlanWithATrace)
{
    EXPECT_EQ(calc("74957001001", "74951234567"), "1");
    // 95 s at 1.50 a minute, rounded to the plan's 2 places: 2.375 -> 2.38.
    const std::string r = result();
    EXPECT_NE(r.find("B:Тарифный план=Городской 2026 #4701"), std::string::npos) << r;
    EXPECT_NE(r.find("C:Стоимость=2.38 RUB"), std::string::npos) << r;
    EXPECT_NE(r.find("A:Агентский режим=Нет"), std::string::npos) << r;
    EXPECT_EQ(q("select concat_ws('|', wire_id, chosen) from tcb_find_wires"), "53911|1");
    EXPECT_EQ(q("select concat_ws('|', service_id, tariff_plan_group_id, tariff_plan_id) from tcb_wire_services_tpg"),
              "50|4301|4701");
    EXPECT_EQ(q("select concat_ws('|', tariff_table_id, cost) from tcb_results"), "4701|2.38");
    EXPECT_EQ(q("select count(*) from tcb_unknowns"), "0");
}

TEST_F(TariffCalc, WithoutAServiceOrARowTheReasonIsShownAndNoCost)
{
    EXPECT_EQ(calc("74957009999", "74951234567"), "0");
    EXPECT_NE(result().find("C:Причина неучёта=Не найден тарифный план линии"), std::string::npos) << result();
    EXPECT_EQ(calc("74957001001", "88001234567"), "0");
    EXPECT_NE(result().find("C:Причина неучёта=Направление не найдено в схеме зон плана"), std::string::npos)
        << result();
    EXPECT_EQ(q("select count(*) from tcb_results"), "0");
}

TEST_F(TariffCalc, TheAgentModeAndTheTraceLastOnlyAsLongAsTheSavepoint)
{
    exec(db.get(), "savepoint calc");
    EXPECT_EQ(calc("74957001001", "74951234567", "true"), "1");
    EXPECT_NE(result().find("A:Агентский режим=Да"), std::string::npos);
    exec(db.get(), "rollback to savepoint calc");
    EXPECT_EQ(q("select count(*) from tariff_calc_temp"), "0");
    EXPECT_EQ(q("select bvx_trf_calc.is_agent_mode()"), "f");
    EXPECT_EQ(q("select count(*) from billing_calls where call_id >= 53900"), "0");
}
