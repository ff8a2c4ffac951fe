// The corrections of the billing program: documents that disagree with their charges, and the
// periodic charges of a month recalculated with the documents that billed them.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

// One client, contract and service group with an account; a monthly plan service 93401 (300 a
// month) and a traffic-like service 93402; document type 93401 whose default entry group covers
// both service types. February and March charges made by the plan, a document for each month.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values
  ('C', 'Периодические', 'CHARGE_PLANS', 'MM'), ('T', 'Трафик', null, null)
  on conflict (accounting_type) do update set table_name = excluded.table_name, def_period = excluded.def_period;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (93401, 'Абонентская плата', 'T', 'C'), (93402, 'Звонки', 'T', 'T');
insert into clients (client_id, code, name) values (93401, 'K93401', 'Плательщик');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (93401, 93401, 'Д-93401', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency) values (93401, 93401, 93401, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (93401, 93401, 'Офис', '2026-01-01', 93401, 'T');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, use_wires) values
  (93401, 'Абонплата', 'RUB', 'C', 'MM', 0);
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, can_charge_partly) values
  (93401, 93401, '2026-01-01', 300, 'RUB', 1);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) values
  (93401, 93401, 93401, '2026-01-01', 'RUB', 93401), (93402, 93401, 93402, '2026-01-01', 'RUB', null);
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values (93401, 'Счет', 1, 20, 1);
insert into bill_entry_types (bill_entry_type_id, name) values (93401, 'Услуги');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (93401, 93401);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (93401, 93401, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values
  (93401, 93401, 93401), (93401, 93401, 93402);
select bvx_periodic.create_month_charges('2026-02-01', 93401, null);
select bvx_periodic.create_month_charges('2026-03-01', 93401, null);
call bvx_make_bill.make_bill(null, null, 93401, 93401, '2026-02-01', '2026-02-28', '2026-03-01', null);
call bvx_make_bill.make_bill(null, null, 93401, 93401, '2026-03-01', '2026-03-31', '2026-04-01', null);
)";

class BillingCorrections : public ::testing::Test
{
protected:
    PGconnPtr c;
    void SetUp() override
    {
        c = connectTestDb();
        exec(c.get(), "begin");
        exec(c.get(), kFixture);
    }
    void TearDown() override { PQclear(PQexec(c.get(), "rollback")); }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // The live (not cancelled) document of a month: "total" or "" when none.
    std::string LiveTotal(const std::string &month)
    {
        return Q("select coalesce(string_agg(total_sum::text, ',' order by bill_id), '') from bills b "
                 "where client_id = 93401 and begin_date = '" + month + "' and storno_bill_id is null "
                 "and not exists (select 1 from bills s where s.storno_bill_id = b.bill_id)");
    }
    std::string Storned(const std::string &month)
    {
        return Q("select count(*) from bills where client_id = 93401 and begin_date = '" + month
                 + "' and storno_bill_id is not null");
    }
    // The protocol of the session's last run, one line per row: "level|text".
    std::string Log()
    {
        return Q("select coalesce(string_agg(event_level || '|' || description, E'\\n' order by event_log_bill_id), '') "
                 "from event_log_bills where job_id = bvx_session.get_log_event_ref()");
    }
};

TEST_F(BillingCorrections, APeriodicCorrectionRebillsOnlyTheDocumentsWhoseChargesChanged)
{
    ASSERT_EQ(LiveTotal("2026-02-01"), "300.00");
    ASSERT_EQ(LiveTotal("2026-03-01"), "300.00");
    // An unchanged price keeps March's document and its line.
    const std::string march = Q("select bill_id from bills where client_id = 93401 and begin_date = '2026-03-01'");
    exec(c.get(), "call do_periodic_correction('2026-03-17')");
    EXPECT_EQ(Storned("2026-03-01"), "0");
    EXPECT_EQ(Q("select bill_id from soper where service_id = 93401 and date_from = '2026-03-01'"), march);
    EXPECT_NE(Log().find("за 03.2026 пересчитана: начислений 1, сумма 300.00 (была 300.00), скорректировано документов 0"),
              std::string::npos) << Log();

    // A new price from March: March's document is cancelled and billed again, February stays.
    exec(c.get(), "update charge_plans set qty_sum = 450.50 where charge_plan_id = 93401");
    exec(c.get(), "call do_periodic_correction('2026-03-01')");
    EXPECT_EQ(Storned("2026-03-01"), "1");
    EXPECT_EQ(LiveTotal("2026-03-01"), "450.50");
    EXPECT_EQ(LiveTotal("2026-02-01"), "300.00");
    EXPECT_EQ(Q("select count(*) from soper where service_id = 93401 and date_from = '2026-03-01' and bill_id is null"),
              "0");
    // The account is charged the new sum only: -300 -300 +300 -450.50.
    EXPECT_EQ(Q("select sum(qty_sum) from joper where account_id = 93401"), "-750.50");
    const std::string log = Log();
    EXPECT_NE(log.find("сторнирован"), std::string::npos) << log;
    EXPECT_NE(log.find("сумма 450.50 (была 300.00), скорректировано документов 1"), std::string::npos) << log;
}

TEST_F(BillingCorrections, APaidDocumentKeepsItsChargesAndIsReported)
{
    exec(c.get(), "update bills set payed_sum = 300 where client_id = 93401 and begin_date = '2026-03-01'");
    exec(c.get(), "update charge_plans set qty_sum = 500 where charge_plan_id = 93401");
    exec(c.get(), "call do_periodic_correction('2026-03-01')");
    EXPECT_EQ(Storned("2026-03-01"), "0");
    EXPECT_EQ(Q("select amount from soper where service_id = 93401 and date_from = '2026-03-01'"), "300.00");
    EXPECT_NE(Log().find("1|Начисления оплаченных, сторнированных или введенных вручную документов не пересчитаны: 1"), std::string::npos)
        << Log();
    // The service of a month without a document gets the new price.
    exec(c.get(), "call do_periodic_correction('2026-04-01')");
    EXPECT_EQ(Q("select amount from soper where service_id = 93401 and date_from = '2026-04-01'"), "500.00");
}

TEST_F(BillingCorrections, ABillCorrectionRebillsTheDocumentsWithUnbilledChargesOnce)
{
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (93402, '2026-03-20', 'T', 12.34)");
    // February's document is paid and also has an unbilled charge of its period: only reported.
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (93402, '2026-02-10', 'T', 5)");
    exec(c.get(), "update bills set payed_sum = 1 where client_id = 93401 and begin_date = '2026-02-01'");
    exec(c.get(), "call do_bill_correction()");
    EXPECT_EQ(LiveTotal("2026-03-01"), "312.34");
    EXPECT_EQ(Storned("2026-02-01"), "0");
    std::string log = Log();
    EXPECT_NE(log.find("0|Коррекция документа"), std::string::npos) << log;
    EXPECT_NE(log.find("1|Документ"), std::string::npos) << log;
    EXPECT_NE(log.find("оплачен"), std::string::npos) << log;
    EXPECT_NE(log.find("скорректировано документов 1, пропущено 1"), std::string::npos) << log;
    // A second run finds nothing new; its protocol is its own.
    exec(c.get(), "call do_bill_correction()");
    log = Log();
    EXPECT_EQ(log.find("Коррекция документа"), std::string::npos) << log;
    EXPECT_NE(log.find("скорректировано документов 0, пропущено 1"), std::string::npos) << log;
    EXPECT_EQ(Storned("2026-03-01"), "1");
}

// A line no charge makes (entered by hand) would be lost by a re-issue: the document is reported
// by both corrections and keeps its lines and charges.
TEST_F(BillingCorrections, ADocumentWithALineOfItsOwnIsNotReissued)
{
    exec(c.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, value_sum, "
                  "is_manual) select service_group_id, doc_type_id, begin_date, 50, 'Установка', bill_id, 1, 1 "
                  "from bills where client_id = 93401 and begin_date = '2026-03-01'");
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (93402, '2026-03-20', 'T', 12.34)");
    exec(c.get(), "call do_bill_correction()");
    EXPECT_EQ(Storned("2026-03-01"), "0");
    EXPECT_NE(Log().find("строки документа не связаны с начислениями"), std::string::npos) << Log();
    exec(c.get(), "update charge_plans set qty_sum = 500 where charge_plan_id = 93401");
    exec(c.get(), "call do_periodic_correction('2026-03-01')");
    EXPECT_EQ(Storned("2026-03-01"), "0");
    EXPECT_EQ(Q("select amount from soper where service_id = 93401 and date_from = '2026-03-01'"), "300.00");
    EXPECT_EQ(Q("select count(*) from doc_entries e join bills b on b.bill_id = e.bill_id "
                "where b.client_id = 93401 and b.begin_date = '2026-03-01'"),
              "2");
}

TEST_F(BillingCorrections, DocumentsBeforeTheBillingPeriodAreLeftAlone)
{
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (93402, '2026-02-10', 'T', 5)");
    exec(c.get(), "insert into global_params (param_code, value) values ('begin_bill_date', '01.03.2026')");
    exec(c.get(), "call do_bill_correction()");
    EXPECT_EQ(Storned("2026-02-01"), "0");
    EXPECT_EQ(LiveTotal("2026-02-01"), "300.00");
}

TEST(BillingCorrectionsRights, AStaffMemberWithoutTheRightsGetsTheCorrectionErrors)
{
    const StaffLogin clerk = createStaffLogin("corr_clerk", "Secret-93401", "Счетовод");
    PGconnPtr s = loginAs(clerk.role, "Secret-93401");
    ASSERT_TRUE(s);
    const auto bill = failure(s.get(), "call brovix.do_bill_correction()");
    EXPECT_EQ(bill.second.rfind("Ошибка корректировки счета: ", 0), 0u) << bill.second;
    EXPECT_NE(bill.second.find("Недостаточно прав"), std::string::npos) << bill.second;
    const auto periodic = failure(s.get(), "call brovix.do_periodic_correction('2026-03-01')");
    EXPECT_NE(periodic.second.find("Недостаточно прав"), std::string::npos) << periodic.second;
    EXPECT_EQ(scalar(s.get(), "select coalesce(bvx_session.get_log_event_ref()::text, 'none')"), "none");
}

} // namespace
