// The billing console's routines over the demo: the queue of a job seen, counted and cleared by
// its code and company only; the unrated records grouped by the field of their reason; a group
// operation that touches its group exactly (a null value is a group of its own) and nothing when
// the group changed since it was shown; broken records deleted with their files' counts.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

struct BillingConsole : ::testing::Test {
    PGconnPtr db = connectTestDb();
    std::string file;
    void SetUp() override
    {
        // A source of the demo company besides the demo exchange (no company), and a file of
        // unrated records over both: by resource, and some destinations without a number.
        exec(db.get(), "insert into sources (source_id, name, service_class, company_id) "
                       "values (96201, 'АТС Филиала', 'T', 201) on conflict do nothing");
        file = scalar(db.get(), "insert into file_sources (source_id, file_name, file_hash, total_rec, unknown_rec) "
                                "values (201, 'u.cdr', md5(random()::text), 7, 7) returning file_id");
        exec(db.get(), "insert into unknown_calls (call_dt, file_id, source_id, service_class, wire, phone, value, reason) values "
                       "('2026-11-01 10:00', " + file + ", 201, 'T', 'w1', '111', 10, 'Нет тарифа'),"
                       "('2026-11-02 10:00', " + file + ", 201, 'T', 'w1', null, 20, 'Нет тарифа'),"
                       "('2026-11-03 10:00', " + file + ", 201, 'T', 'w2', null, 0, 'Нет тарифа'),"
                       "('2026-11-04 10:00', " + file + ", 201, 'T', 'w9', '222', 5, 'Ресурс не найден у источника'),"
                       "('2026-11-05 10:00', " + file + ", 96201, 'T', 'w9', '333', 5, 'Ресурс не найден у источника'),"
                       "('2026-11-06 10:00', " + file + ", 201, 'I', 'ip1', null, 100, 'Нет тарифа'),"
                       "('2026-11-07 10:00', " + file + ", 96201, 'T', 'w9', '444', 5, 'Ресурс не найден у источника')");
    }
    void TearDown() override
    {
        exec(db.get(), "delete from unknown_calls where file_id = " + file);
        exec(db.get(), "delete from file_sources where file_id = " + file);
    }
    std::string groups(const std::string &args)
    {
        return scalar(db.get(), "select string_agg(concat_ws(':', source_name, coalesce(group_value, '-'), cnt, pcount), ' | ' "
                                "order by source_name nulls first, group_value nulls first) "
                                "from bvx_billing.unknown_groups(" + args + ") where cnt > 0 and "
                                "(group_value is null or group_value not in ('Нет строки тарифа', "
                                "'Направление не найдено в схеме зон плана'))");
    }
    std::string op(const std::string &args)
    {
        auto [state, msg] = failure(db.get(), "select bvx_billing.unknown_group_op(" + args + ")");
        return state.empty() ? "ok" : msg;
    }
    std::string phones(const std::string &where)
    {
        return scalar(db.get(), "select string_agg(coalesce(phone, '-') || '=' || is_marked, ',' order by call_dt) "
                                "from unknown_calls where file_id = " + file + " and " + where);
    }
};

TEST_F(BillingConsole, UnratedRecordsAreGroupedByTheFieldOfTheirReason)
{
    struct Case {
        const char *args, *expected;
    };
    const Case cases[] = {
        // The summary groups by reason; the demo's own unknown records are older.
        {"'T', null, null, 0, '2026-11-01', '2026-11-30', false, false",
         "Нет тарифа:3:0 | Ресурс не найден у источника:3:0"},
        // A price missing: by number, the records without one in a group of their own.
        {"'T', 'Нет тарифа', null, 0, null, null, false, false", "-:2:0 | 111:1:0"},
        {"'T', 'Нет тарифа', null, 0, null, null, true, false", "-:1:0 | 111:1:0"},
        // A resource not found: by resource, per source when asked.
        {"'T', 'Ресурс не найден у источника', 96201, 0, null, null, false, false", "w9:2:0"},
        {"'T', 'Ресурс не найден у источника', null, 0, '2026-11-01', null, false, true",
         "АТС Филиала:w9:2:0 | АТС Центральная:w9:1:0"},
        {"'T', 'Нет тарифа', null, 0, null, '2026-11-01 10:00', false, false", "111:1:0"},
        {"'I', null, null, 0, null, null, false, false", "Нет тарифа:1:0"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(groups(k.args), k.expected) << k.args;
}

TEST_F(BillingConsole, AGroupOperationTouchesItsGroupExactlyOrNothing)
{
    const std::string scope = "'T', 'Нет тарифа', null, 0, null, null, false";
    // Marking the null group marks its two records, not the one of number 111.
    EXPECT_EQ(op("'mark', " + scope + ", null, 2"), "ok");
    EXPECT_EQ(phones("service_class = 'T' and reason = 'Нет тарифа'"), "111=0,-=1,-=1");
    EXPECT_EQ(groups(scope + ", false"), "-:2:2 | 111:1:0");
    // Shown as one record while two are there: refused, nothing changed.
    EXPECT_EQ(op("'unmark', " + scope + ", null, 1"),
              "В группе 2 записей вместо показанных 1: обновите список");
    EXPECT_EQ(phones("service_class = 'T' and reason = 'Нет тарифа'"), "111=0,-=1,-=1");
    // Marked only: the mode narrows the group.
    EXPECT_EQ(op("'unmark', 'T', 'Нет тарифа', null, 2, null, null, false, null, 2"), "ok");
    EXPECT_EQ(phones("service_class = 'T' and reason = 'Нет тарифа'"), "111=0,-=0,-=0");
    // Deleting the null group deletes those two only, and the file counts them as deleted.
    EXPECT_EQ(op("'delete', " + scope + ", null, 2"), "ok");
    EXPECT_EQ(phones("service_class = 'T' and reason = 'Нет тарифа'"), "111=0");
    EXPECT_EQ(phones("service_class = 'I'"), "-=0");
    EXPECT_EQ(scalar(db.get(), "select unknown_rec || '/' || deleted_rec from file_sources where file_id = " + file), "5/2");
    // The call type of a group; a type that does not exist is refused.
    EXPECT_EQ(op("'call_type', 'T', 'Ресурс не найден у источника', 96201, 0, null, null, false, 'w9', 2, 'L'"), "ok");
    EXPECT_EQ(scalar(db.get(), "select string_agg(coalesce(call_type, '-'), '' order by call_dt) from unknown_calls "
                               "where file_id = " + file + " and wire = 'w9'"),
              "-LL");
    EXPECT_EQ(op("'call_type', 'T', 'Ресурс не найден у источника', 96201, 0, null, null, false, 'w9', 2, 'Ъ'"),
              "Неизвестный тип направления Ъ");
    EXPECT_EQ(op("'drop', " + scope + ", null, 1"), "Неизвестная операция drop");
    // A change names what it changes, and flags fit the records' column.
    const std::string w9 = "'T', 'Ресурс не найден у источника', 96201, 0, null, null, false, 'w9', 2";
    EXPECT_EQ(op("'change', " + w9 + ", null, false, 'X'"), "Не выбрано, что изменить: флаги или тип направления");
    EXPECT_EQ(op("'change', " + w9 + ", null, true, '" + std::string(33, 'F') + "'"), "Флаги длиннее 32 знаков");
    EXPECT_EQ(op("'change', " + w9 + ", 'Ъ', true, 'X'"), "Неизвестный тип направления Ъ");
    // The same checks for chosen records; a record gone changes nothing.
    const auto recs = [&](const std::string &args) {
        auto [state, msg] = failure(db.get(), "select bvx_billing.unknown_records_op(" + args + ")");
        return state.empty() ? scalar(db.get(), "select bvx_billing.unknown_records_op(" + args + ")") : msg;
    };
    EXPECT_EQ(recs("'drop', '{1}'"), "Неизвестная операция drop");
    EXPECT_EQ(recs("'change', '{1}', null, false"), "Не выбрано, что изменить: флаги или тип направления");
    EXPECT_EQ(recs("'mark', '{-1}'"), "0");
}

TEST_F(BillingConsole, AQueueIsClearedByItsJobAndCompanyOnly)
{
    exec(db.get(), "update unknown_calls set is_marked = 1 where file_id = " + file);
    // The demo company's UNKNOWN queue: the two records of its source, class T.
    EXPECT_EQ(scalar(db.get(), "select jt_code_qty('UNKNOWN', 201) || '/' || jt_code_qty('IUNKNOWN', 0) || '/' "
                               "|| coalesce(jt_code_qty('BILLING', 0)::text, 'none')"),
              "2/1/none");
    EXPECT_EQ(scalar(db.get(), "select string_agg(phone, ',') from bvx_job_queues.view_queue('UNKNOWN', 201, 1)"), "333");
    EXPECT_EQ(scalar(db.get(), "select bvx_job_queues.clear_queue('UNKNOWN', 201)"), "2");
    EXPECT_EQ(phones("is_marked = 1"), "111=1,-=1,-=1,222=1,-=1");
    EXPECT_EQ(scalar(db.get(), "select description from event_log where event_code = 'CLR_JOB_QUEUE' "
                               "order by event_log_id desc limit 1"),
              "\"Обработка нетарифицированных звонков\" (UNKNOWN), компания 201: 2");

    // Queued calls of two companies: clearing company 0's REBILL queue leaves company 201's.
    exec(db.get(), "insert into jt_rebill_calls (company_id, call_id, call_dt) select row_number() over () - 1, call_id, "
                   "call_dt from (select call_id, call_dt from billing_calls where service_class = 'T' "
                   "order by call_id limit 2) c on conflict do nothing");
    EXPECT_EQ(scalar(db.get(), "select bvx_job_queues.clear_queue('REBILL', 0)"), "1");
    EXPECT_EQ(scalar(db.get(), "select string_agg(company_id::text, ',') from jt_rebill_calls"), "1");
    exec(db.get(), "delete from jt_rebill_calls");

    // A job without a queue, or a code that is none, has nothing to clear.
    for (const char *code : {"BILLING", "IBILLING", "jt_codes; drop table x"}) {
        auto [state, msg] = failure(db.get(), std::string("select bvx_job_queues.clear_queue(") + lit(db.get(), code) + ", 0)");
        EXPECT_EQ(msg, std::string("У задания ") + code + " нет очереди заданий");
    }
}

TEST_F(BillingConsole, TheConsoleListsEveryJobWithItsState)
{
    EXPECT_EQ(scalar(db.get(), "select count(*) = (select count(*) from jt_codes) from jt_console_view where company_id = 0 "
                               "and jt_code not in (select jt_code from jt_status where company_id <> 0)"),
              "t");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', jt_cat_name, job_state, coalesce(remains::text, '-')) "
                               "from jt_console_view where jt_code = 'BILLING'"),
              "Тарификация/0/-");
    // Run now in this session: stopped again, with its counts.
    exec(db.get(), "call start_job('UNKNOWN', true, 0, null, true, 0)");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', job_state, run_state, processed_rec) from jt_console_view "
                               "where jt_code = 'UNKNOWN' and company_id = 0"),
              "0/done/0");
    // Scheduled an hour ahead: waiting, with the seconds to its run.
    exec(db.get(), "call start_job('REBILL', true, 0, localtimestamp(0) + interval '1 hour', false, 0)");
    EXPECT_EQ(scalar(db.get(), "select job_state || '/' || (remains between 3500 and 3600) from jt_console_view "
                               "where jt_code = 'REBILL' and company_id = 0"),
              "1/true");
    exec(db.get(), "call start_job('REBILL', false, 0, null, false, 0)");
    EXPECT_EQ(scalar(db.get(), "select job_state from jt_console_view where jt_code = 'REBILL' and company_id = 0"), "0");
}

TEST_F(BillingConsole, BrokenRecordsDeletedCountAsDeleted)
{
    exec(db.get(), "update file_sources set total_rec = total_rec + 2, broken_rec = 2 where file_id = " + file);
    const std::string ids = scalar(db.get(), "with b as (insert into broken_calls (file_id, "
                                             "line_no, source_id, service_class, raw, errmsg) values (" + file + ", 1, 201, "
                                             "'T', 'x', 'Нет ресурса'), (" + file + ", 2, 201, 'T', 'y', 'Нет ресурса') "
                                             "returning broken_id) select array_agg(broken_id)::text from b");
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.delete_broken('" + ids + "')"), "2");
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.delete_broken('" + ids + "')"), "0");
    // A record gone cannot be corrected any more; an empty line is no correction.
    const std::string first = scalar(db.get(), "select ('" + ids + "'::bigint[])[1]");
    EXPECT_EQ(failure(db.get(), "call bvx_billing.correct_broken(" + first + ", 'z')").second,
              "Запись не найдена: она уже возвращена или удалена");
    EXPECT_EQ(failure(db.get(), "call bvx_billing.correct_broken(" + first + ", ' ')").second, "Пустая запись");
    EXPECT_EQ(scalar(db.get(), "select broken_rec || '/' || deleted_rec from file_sources where file_id = " + file), "0/2");
}

} // namespace
