// The jobs over whole loaded files over the demo: files are queued by their first or last record
// once, each job changes the files' records in one step and notes the counts before and after,
// a FREBILL request keeps its own resources, a file is processed again from its primary data so
// that its costs follow a tariff change, and the mailing jobs queue documents and listings once
// and hand them to the mail queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testdb.h"
#include "usage_lines.h"

using namespace bvxtest;

namespace {

std::string lit(PGconn *c, const std::string &s)
{
    char *q = PQescapeLiteral(c, s.data(), s.size());
    std::string out(q);
    PQfreemem(q);
    return out;
}

// Lines go in as COPY puts them, under a new load id; the file is rated at once.
std::string load(PGconn *c, const std::string &name, const std::vector<std::string> &lines)
{
    const std::string id = copyUsageLines(c, lines);
    return scalar(c, "select bvx_billing.load_lines(" + id + ", 201, " + lit(c, name) + ")");
}

std::string states(PGconn *c, const std::string &file)
{
    return scalar(c, "select bvx_billing.file_counts(" + file + ")");
}

// The error text of a statement that must fail ("" when it succeeds).
std::string failure(PGconn *c, const std::string &sql)
{
    PGresultPtr r(PQexec(c, sql.c_str()));
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK || PQresultStatus(r.get()) == PGRES_TUPLES_OK)
        return "";
    return PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
}

std::string queueFiles(PGconn *c, const std::string &job, const std::string &from, const std::string &to,
                       const std::string &loadType = "null", const std::string &wires = "{}")
{
    return scalar(c, "select bvx_billing.queue_file_job('" + job + "', '" + from + "', '" + to + "', 0, 'A', " + loadType
                         + ", '" + wires + "')");
}

// Moscow calls of late December cost 2.00 a minute, and the number 4957003001 gets the city plan.
void dearerMoscow(PGconn *c)
{
    exec(c, "update services set table_id = 5501 where service_id = 50");
    exec(c, "update tariff_tables set end_dt = '2026-12-20' where tariff_table_id = 4701");
    exec(c, "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt, "
            "time_start, time_end, qty_units, is_active) values (5592, 4701, 4301, 4701, '2026-12-20', null, "
            "'0000', '2400', 2.00, 1)");
}

// The demo's prices and plans again, for the tests after.
void usualMoscow(PGconn *c)
{
    exec(c, "delete from tariff_tables where tariff_table_id = 5592");
    exec(c, "update tariff_tables set end_dt = null where tariff_table_id = 4701");
    exec(c, "update services set table_id = 4301 where service_id = 50");
}

std::string wireId(PGconn *c, const std::string &name)
{
    return scalar(c, "select wire_id from client_wires where name = '" + name + "'");
}

// Whether the counts of every loaded file agree with its rows and the statistics with the costs.
std::string inconsistencies(PGconn *c)
{
    return scalar(c, R"(
      select concat_ws('; ',
        (select string_agg('file ' || f.file_id, ', ') from file_sources f
          where f.state = 'loaded'
            and (f.staged_rec, f.rated_rec, f.unknown_rec, f.broken_rec)
                is distinct from
                ((select count(*) from staged_calls s where s.file_id = f.file_id),
                 (select count(*) from billing_calls b where b.file_id = f.file_id),
                 (select count(*) from unknown_calls u where u.file_id = f.file_id),
                 (select count(*) from broken_calls b where b.file_id = f.file_id))),
        (select string_agg('stat ' || coalesce(a.service_id, b.service_id), ', ')
           from (select service_id, date_trunc('month', call_dt) m, count(*) n, sum(cost) s
                   from billing_calls where cost is not null group by 1, 2) a
           full join (select service_id, call_dt, sum(call_qty) call_qty, sum(cost_sum) cost_sum
                        from billing_stat group by 1, 2) b on b.service_id = a.service_id and b.call_dt = a.m
          where (a.n, a.s) is distinct from (b.call_qty, b.cost_sum) and coalesce(b.call_qty, 1) <> 0)))");
}

struct FileJobs : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void SetUp() override { exec(db.get(), "set search_path = brovix, oracle, public"); }
    void TearDown() override { EXPECT_EQ(inconsistencies(db.get()), ""); }
};

} // namespace

// A file is queued when its first or last record lies in the period, not when it only spans it;
// FUNKNOWN takes files with unknown records ('u') or broken ones ('i'); a second queuing adds none.
TEST_F(FileJobs, FilesAreQueuedByTheirFirstOrLastRecordOnce)
{
    const std::string inside = load(db.get(), "inside.cdr", {"h", "4957003001;74951000020;2026-12-21 10:00:00;60;L",
                                                             "4957003002;74951000020;2026-12-21 11:00:00;x;L"});
    const std::string spanning = load(db.get(), "spanning.cdr", {"h", "4957003002;74951000021;2026-12-15 10:00:00;60;L",
                                                                 "4957003002;74951000021;2026-12-29 10:00:00;60;L"});
    const std::string ending = load(db.get(), "ending.cdr", {"h", "4957003002;74951000022;2026-12-10 10:00:00;60;L",
                                                             "4957003002;74951000022;2026-12-22 10:00:00;60;L"});
    const std::string from = "2026-12-20 00:00:00", to = "2026-12-25 23:59:59";
    struct Case {
        const char *job, *loadType, *queued, *table;
    };
    const Case cases[] = {
        {"RELOAD_STAT_NF", "null", "2", "select string_agg(file_id::text, ',' order by file_id) from jt_reload_stat_nf"},
        {"FUNKNOWN", "'u'", "1", "select string_agg(file_id || load_type, ',' order by file_id, load_type) from jt_f_unknown"},
        {"FUNKNOWN", "'i'", "1", "select string_agg(file_id || load_type, ',' order by file_id, load_type) from jt_f_unknown"},
        {"FREBILL", "null", "2", "select string_agg(file_id::text, ',' order by file_id) from jt_f_rebill"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(queueFiles(db.get(), k.job, from, to, k.loadType), k.queued) << k.job << k.loadType;
        EXPECT_EQ(queueFiles(db.get(), k.job, from, to, k.loadType), "0") << k.job << k.loadType;
    }
    EXPECT_EQ(scalar(db.get(), cases[1].table), inside + "i," + inside + "u");
    EXPECT_EQ(scalar(db.get(), cases[0].table), inside + "," + ending);
    EXPECT_EQ(scalar(db.get(), cases[3].table), inside + "," + ending);
    EXPECT_EQ(scalar(db.get(), "select count(*) from jt_f_rebill where file_id = " + spanning), "0");
    // The console counts, shows and clears these queues like the others.
    EXPECT_EQ(scalar(db.get(), "select jt_code_qty('FUNKNOWN', 0)"), "2");
    EXPECT_EQ(scalar(db.get(), "select string_agg(rec_key, ',' order by rec_key::bigint) from "
                               "bvx_job_queues.view_queue('RELOAD_STAT_NF', 0, 0)"),
              inside + "," + ending);
    EXPECT_EQ(scalar(db.get(), "select bvx_job_queues.clear_queue('RELOAD_STAT_NF', 0)"), "2");
    EXPECT_EQ(scalar(db.get(), "select jt_code_qty('RELOAD_STAT_NF', 0)"), "0");
    EXPECT_EQ(failure(db.get(), "select bvx_billing.queue_file_job('FREBILL', '" + to + "', '" + from
                                    + "', 0, 'A', null, '{}')"),
              "Неверный диапазон дат");
    EXPECT_EQ(failure(db.get(), "select bvx_billing.queue_file_job('BILL', '" + from + "', '" + to + "', 0, 'A', null, '{}')"),
              "Задание BILL не обрабатывает файлы");
}

// FUNKNOWN rates the files' unknown records again and reads their broken lines again; the file
// keeps one state per record and the history shows its counts before and after.
TEST_F(FileJobs, FunknownWorksTheFilesRecordsAndNotesTheCounts)
{
    const std::string original = load(db.get(), "orig.cdr", {"h", "4957003002;74951000023;2026-12-22 10:00:00;60;L"});
    const std::string file = load(db.get(), "again.cdr", {"h", "4957003001;74951000023;2026-12-22 11:00:00;60;L",
                                                          "4957003002;74951000023;2026-12-22 10:00:00;60;L"});
    EXPECT_EQ(states(db.get(), file), "2/0/0/1/1/0");
    exec(db.get(), "update services set table_id = 5501 where service_id = 50");
    EXPECT_EQ(queueFiles(db.get(), "FUNKNOWN", "2026-12-22 00:00:00", "2026-12-22 23:59:59", "'u'"), "1");
    exec(db.get(), "call bvx_jobs.run('FUNKNOWN', 0, null, false)");
    EXPECT_EQ(states(db.get(), file), "2/0/1/0/1/0");
    // The repeat is no longer one once the original call is gone.
    exec(db.get(), "call bvx_billing.queue_calls('DEL_CALLS', '"
                       + scalar(db.get(), "select array(select call_id from billing_calls where file_id = " + original
                                              + ")::text")
                       + "')");
    exec(db.get(), "call bvx_jobs.run('DEL_CALLS', 0, null, false)");
    EXPECT_EQ(queueFiles(db.get(), "FUNKNOWN", "2026-12-22 00:00:00", "2026-12-22 23:59:59", "'i'"), "1");
    exec(db.get(), "call bvx_jobs.run('FUNKNOWN', 0, null, false)");
    EXPECT_EQ(states(db.get(), file), "2/0/2/0/0/0");
    EXPECT_EQ(scalar(db.get(), "select string_agg(concat_ws('>', counts_before, counts_after), ',' order by "
                               "file_job_history_id) from file_job_history where file_id = " + file),
              "2/0/0/1/1/0>2/0/1/0/1/0,2/0/1/0/1/0>2/0/2/0/0/0");
    EXPECT_EQ(scalar(db.get(), "select count(*) from jt_f_unknown"), "0");
    // Nothing queued: a run changes nothing.
    exec(db.get(), "call bvx_jobs.run('FUNKNOWN', 0, null, false)");
    EXPECT_EQ(states(db.get(), file), "2/0/2/0/0/0");
    exec(db.get(), "update services set table_id = 4301 where service_id = 50");

    // A flow file the NetFlow collector registered: queued by its own counts, and its row waits
    // for the collector's process, whose records these are.
    const std::string flow = scalar(db.get(), "insert into file_sources (source_id, file_name, file_hash, beg_dt, end_dt, "
                                              "processed, success, ignored) values (202, 'flow-1222.flw', 'x', "
                                              "'2026-12-22 01:00', '2026-12-22 02:00', 10, 7, 1) returning file_id");
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.queue_file_job('FUNKNOWN', '2026-12-22', '2026-12-22 23:59:59', 0, 'N', "
                               "'u', '{}')"),
              "1");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', processed, success, ignored, unknowns) from "
                               "bvx_billing.file_list(null, null, 'flow-1222.flw', null, null)"),
              "10/7/1/2");
    exec(db.get(), "call bvx_jobs.run('FUNKNOWN', 0, null, false)");
    EXPECT_EQ(scalar(db.get(), "select string_agg(file_id || load_type, ',') from jt_f_unknown"), flow + "u");
}

// Each FREBILL request keeps the resources it was queued with: a later request with other
// resources does not change what the files queued before it re-rate.
TEST_F(FileJobs, EachRebillRequestKeepsItsOwnResources)
{
    exec(db.get(), "update services set table_id = 5501 where service_id = 50");
    const std::string a = load(db.get(), "a.cdr", {"h", "4957003001;74951000024;2026-12-23 10:00:00;60;L",
                                                   "4957003002;74951000024;2026-12-23 11:00:00;60;L"});
    const std::string b = load(db.get(), "b.cdr", {"h", "4957003001;74951000025;2026-12-24 10:00:00;60;L",
                                                   "4957003002;74951000025;2026-12-24 11:00:00;60;L"});
    EXPECT_EQ(states(db.get(), a), "2/0/2/0/0/0");
    const std::string w1 = wireId(db.get(), "4957003001"), w2 = wireId(db.get(), "4957003002");
    EXPECT_EQ(queueFiles(db.get(), "FREBILL", "2026-12-23 00:00:00", "2026-12-23 23:59:59", "null", "{" + w1 + "}"), "1");
    EXPECT_EQ(queueFiles(db.get(), "FREBILL", "2026-12-24 00:00:00", "2026-12-24 23:59:59", "null", "{" + w2 + "}"), "1");
    // The newest request's resources are offered again.
    EXPECT_EQ(scalar(db.get(), "select string_agg(wire_id::text, ',') from bvx_billing.last_rebill_wires()"), w2);
    dearerMoscow(db.get());
    // The change marks every call it prices anew; here only the requests say what is rated again.
    exec(db.get(), "update billing_calls set need_rebill = 0 where file_id in (" + a + ", " + b + ")");
    exec(db.get(), "call bvx_jobs.run('FREBILL', 0, null, false)");
    EXPECT_EQ(scalar(db.get(), "select string_agg(wire || '=' || cost, ',' order by call_dt) from billing_calls where "
                               "file_id in (" + a + ", " + b + ")"),
              "4957003001=2.00,4957003002=1.50,4957003001=1.50,4957003002=2.00");
    EXPECT_EQ(scalar(db.get(), "select count(*) from jt_f_rebill"), "0");
    const std::string before = scalar(db.get(), "select string_agg(xmin::text, ',') from billing_calls where file_id = " + a);
    exec(db.get(), "call bvx_jobs.run('FREBILL', 0, null, false)");
    EXPECT_EQ(scalar(db.get(), "select string_agg(xmin::text, ',') from billing_calls where file_id = " + a), before);
    usualMoscow(db.get());
}

// RELOAD_K4 and reload_cdr_k4 process a file again from the lines it came with: after a tariff
// change its costs follow, its counts still add up and its history shows both counts. A month
// the file's records leave, a bad month text or a table that takes no records is refused, and
// a failing file of a job run keeps its row while the others are done.
TEST_F(FileJobs, AFileIsProcessedAgainFromItsPrimaryData)
{
    const std::string file = load(db.get(), "k4.cdr", {"h", "4957003002;74951000026;2026-12-26 10:00:00;60;L",
                                                       "4957003001;74951000026;2026-12-26 11:00:00;60;L",
                                                       "4957003002;74951000026;2026-12-26 12:00:00;zz;L"});
    EXPECT_EQ(states(db.get(), file), "3/0/1/1/1/0");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', beg_dt, end_dt) from file_sources where file_id = " + file),
              "2026-12-26 10:00:00|2026-12-26 11:00:00");
    dearerMoscow(db.get());
    exec(db.get(), "call reload_cdr_k4(" + file + ", 'billing_calls', '2612', '')");
    EXPECT_EQ(states(db.get(), file), "3/0/2/0/1/0");
    EXPECT_EQ(scalar(db.get(), "select string_agg(cost::text, ',' order by call_dt) from billing_calls where file_id = " + file),
              "2.00,2.00");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('>', jt_code, counts_before, counts_after) from file_job_history "
                               "where file_id = " + file),
              "RELOAD_K4>3/0/1/1/1/0>3/0/2/0/1/0");

    struct Refusal {
        const char *call, *message;
    };
    const Refusal refusals[] = {
        {"'billing_calls', '2611', ''", "выходят за выбранные месяцы"},
        {"'billing_calls', '2613', ''", "Неверный месяц: 2613"},
        {"'billing_calls', '2612', '26x1'", "Неверный месяц: 26x1"},
        {"'unknown_calls', '2612', ''", "Таблица unknown_calls не принимает записи"},
    };
    for (const Refusal &r : refusals)
        EXPECT_NE(failure(db.get(), "call reload_cdr_k4(" + file + ", " + r.call + ")").find(r.message), std::string::npos)
            << r.call;
    EXPECT_EQ(states(db.get(), file), "3/0/2/0/1/0");

    // The job: the good file is done and leaves the queue, the one out of its months stays.
    const std::string other = load(db.get(), "k4b.cdr", {"h", "4957003002;74951000027;2026-12-27 10:00:00;60;L"});
    exec(db.get(), "select bvx_billing.queue_reload_k4('{" + file + "}', 1, '2612', null)");
    exec(db.get(), "select bvx_billing.queue_reload_k4('{" + other + "}', 1, '2611', null)");
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.queue_reload_k4('{" + file + "}', 1, '2612', '2701')"), "1");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', month_main, month_add) from jt_reload_k4 where file_id = " + file),
              "2612|2701");
    exec(db.get(), "call bvx_jobs.run('RELOAD_K4', 0, null, false)");
    EXPECT_EQ(scalar(db.get(), "select string_agg(file_id::text, ',') from jt_reload_k4"), other);
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', total_rec, err_rec) from jt_status where jt_code = 'RELOAD_K4'"), "2/1");
    EXPECT_EQ(states(db.get(), file), "3/0/2/0/1/0");
    EXPECT_EQ(states(db.get(), other), "1/0/1/0/0/0");
    usualMoscow(db.get());
}

// The files list: a file without records stands at its loading time; masks, class and protocol.
TEST_F(FileJobs, TheFilesListFindsFilesByPeriodMaskAndClass)
{
    const std::string empty = load(db.get(), "only_broken_1%.cdr", {"h", "garbage"});
    const std::string dated = load(db.get(), "dated.cdr", {"h", "4957003002;74951000028;2026-12-28 10:00:00;60;L"});
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', beg_dt, end_dt) from file_sources where file_id = " + empty), "");
    struct Case {
        const char *args, *expected;
    };
    const std::string today = "localtimestamp(0)::date";
    const Case cases[] = {
        // Loaded today: found by today's period, not by December's.
        {"localtimestamp(0)::date, localtimestamp(0)::date + 1, 'only*', null, null", "only_broken_1%.cdr"},
        {"'2026-12-28', '2026-12-28 23:59:59', null, null, 'A'", "dated.cdr"},
        {"'2026-12-28', '2026-12-28 23:59:59', 'DATED.*', 'T', null", "dated.cdr"},
        {"'2026-12-28', '2026-12-28 23:59:59', null, 'I', null", ""},
        // A percent sign of a mask is the character itself.
        {"null, null, '*1%.cdr', null, null", "only_broken_1%.cdr"},
        {"null, null, 'only_broken_%', null, null", ""},
        {"null, null, ' x* , dated.c?r', null, null", "dated.cdr"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(scalar(db.get(), std::string("select coalesce(string_agg(file_name, ','), '') from bvx_billing.file_list(")
                                       + k.args + ") where file_name in ('only_broken_1%.cdr', 'dated.cdr')"),
                  k.expected)
            << k.args;
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', processed, success, ignored, unknowns, calls_qty, tariff_qty, unkn_qty, "
                               "brok_qty) from bvx_billing.file_list(null, null, 'dated.cdr', null, null)"),
              "1/1/0/0/0/1/0/0");
}

// The documents of the ticked clients whose types they take by e-mail are queued once, in one
// statement; BL_SENDMAIL hands them to the mail queue, and a document without files keeps its
// reason.
TEST_F(FileJobs, BillMailingQueuesTheClientsDocumentsOnce)
{
    const std::string bill = scalar(db.get(), "select min(bill_id) from bills");
    ASSERT_NE(bill, "");
    const std::string client = scalar(db.get(), "select k.client_id from bills b join client_contracts k on "
                                                "k.contract_id = b.contract_id where b.bill_id = " + bill);
    const std::string day = scalar(db.get(), "select bill_date::date from bills where bill_id = " + bill);
    const std::string others = scalar(db.get(), "select count(*) from bills b join client_contracts k on k.contract_id = "
                                                "b.contract_id where k.client_id = " + client + " and b.bill_date::date = '"
                                                + day + "' and b.doc_type_id = (select doc_type_id from bills where "
                                                "bill_id = " + bill + ")");
    const std::string queue = "select bvx_billing.queue_bill_mails('{" + client + "}', '" + day + "', '" + day + "')";
    // No document types chosen: nothing.
    exec(db.get(), "delete from client_params where param_code = 'DOC_TYPES' and client_id = " + client);
    EXPECT_EQ(scalar(db.get(), queue), "0");
    exec(db.get(), "insert into client_params (client_id, param_code, value) select " + client
                       + ", 'DOC_TYPES', '999; ' || doc_type_id from bills where bill_id = " + bill);
    EXPECT_EQ(scalar(db.get(), queue), others);
    EXPECT_EQ(scalar(db.get(), queue), "0");
    EXPECT_EQ(failure(db.get(), "select bvx_billing.queue_bill_mails('{" + client + "}', '2026-12-02', '2026-12-01')"),
              "Неверный диапазон дат!");

    exec(db.get(), "insert into client_contacts (client_id, param_code, value) values (" + client
                       + ", 'EMAIL', 'client@example.org') on conflict do nothing");
    exec(db.get(), "insert into bill_files (bill_id, bill_file_type_id, name, data) select " + bill
                       + ", min(bill_file_type_id), 'bill.pdf', '\\x25504446' from bill_file_types");
    exec(db.get(), "call bvx_jobs.run('BL_SENDMAIL', 0, null, false)");
    EXPECT_EQ(scalar(db.get(), "select count(*) from jt_bills_send_mail"), "0");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', s.state, q.process_state, q.mail_list) from jt_send_bills s "
                               "join mail_queue q on q.mail_queue_id = s.mail_queue_id where s.bill_id = " + bill),
              "queued|queued|client@example.org");
    EXPECT_EQ(scalar(db.get(), "select count(*) from jt_send_bills where state = 'error' and bill_id <> " + bill
                               + " and process_msg = 'Нет сохранённых файлов документа'"),
              std::to_string(std::stoi(others) - 1));
}

// Listings are queued once per group and listing; CL_SENDMAIL mails the group's rated calls of
// the period as a CSV file, hands a PDF listing to the task queue's worker as a report task and
// keeps a row without a template with the reason.
TEST_F(FileJobs, ListingMailingMailsTheGroupsCalls)
{
    const std::string file = load(db.get(), "list.cdr", {"h", "4957003002;74951000029;2026-12-29 10:00:00;60;L"});
    const std::string group = scalar(db.get(), "select s.service_group_id from billing_calls c join services s on "
                                               "s.service_id = c.service_id where c.file_id = " + file);
    const std::string queue = "select bvx_billing.queue_listing_mails('{" + group
                              + "}', '2026-12-29', '2026-12-29', '%1', 'calls', '', null, 'list@example.org', null)";
    const auto with = [&](const std::string &fmt) {
        std::string q = queue;
        q.replace(q.find("%1"), 2, fmt);
        return q;
    };
    EXPECT_EQ(scalar(db.get(), with("csv")), "1");
    EXPECT_EQ(scalar(db.get(), with("csv")), "0");
    EXPECT_EQ(scalar(db.get(), with("pdf")), "1");
    EXPECT_EQ(failure(db.get(), "select bvx_billing.queue_listing_mails('{}', '2026-12-29', '2026-12-29', 'csv', 'calls', "
                                "'', null, null, null)"),
              "Выберите услуги");
    // A report listing of a code no rule prints for this group stays with the reason.
    EXPECT_EQ(scalar(db.get(), "select bvx_billing.queue_listing_mails('{" + group
                                   + "}', '2026-12-29', '2026-12-29', 'frx', 'BILL', '', null, null, null)"),
              "1");
    exec(db.get(), "call bvx_jobs.run('CL_SENDMAIL', 0, null, false)");
    EXPECT_EQ(scalar(db.get(), "select string_agg(concat_ws('|', out_format, state, process_msg), ', ') "
                               "from jt_clist_send_mail"),
              "frx|error|Нет шаблона распечатки BILL для группы услуг");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('|', q.queue_type, q.process_state, r.report_id, r.export_filter_name, "
                               "r.file_name, r.mail_list, replace(r.report_params, E'\\n', ' ')) from win_srv_queue q "
                               "join win_srv_queue_reports r using (win_srv_queue_id) where r.mail_list = 'list@example.org'"),
              "single_report|waiting|9960|TrPdfExport|calls_" + group + "|list@example.org|sg_id=" + group
                  + " begin_dt=2026-12-29 end_dt=2026-12-29 call_types= list_type=calls");
    const std::string body = scalar(db.get(), "select convert_from(f.body, 'UTF8') from mail_queue q join mail_queue_files f "
                                              "on f.mail_queue_id = q.mail_queue_id where q.mail_list = 'list@example.org'");
    EXPECT_NE(body.find("29.12.2026 10:00:00;4957003002;74951000029;L;60;1.50"), std::string::npos) << body;
}
