// The views and report functions the finance program's containers read: each gives its rows over
// the demo data; the client's balance by the bounds of its period, the chain of linked clients
// through a loop, the subscribers' list in the session's show-deleted mode and the accounts
// comparison by the session's parameters row.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

std::string Id(PGconn *c, const std::string &sql)
{
    return scalar(c, sql);
}

} // namespace

TEST(BindingListSources, EachSourceGivesItsRowsOverTheDemoData)
{
    PGconnPtr c = connectTestDb();
    struct TCase {
        const char *Source;
        const char *Query;
        const char *Expected;
    };
    const TCase cases[] = {
        {"client_contract_info",
         "select concat_ws('|', name, state_name, manager_name, economist_name) from client_contract_info "
         "where name = 'Д-2019/0001'",
         "Д-2019/0001|Действует|Иванов Иван Иванович|Петров Пётр Петрович"},
        {"cci_service_groups",
         "select string_agg(concat_ws('|', sg.name, sg.service_class_name, sg.srv_gr_params), ';') "
         "from cci_service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id "
         "where cc.export_code = 'CNT-2001'",
         "Телефония Ромашка|Телефония|Распечатки по e-mail: Да"},
        {"cci_services",
         "select string_agg(concat_ws('|', s.plan_name, s.service_type_name, s.s_qty, s.currency), ';' order by s.service_id) "
         "from cci_services s join client_contracts cc on cc.contract_id = s.contract_id where cc.export_code = 'CNT-2001'",
         "Абонентская плата за телефон|1|RUB;Агентские тарифы|Местная связь|1|RUB"},
        {"cci_client_wires",
         "select string_agg(concat_ws('|', w.name, w.source_name, w.wire_type_name, w.state_name, w.is_enable), ';') "
         "from cci_client_wires w join client_contracts cc on cc.contract_id = w.contract_id "
         "where cc.export_code = 'CNT-2001'",
         "4957003001|АТС Центральная|Телефонный номер|Активен|1"},
        {"cc_debts_info",
         "select concat_ws('|', ident, period, cc_debt_sent_dt, cc_debt_received_dt, cc_debt_pay_dt, cc_debt_status, "
         "cc_debt_remark) from cc_debts_info where ident = 'Д-2020/0014'",
         "Д-2020/0014|02.06.2020-03.05.2022|15.10.2026|22.10.2026|Передано взыскателю|Долг 4 312,50 руб. & пени"},
        // The middle of a chain of three: the first client, then every successor, by their dates.
        {"bvx_linked_clients",
         "select string_agg(l.name || coalesce('<' || p.code, ''), ';') from bvx_linked_clients("
         "(select client_id from clients where export_code = 'EX-2026')) l left join clients p on p.client_id = l.prev_client_id",
         "ИП Семёнов Олег Ильич (магазин «Уголёк»);ИП Семёнова Ирина Олеговна (магазин «Уголёк»)<Уголёк (2019);"
         "ООО «Уголёк»<Уголёк (2022)"},
        {"bvx_linked_clients of a client without links",
         "select string_agg(l.name, ';') from bvx_linked_clients((select client_id from clients where export_code = 'EX-2021')) l",
         "АО «Альфа-Строй»"},
        // A charge of November with its VAT, all of it still to pay, and the two payments onto the
        // same account in the payment period.
        {"bvx_payment_reports.all_charges",
         "select string_agg(concat_ws('|', client_name, charge_count_name, charge_period, bill_period, charge_currency, "
         "charge_sum, nds_charge_sum, total_charge_sum, rest_sum, payment_date, total_paid_sum), ';') "
         "from bvx_payment_reports.all_charges('2026-11-01', '2026-11-30', '2026-10-01', '2026-11-30', null) "
         "where client_id = (select client_id from clients where export_code = 'EX-2021') and charge_count_id = "
         "(select account_id from bills where bill_number = 'Б-000212')",
         "Альфа-Строй|Б-000212|01.11.2026 - 30.11.2026|01.10.2026-31.10.2026|RUB|375.00|75.00|450|450;"
         "Альфа-Строй|01.11.2026 - 30.11.2026|RUB|2026-10-06 00:00:00|450.00;"
         "Альфа-Строй|01.11.2026 - 30.11.2026|RUB|2026-11-06 00:00:00|225.00"},
        // The cards of the demo run; a session without the right to see PINs sees them masked.
        {"pincodes",
         "select string_agg(name || '=' || pincode, ';' order by name) from pincodes where gen_log_id = 6801",
         "100001=********;100002=********;100003=********;100004=********;100005=********"},
        {"bvx_payment_reports.all_charges without bounds",
         "select charge_period from bvx_payment_reports.all_charges(null, null, null, null, null) limit 1", "-"},
    };
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.Source);
        EXPECT_EQ(scalar(c.get(), t.Query), t.Expected);
    }
}

// The start counts what lay before the first day, the end the whole last day; an open start is
// the beginning of the journal, an open end its end. Only accounts of visible kinds name the
// currencies; money stays exact.
TEST(BindingListSources, TheClientBalanceCountsTheWholeLastDayAndOpenBounds)
{
    PGconnPtr c = connectTestDb();
    exec(c.get(), "update account_cats set is_hidden = 1 where account_cat = 'N'");
    const std::string client = Id(c.get(), "insert into clients (code, name) values ('БАЛАНС-ДНЯ', 'Баланс дня') returning client_id");
    const auto account = [&](const char *cat, const char *cur) {
        return Id(c.get(), "insert into accounts (client_id, account_cat, currency) values (" + client + ", '" + cat + "', '"
                               + cur + "') returning account_id");
    };
    const std::string rub = account("D", "RUB"), rub2 = account("S", "RUB"), usd = account("D", "USD"),
                      eur = account("N", "EUR");
    exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, qty_sum) values "
                  "(" + rub + ", 'I', '2026-10-31 23:59:59', 100.01, 100.01), "
                  "(" + rub2 + ", 'O', '2026-11-01 00:00:00', -0.02, -0.02), "
                  "(" + rub + ", 'O', '2026-11-30 23:59:59', -0.10, -0.10), "
                  "(" + rub + ", 'I', '2099-01-01 00:00:00', 1000, 1000), "
                  "(" + usd + ", 'I', '2026-11-15 12:00:00', 5, 5), "
                  "(" + eur + ", 'I', '2026-11-15 12:00:00', 7, 7)");
    const auto balance = [&](const std::string &from, const std::string &to) {
        return scalar(c.get(), "select string_agg(concat_ws('|', currency, b_cur, b_beg, b_end), ';' order by currency) "
                               "from bvx_notification_reports.client_balance(" + client + ", " + from + ", " + to + ")");
    };
    EXPECT_EQ(balance("'2026-11-01'", "'2026-11-30'"), "RUB|99.89|100.01|99.89;USD|5|0|5");
    EXPECT_EQ(balance("'2026-11-01 15:30'", "'2026-11-29'"), "RUB|99.89|100.01|99.99;USD|5|0|5");
    EXPECT_EQ(balance("null", "null"), "RUB|99.89|0|1099.89;USD|5|0|5");
    EXPECT_EQ(scalar(c.get(), "select count(*) from bvx_notification_reports.client_balance(null, null, null)"), "0");
}

// Two clients that name each other as predecessor have no first client: the chain is read from
// the client asked for and ends.
TEST(BindingListSources, AChainOfLinkedClientsThatLoopsEnds)
{
    PGconnPtr c = connectTestDb();
    const std::string a = Id(c.get(), "insert into clients (code, name, begin_dt) values ('ПЕТЛЯ-А', 'Петля А', '2020-01-01') "
                                       "returning client_id");
    const std::string b = Id(c.get(), "insert into clients (code, name, begin_dt, prev_client_id) values ('ПЕТЛЯ-Б', "
                                       "'Петля Б', '2021-01-01', " + a + ") returning client_id");
    exec(c.get(), "update clients set prev_client_id = " + b + " where client_id = " + a);
    EXPECT_EQ(scalar(c.get(), "select string_agg(name, ';') from bvx_linked_clients(" + b + ")"), "Петля А;Петля Б");
    EXPECT_EQ(scalar(c.get(), "select count(*) from bvx_linked_clients(null)"), "0");
}

// A deleted subscriber is listed only while the session shows deleted clients.
TEST(BindingListSources, TheSubscribersListShowsDeletedClientsOnlyInTheSessionsMode)
{
    PGconnPtr c = connectTestDb();
    const std::string client = Id(c.get(), "select min(client_id) from zntrs_clients_view");
    ASSERT_FALSE(client.empty());
    const std::string count = "select count(*) from zntrs_clients_view where client_id = " + client;
    const std::string rows = scalar(c.get(), count);
    exec(c.get(), "insert into zntrs_deleted_clients (client_id, quarantine_till) values (" + client
                      + ", localtimestamp(0) + interval '30 days')");
    EXPECT_EQ(scalar(c.get(), count), "0");
    exec(c.get(), "call bvx_session.set_show_deleted(1)");
    EXPECT_EQ(scalar(c.get(), count), rows);
    EXPECT_NE(scalar(c.get(), "select delete_dt from zntrs_clients_view where client_id = " + client + " limit 1"), "");
    exec(c.get(), "call bvx_session.set_show_deleted(0)");
    EXPECT_EQ(scalar(c.get(), count), "0");
    // Another session never sees this one's mode.
    exec(c.get(), "call bvx_session.set_show_deleted(1)");
    PGconnPtr other = connectTestDb();
    EXPECT_EQ(scalar(other.get(), count), "0");
}

// The accounts comparison reads the period of the system's accounts from the session's one
// parameters row; without a row (or its table) the period is open.
TEST(BindingListSources, TheAccountsComparisonFollowsTheSessionsParametersRow)
{
    PGconnPtr c = connectTestDb();
    const std::string systemRows = "select count(sip_wire_id) from zntrs_cmpr_wide";
    const std::string all = scalar(c.get(), systemRows);
    EXPECT_NE(all, "0");
    exec(c.get(), "call bvx_create_temp_tables()");
    EXPECT_EQ(scalar(c.get(), systemRows), all);
    exec(c.get(), "insert into zntrs_cmpr_params_tmp (begin_dt, end_dt, skip_free, skip_rejected) "
                  "values ('2099-01-01', null, 0, 0)");
    EXPECT_EQ(scalar(c.get(), systemRows), "0");
    exec(c.get(), "update zntrs_cmpr_params_tmp set begin_dt = null, end_dt = '3000-01-01'");
    EXPECT_EQ(scalar(c.get(), systemRows), all);
    EXPECT_NO_THROW(scalar(c.get(), "select count(*) from zntrs_cmpr_trunks"));
}
