// The demo's money holds together, and its load says so: the check that ends the demo's load
// passes on the demo as loaded (the three documents of CNT-2001 included: 450.00 each, as
// 270.00 of fee and 180.00 of calls, with their client) and fails, naming the fault, on a
// document that no longer equals its lines or has no client.
#include <gtest/gtest.h>

#include "testdb.h"

#include <fstream>
#include <sstream>
#include <string>

using namespace bvxtest;

namespace {

std::string checkFile()
{
    std::ifstream f(sourceDir() + "/db/payments/demo/1290_demo_money_check.sql");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The check's refusal ("" when it passes).
std::string checkRefusal(PGconn *c)
{
    PGresultPtr r(PQexec(c, checkFile().c_str()));
    return PQresultStatus(r.get()) == PGRES_COMMAND_OK ? std::string() : std::string(PQresultErrorMessage(r.get()));
}

} // namespace

TEST(DemoMoney, TheDemosDocumentsEqualTheirLinesAndTheLoadChecksIt)
{
    PGconnPtr c = connectTestDb();
    exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    ASSERT_FALSE(checkFile().empty());
    EXPECT_EQ(checkRefusal(c.get()), "");
    // CNT-2001's three months: 450.00 = 270.00 + 180.00 each, with the contract's client and account.
    EXPECT_EQ(scalar(c.get(), "select string_agg(b.total_sum || '=' || (select string_agg(e.amount::text, '+' order by e.sort_order)"
                              " from doc_entries e where e.bill_id = b.bill_id) || '/' || (b.client_id = cc.client_id)::text"
                              " || '/' || (b.account_id is not null)::text, ' ' order by b.begin_date)"
                              " from bills b join client_contracts cc using (contract_id) where cc.export_code = 'CNT-2001'"
                              " and b.bill_base like 'Услуги связи за %'"),
              "450=270+180/true/true 450=270+180/true/true 450=270+180/true/true");

    exec(c.get(), "begin");
    const std::string bill = scalar(c.get(), "select min(bill_id) from bills where total_sum > 0");
    exec(c.get(), "update bills set total_sum = total_sum + 0.01 where bill_id = " + bill);
    const std::string other = scalar(c.get(), "select max(bill_id) from bills");
    exec(c.get(), "update bills set client_id = null where bill_id = " + other);
    const std::string refusal = checkRefusal(c.get());
    exec(c.get(), "rollback");
    EXPECT_NE(refusal.find("Деньги демонстрационной базы не сходятся"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("документ " + bill + ": сумма"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("документ " + other + " без клиента"), std::string::npos) << refusal;
    EXPECT_EQ(checkRefusal(c.get()), "");
}
