// The queues that the billing jobs' parameter dialogs fill, over the demo: rated records chosen by
// a filter (every part of it, an open period end, the class of the job), the same work queued
// once whatever number of times or sessions queue it, the bills of group and type pairs, the
// recount of periodic charges (all after a group is work of its own), the archiving date, and
// the jobs that read those queues. The demo operator queues; the right to start jobs is checked.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kOperator = "ivanov", *kOperatorPassword = "Ivanov2026";

// Two sessions work here: su seeds the data and reads the results, while op makes most of the
// calls under test with the operator's rights. No transaction wraps a test, because each session
// has to see the rows the other has committed. What a test writes therefore stays until something
// deletes it.
struct JobParams : ::testing::Test {
    PGconnPtr su = connectTestDb();
    PGconnPtr op;
    // The ids are kept as text because they are spliced straight into SQL. w1 is the resource
    // named 4957003001 and w2 the lowest other id of source 201, so a filter on that name splits
    // the seeded records in two.
    std::string w1, w2;
    // The seeded records sit on the edges of the filters. p1 has the first second of February and
    // x_5 its last. p2 comes at 07:59:59, one second before a lower bound of 08:00, and x%4 at
    // 18:31, a minute past an upper bound of 18:30. The durations 10, 60 and 61 stand on and just
    // over the limits 10 and 60. i7 alone has class 'I', so a voice selection that lists it has
    // ignored the class. Moving a time or a value changes the expected lists.
    void SetUp() override
    {
        op = loginAs(kOperator, kOperatorPassword);
        ASSERT_TRUE(op);
        w1 = scalar(su.get(), "select wire_id from client_wires where name = '4957003001'");
        w2 = scalar(su.get(), "select min(wire_id) from client_wires where name <> '4957003001' and source_id = 201");
        // The range equals the span of billing_calls that TearDown deletes. A record seeded
        // outside these two months would outlive the test.
        exec(su.get(), "call bvx_billing.ensure_months('billing_calls', '2024-02-01', '2024-03-31')");
        // The phone of each record names it in the expectations.
        exec(su.get(), "insert into billing_calls (call_dt, service_id, service_class, source_id, wire_id, wire, phone, "
                       "value, call_type, cost) values "
                       "('2024-02-01 00:00:00', 51, 'T', 201, " + w1 + ", 'a', 'p1', 5, 'L', 1),"
                       "('2024-02-10 07:59:59', 51, 'T', 201, " + w1 + ", 'a', 'p2', 30, 'L', 1),"
                       "('2024-02-10 12:00:00', 51, 'T', 201, " + w2 + ", 'b', 'p3', 60, 'M', 1),"
                       "('2024-02-20 18:31:00', 52, 'T', 201, " + w2 + ", 'b', 'x%4', 61, 'M', 1),"
                       "('2024-02-29 23:59:59', 52, 'T', 201, " + w1 + ", 'a', 'x_5', 10, 'L', 1),"
                       "('2024-03-05 10:00:00', 51, 'T', 201, " + w1 + ", 'a', 'p6', 10, 'L', 1),"
                       "('2024-02-15 10:00:00', 51, 'I', 201, " + w1 + ", 'a', 'i7', 1000, 'L', 1)");
        // What the switch told of two of them: lines, hardware address and flags.
        exec(su.get(), "update billing_calls set ext_in = 'in1', ext_out = 'out1', hwa = '00:1A', flags = 'F1' "
                       "where phone = 'p2' and call_dt < '2024-04-01'");
        exec(su.get(), "update billing_calls set ext_in = 'in2', ext_out = 'out2', hwa = '00:1B', flags = 'F2' "
                       "where phone = 'p3' and call_dt < '2024-04-01'");
    }
    // gtest calls this even when an ASSERT has ended the test body early, so the committed queue
    // rows and calls go in that case too. Tables not named here, such as soper, billing_calls_arc
    // and global_params, are left to the test that writes to them.
    void TearDown() override
    {
        exec(su.get(), "delete from jt_rebill_calls where call_dt < '2024-04-01'");
        exec(su.get(), "delete from jt_del_calls where call_dt < '2024-04-01'");
        exec(su.get(), "delete from billing_calls where call_dt >= '2024-02-01' and call_dt < '2024-04-01'");
        exec(su.get(), "delete from unknown_calls where call_dt >= '2024-02-01' and call_dt < '2024-04-01'");
        // These three queues are emptied whole, with no condition on date or company, because the
        // tests queue various periods for both company 0 and company 201.
        exec(su.get(), "delete from jt_make_bills; delete from jt_rperiodic_wires; delete from jt_arc_calls");
    }
    // Lists a queue as the phones of its records in order of call time, for example "p1,p2", and
    // gives an empty string for an empty queue. The join needs both call_id and call_dt to match,
    // so a queue row whose call has left billing_calls doesn't show up.
    std::string queued(const std::string &table)
    {
        return scalar(su.get(), "select coalesce(string_agg(c.phone, ',' order by c.call_dt), '') from " + table
                                    + " j join billing_calls c on c.call_id = j.call_id and c.call_dt = j.call_dt "
                                      "where c.call_dt < '2024-04-01'");
    }
    std::string jt_code_count() { return scalar(su.get(), "select jt_code_qty('BILL', 0)"); }
    // Only builds the statement; the caller picks the session that runs it. The filter text is
    // inserted as it stands, starting with the two ends of the period. The statement returns just
    // the number queued, so a test that needs queue_id writes its own.
    static std::string select(const std::string &job, const std::string &filter)
    {
        return "select queued from bvx_billing.select_calls('" + job + "', 0, " + filter + ")";
    }
};

// Period, then the other parts: times of day, durations, call types, sources, numbers, resource
// names and sources, services, destination codes.
const std::string kNone = "null, null, null, null, null, null, null, null, null, null, null";

} // namespace

TEST_F(JobParams, EachPartOfTheFilterRestrictsTheRecordsOfTheJobsClass)
{
    struct Case {
        const char *what, *job;
        std::string filter;
        const char *expected;
    };
    // The text ends with a comma, ready for the remaining arguments. Each "null, " in kNone takes
    // 6 characters, so substr(12) drops two values and leaves nine, and substr(24) drops four and
    // leaves seven. A case that sets times of day or durations uses this to keep the later
    // arguments in their places.
    const std::string feb = "'2024-02-01', '2024-02-29 23:59:59', ";
    // Times of day are seconds from midnight: 28800 is 08:00 and 66600 is 18:30, which p2 (28799)
    // and x%4 (66660) both miss. Patterns lose their backslashes in two steps: the four in the
    // source are two in the SQL text and one once the array is parsed, so x\%% means x, a literal
    // percent, then anything. The last four filters follow the eleven of kNone and may be left
    // out. When all four are given, p2 meets the first three and fails only on its flag F1.
    const Case cases[] = {
        {"the period, both ends inclusive", "REBILL", feb + kNone, "p1,p2,p3,x%4,x_5"},
        {"an open end", "REBILL", "'2024-02-10 12:00', null, " + kNone, "p3,x%4,x_5,p6"},
        {"an end inside the period", "REBILL", "'2024-02-01', '2024-02-10 12:00:00', " + kNone, "p1,p2,p3"},
        {"times of day", "REBILL", feb + "28800, 66600, " + kNone.substr(12), "p3"},
        {"durations", "REBILL", feb + "null, null, 10, 60, " + kNone.substr(24), "p2,p3,x_5"},
        {"a lower duration alone", "REBILL", feb + "null, null, 31, null, " + kNone.substr(24), "p3,x%4"},
        {"call types", "REBILL", feb + "null, null, null, null, '{M}', null, null, null, null, null, null", "p3,x%4"},
        {"a source of no record", "REBILL", feb + "null, null, null, null, null, '{1}', null, null, null, null, null", ""},
        {"a number with a literal percent", "REBILL",
         feb + "null, null, null, null, null, null, '{x\\\\%%}', null, null, null, null", "x%4"},
        {"numbers by pattern", "REBILL", feb + "null, null, null, null, null, null, '{p_,x\\\\_5}', null, null, null, null",
         "p1,p2,p3,x_5"},
        {"resource names", "DEL_CALLS", feb + "null, null, null, null, null, null, null, '{4957003001}', null, null, null",
         "p1,p2,x_5"},
        {"resource sources", "DEL_CALLS", feb + "null, null, null, null, null, null, null, null, '{1}', null, null", ""},
        {"services", "REBILL", feb + "null, null, null, null, null, null, null, null, null, '{52}', null", "x%4,x_5"},
        {"destination codes", "REBILL", feb + "null, null, null, null, null, null, null, null, null, null, '{1}'", ""},
        {"incoming lines", "REBILL", feb + kNone + ", '{in%}'", "p2,p3"},
        {"outgoing lines", "REBILL", feb + kNone + ", null, '{out2}'", "p3"},
        {"hardware addresses", "REBILL", feb + kNone + ", null, null, '{00:1A}'", "p2"},
        {"flags, with the other three", "REBILL", feb + kNone + ", '{in%}', '{out%}', '{00:%}', '{F2}'", "p3"},
        {"the internet class", "IREBILL", feb + kNone, "i7"},
        {"internet deletion by resource", "DEL_I_CALLS",
         feb + "null, null, null, null, null, null, null, '{4957%}', '{201}', null, null", "i7"},
    };
    // The number returned by the selection isn't looked at; the queue itself is compared, which
    // shows which records were taken and not just how many.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Both deletion jobs share one queue table and both rating jobs share the other, so the
        // prefix of the job name is enough to choose it. job is initialised before table in the
        // same declaration, and that order is needed.
        const std::string job = k.job, table = job.find("DEL") == 0 ? "jt_del_calls" : "jt_rebill_calls";
        exec(op.get(), select(job, k.filter));
        EXPECT_EQ(queued(table), k.expected);
        // Rows left by one case would appear in the next one's list whenever both use the same
        // table.
        exec(su.get(), "delete from " + table + " where call_dt < '2024-04-01'");
    }
}

TEST_F(JobParams, TheSameSelectionQueuesEachRecordOnceAcrossSessions)
{
    // Six of the seven seeded records qualify. i7 lies inside the period too but belongs to the
    // internet class, which REBILL doesn't select.
    const std::string sql = select("REBILL", "'2024-02-01', '2024-03-31 23:59:59', " + kNone);
    EXPECT_EQ(scalar(op.get(), sql), "6");
    EXPECT_EQ(scalar(op.get(), sql), "0");
    EXPECT_EQ(queued("jt_rebill_calls"), "p1,p2,p3,x%4,x_5,p6");
    exec(su.get(), "delete from jt_rebill_calls where call_dt < '2024-04-01'");

    // Two sessions at once: the second waits for the first and adds nothing.
    PGconnPtr other = loginAs(kOperator, kOperatorPassword);
    // The open transaction keeps op's six rows uncommitted, so the other session meets work that
    // is in progress rather than finished.
    exec(op.get(), "begin");
    EXPECT_EQ(scalar(op.get(), sql), "6");
    // PQsendQuery returns without waiting for the answer, which leaves this single thread free to
    // commit for op. A blocking call here would wait for a commit that could no longer be issued,
    // and the test would hang.
    ASSERT_EQ(PQsendQuery(other.get(), sql.c_str()), 1);
    exec(op.get(), "commit");
    // Blocks until the second session's selection has finished, which the commit above makes
    // possible.
    PGresultPtr r(PQgetResult(other.get()));
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(other.get());
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "0");
    // libpq requires results to be read until a null comes back before the connection is ready for
    // another command.
    while (PGresult *rest = PQgetResult(other.get()))
        PQclear(rest);
    EXPECT_EQ(queued("jt_rebill_calls"), "p1,p2,p3,x%4,x_5,p6");

    // A selection taken out again takes out its own rows only.
    exec(su.get(), "delete from jt_del_calls where call_dt < '2024-04-01'");
    // The first selection takes p1, p2 and p3. The second covers all six records but adds only
    // x%4, x_5 and p6, as the other three are already queued. Each queue_id therefore owns three
    // rows, which is why both removals below return 3 and the first of them leaves p1, p2 and p3.
    const std::string first = scalar(op.get(), "select queue_id from bvx_billing.select_calls('DEL_CALLS', 0, "
                                               "'2024-02-01', '2024-02-10 12:00:00', " + kNone + ")");
    const std::string second = scalar(op.get(), "select queue_id from bvx_billing.select_calls('DEL_CALLS', 0, "
                                                "'2024-02-01', '2024-03-31 23:59:59', " + kNone + ")");
    EXPECT_EQ(scalar(op.get(), "select bvx_billing.unqueue_calls('DEL_CALLS', " + second + ")"), "3");
    EXPECT_EQ(queued("jt_del_calls"), "p1,p2,p3");
    EXPECT_EQ(scalar(op.get(), "select bvx_billing.unqueue_calls('DEL_CALLS', " + first + ")"), "3");
    EXPECT_EQ(queued("jt_del_calls"), "");

    // The job rates them and empties its queue of them.
    exec(su.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(queued("jt_rebill_calls"), "");
}

TEST_F(JobParams, TheCheckBeforeReratingMarksTheServicesOfTheSelectionWhoseMonthsAreBilled)
{
    // Service 52 has a billed operation in February, service 51 only an unbilled one.
    exec(su.get(), "insert into soper (service_id, oper_dt, oper_kind, date_from, amount, bill_entry_id) values "
                   "(52, '2024-02-03', 'X', '2024-02-03', 1, (select min(doc_entry_id) from doc_entries)),"
                   "(51, '2024-02-03', 'X', '2024-02-03', 1, null)");
    // A template with two places to fill: the job name first, then the queue_id of a selection.
    const std::string check = "select bvx_billing.check_selection_services('%s', %s)";
    // Each replace looks for the first "%s" still present, so the job has to go in before the
    // queue. Swapping the two lines would swap the arguments.
    const auto run = [&](const std::string &job, const std::string &queue) {
        std::string sql = check;
        sql.replace(sql.find("%s"), 2, job);
        sql.replace(sql.find("%s"), 2, queue);
        return scalar(op.get(), sql);
    };
    // Reads the marks through op, the same session that ran the check. The result is a list of
    // distinct services, so the two February calls of service 52 give "52" once.
    const auto marked = [&] {
        return scalar(op.get(), "select coalesce(string_agg(distinct service_id::text, ','), '') from services_temp "
                                "where cause = 3");
    };
    // A selection of service 51 alone: nothing billed.
    const std::string s51 = scalar(op.get(), "select queue_id from bvx_billing.select_calls('REBILL', 0, '2024-02-01', "
                                             "'2024-02-10 23:59:59', " + kNone + ")");
    // This selection holds p1, p2 and p3, all of service 51, whose February operation has no bill
    // entry. Nothing is marked and the count is 0.
    EXPECT_EQ(run("REBILL", s51), "0");
    // One with calls of service 52 in February: it is marked, and only it.
    const std::string s52 = scalar(op.get(), "select queue_id from bvx_billing.select_calls('REBILL', 0, '2024-02-11', "
                                             "'2024-02-29 23:59:59', " + kNone + ")");
    // The records here are x%4 and x_5. Both belong to service 52, so the result 1 counts services
    // and not calls.
    EXPECT_EQ(run("REBILL", s52), "1");
    EXPECT_EQ(marked(), "52");
    // The first selection's check again: the second's rows and marks are not taken.
    EXPECT_EQ(run("REBILL", s51), "0");
    // Service 52 was marked by the check before this one. The empty list shows that a new check
    // replaces the marks instead of adding to them.
    EXPECT_EQ(marked(), "");
    // A deletion's check reads its own queue.
    const std::string d = scalar(op.get(), "select queue_id from bvx_billing.select_calls('DEL_CALLS', 0, '2024-02-20', "
                                           "'2024-02-29 23:59:59', " + kNone + ")");
    EXPECT_EQ(run("DEL_CALLS", d), "1");
    EXPECT_EQ(failure(op.get(), "select bvx_billing.check_selection_services('BILL', 1)").second,
              "Задание BILL не выбирает записи");
    // TearDown doesn't touch soper. The kind 'X' together with the date picks out the two rows
    // this test inserted.
    exec(su.get(), "delete from soper where oper_kind = 'X' and oper_dt = '2024-02-03'");
}

TEST_F(JobParams, AWrongSelectionIsRefusedAndQueuesNothing)
{
    struct Case {
        std::string sql;
        const char *message;
    };
    // A missing end of the period is accepted, as the last case shows by getting as far as the
    // check of the job name, but a missing start is refused. In the third case the lower duration
    // 10 exceeds the upper 5. substr(24) keeps the argument count right after the two times and
    // two durations written out.
    const Case cases[] = {
        {select("REBILL", "null, null, " + kNone), "Укажите диапазон дат"},
        {select("REBILL", "'2024-03-01', '2024-02-01', " + kNone), "Неверный диапазон дат"},
        {select("REBILL", "'2024-02-01', null, null, null, 10, 5, " + kNone.substr(24)), "Неверная длительность звонка"},
        {select("BILLING", "'2024-02-01', null, " + kNone), "Задание BILLING не выбирает записи"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(failure(op.get(), k.sql).second, k.message);
    }
    EXPECT_EQ(queued("jt_rebill_calls"), "");

    // A login outside the demo groups may neither queue nor start, where the jobs and the calls
    // default to deny (with no row for him, the objects' default decides, as in the programs).
    exec(su.get(), "update rights_tables set when_unset = 0 where obj_code in ('jt_codes', 'billing_calls')");
    // Has to follow the update of rights_tables, so that the changed defaults are in force before
    // the stranger logs in and tries the calls.
    exec(su.get(), "select bvx_rights.sync_privileges()");
    StaffLogin stranger = createStaffLogin("params_stranger", "Stranger-2026", "Посторонний");
    PGconnPtr s = loginAs(stranger.role, "Stranger-2026");
    ASSERT_TRUE(s);
    EXPECT_EQ(failure(s.get(), select("DEL_CALLS", "'2024-02-01', null, " + kNone)).second,
              "Недостаточно прав: billing_calls (D)");
    // The two ways to start a job are refused differently. start_job answers with the
    // application's own message, which names the object and the right. For the unchecked procedure
    // the SQLSTATE is compared: 42501 is PostgreSQL's insufficient_privilege.
    EXPECT_EQ(failure(s.get(), "call start_job('BILL', true, 0, null, true, 0)").second, "Недостаточно прав: jt_codes (C)");
    EXPECT_EQ(failure(s.get(), "call bvx_jobs.start_job_unchecked('BILL', true, 0, null, true, 0)").first, "42501");
    // The operator may: the queue is empty, so the job does nothing.
    exec(op.get(), "call start_job('BILL', true, 0, null, true, 0)");
    EXPECT_EQ(scalar(su.get(), "select state from jt_status where jt_code = 'BILL' and company_id = 0"), "done");
}

TEST_F(JobParams, BillsAreQueuedOncePerTypeGroupAndPeriodAndMadeOnce)
{
    // Two document types for three groups make six rows, one for each pair. The text is kept
    // because the same request is sent three times: to fill the queue, to show that a repeat adds
    // nothing, and again after the job has run.
    const std::string queue = "select bvx_billing.queue_bills('{201,202}', '{2,3,4}', '2026-10-01', '2026-10-31', "
                              "'2026-11-02', 'all', null, null, 0, 0)";
    EXPECT_EQ(scalar(op.get(), queue), "6");
    EXPECT_EQ(scalar(op.get(), queue), "0");
    EXPECT_EQ(scalar(su.get(), "select string_agg(doc_type_id || ':' || service_group_id, ',' order by jt_make_bill_id) "
                               "from jt_make_bills"),
              "201:2,201:3,201:4,202:2,202:3,202:4");
    // Another period is other work; no group queues nothing.
    EXPECT_EQ(scalar(op.get(), "select bvx_billing.queue_bills('{201}', '{2}', '2026-09-01', '2026-09-30', null, "
                               "'all', null, null, 0, 0)"),
              "1");
    // An empty list of groups is valid and queues nothing, while an empty list of types is an
    // error, as the next call shows.
    EXPECT_EQ(scalar(op.get(), "select bvx_billing.queue_bills('{201}', '{}', '2026-09-01', '2026-09-30', null, "
                               "'all', null, null, 0, 0)"),
              "0");
    EXPECT_EQ(failure(op.get(), "select bvx_billing.queue_bills('{}', '{2}', '2026-09-01', '2026-09-30', null, "
                                "'all', null, null, 0, 0)")
                  .second,
              "Выберите типы документов");
    // The six October rows and the single September one.
    EXPECT_EQ(jt_code_count(), "7");

    // The job makes the documents of its rows and empties the queue; the same work queued again
    // bills nothing twice.
    const std::string bills = "select count(*) from bills where service_group_id in (2, 3, 4) and doc_type_id in (201, 202)";
    exec(su.get(), "call bvx_jobs.run('BILL', 0, null, false)");
    EXPECT_EQ(jt_code_count(), "0");
    // The number is read after the first run instead of being fixed, so the test doesn't depend on
    // how many documents the demo's charges give. What matters is that a second run leaves it
    // unchanged.
    const std::string made = scalar(su.get(), bills);
    // The result is 6 again, not 0, because the run emptied the queue. Repeated work is held back
    // by the queue only while its rows wait there; after that it is the job itself that must not
    // bill twice.
    EXPECT_EQ(scalar(op.get(), queue), "6");
    exec(su.get(), "call bvx_jobs.run('BILL', 0, null, false)");
    EXPECT_EQ(scalar(su.get(), bills), made);
}

// A row that makes no document says why, in the job's state and in the event log, and is not
// counted as processed: the demo's service group 1 has a December charge of 120.50 that the
// bill's lines cover (and one of 450.00 they do not), and group 2 none of November (neither calls
// nor charges, so that the bill run's own month steps find none either); the invoice type has
// no lines for group 1.
TEST_F(JobParams, ABillRowThatMakesNoDocumentSaysWhyAndIsNotCountedAsProcessed)
{
    // The whole test stays in one transaction of su, so the queueing goes through su as well:
    // another session couldn't see these uncommitted rows, nor could su's job run see rows queued
    // by a session that hadn't committed.
    exec(su.get(), "begin");
    const std::string events = "select coalesce(max(event_log_id), 0) from event_log";
    // The highest event number before the run, or 0 for an empty log. Only later entries are
    // compared, so messages of earlier runs don't disturb the expectation.
    const std::string from = scalar(su.get(), events);
    EXPECT_EQ(scalar(su.get(), "select bvx_billing.queue_bills('{201,203}', '{1}', '2026-12-01', '2026-12-31', "
                               "'2027-01-02', 'all', null, null, 0, 0)"),
              "2");
    EXPECT_EQ(scalar(su.get(), "select bvx_billing.queue_bills('{201}', '{2}', '2026-11-01', '2026-11-30', "
                               "'2026-12-02', 'all', null, null, 0, 0)"),
              "1");
    exec(su.get(), "call bvx_jobs.run('BILL', 0, null, false)");
    EXPECT_EQ(scalar(su.get(), "select string_agg(doc_type_id || ':' || total_sum, ',') from bills "
                               "where service_group_id = 1 and begin_date = '2026-12-01'"),
              "201:120.50");
    // Three rows were queued: types 201 and 203 for group 1, and type 201 for group 2. Only the
    // first makes a document, hence total 3, processed 1 and errors 2.
    EXPECT_EQ(scalar(su.get(), "select state || ' ' || total_rec || ' ' || processed_rec || ' ' || err_rec "
                               "from jt_status where jt_code = 'BILL'"),
              "done 3 1 2");
    const std::string error = scalar(su.get(), "select proc_error from jt_status where jt_code = 'BILL'");
    // Each reason is searched for separately, so neither the order of the messages nor the text
    // around them matters.
    for (const char *why : {"Счёт-фактура \"Телефония Ромашка\" за 01.12.2026–31.12.2026: для типа документа не "
                            "настроены статьи документа этой группы услуг",
                            "Счёт \"Телефония Северсталь-Связь\" за 01.11.2026–30.11.2026: нет невыставленных "
                            "начислений за период"})
        EXPECT_NE(error.find(why), std::string::npos) << error;
    EXPECT_EQ(scalar(su.get(), "select string_agg(event_level || '|' || description, E'\\n' order by event_log_id) "
                               "from event_log where event_code = 'BILL' and event_log_id > " + from
                                   + " and description like 'Выставление счетов:%'"),
              "1|Выставление счетов: строк задания 3, создано документов 1, строк без документов 2");

    // December queued again: what is left of it (450.00 of a service type the bill has no line
    // for) makes nothing, and the job says so.
    exec(su.get(), "select bvx_billing.queue_bills('{201}', '{1}', '2026-12-01', '2026-12-31', null, 'all', null, "
                   "null, 0, 0)");
    exec(su.get(), "call bvx_jobs.run('BILL', 0, null, false)");
    EXPECT_EQ(scalar(su.get(), "select count(*) from bills where service_group_id = 1 and begin_date = '2026-12-01'"),
              "1");
    // The counters belong to the last run alone: 0 processed and 1 without a document, with
    // nothing carried over from the 1 and 2 of the run before.
    EXPECT_EQ(scalar(su.get(), "select processed_rec || ' ' || err_rec || ' ' || proc_error from jt_status "
                               "where jt_code = 'BILL'"),
              "0 1 Документы не созданы: Счёт \"Телефония Ромашка\" за 01.12.2026–31.12.2026: начисления периода "
              "не входят ни в одну статью документа");
    // Takes back the documents, queue rows, log entries and job state together. It has to come
    // before TearDown, whose deletes on the same connection would otherwise stay inside the open
    // transaction.
    exec(su.get(), "rollback");
}

TEST_F(JobParams, ARecountOfAllIsWorkOfItsOwnAndTheJobRecountsWhatWasQueued)
{
    // The period and company 0 are fixed; args supplies the operation, the resource names and the
    // groups, in that order.
    const auto queue = [this](const std::string &args) {
        return scalar(op.get(), "select bvx_periodic.queue_recount('2026-10-01', '2026-10-31', " + args + ", 0)");
    };
    EXPECT_EQ(queue("'D', null, '{2}'"), "1");
    // All, after a row of a group with the same dates and operation.
    EXPECT_EQ(queue("'D', '{}', '{}'"), "1");
    // Null lists and empty lists both mean everything, so this request equals the one before it
    // and adds nothing.
    EXPECT_EQ(queue("'D', null, null"), "0");
    EXPECT_EQ(queue("'D', null, '{2}'"), "0");
    // Names take precedence; a name no resource has adds nothing.
    EXPECT_EQ(queue("'R', '{4957003001, nobody}', '{3}'"), "1");
    // The unknown name isn't replaced by the group given beside it. Once names are present the
    // groups are ignored, so nothing is queued.
    EXPECT_EQ(queue("'R', '{nobody}', '{3}'"), "0");
    EXPECT_EQ(failure(op.get(), "select bvx_periodic.queue_recount('2026-10-01', '2026-10-31', 'X', null, null, 0)").second,
              "Выберите тип операции");
    // concat_ws skips nulls, so the coalesce to '-' keeps each missing part visible. "D:2:-" is a
    // deletion for group 2, "D:-:-" the deletion for all, and the last row carries the resource
    // along with the group it belongs to.
    EXPECT_EQ(scalar(su.get(), "select string_agg(concat_ws(':', oper_type, coalesce(service_group_id::text, '-'), "
                               "coalesce(wire_id::text, '-')), ',' order by jt_rperiodic_wire_id) from jt_rperiodic_wires"),
              "D:2:-,D:-:-,R:" + scalar(su.get(), "select coalesce(service_group_id::text, '-') from client_wires where wire_id = " + w1) + ":" + w1);

    // The job: a deletion of one group's charges of the month leaves the others' alone.
    exec(su.get(), "delete from jt_rperiodic_wires");
    // Gives groups 2 and 3 an October charge for each of their services whose accounting type is
    // kept in CHARGE_PLANS. Charges that already exist are left as they are, so the counts are
    // read afterwards rather than assumed.
    exec(su.get(), "insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount) "
                   "select s.service_id, '2026-10-01', 'P', '2026-10-01', '2026-10-31', 1 from services s "
                   "join service_types st on st.service_type_id = s.service_type_id "
                   "join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS' "
                   "where s.service_group_id in (2, 3) on conflict do nothing");
    const std::string charges = "select count(*) from soper o join services s on s.service_id = o.service_id "
                                "where o.oper_kind = 'P' and o.date_from = '2026-10-01' and s.service_group_id = ";
    const std::string other = scalar(su.get(), charges + "3");
    // Makes sure there is something to delete; otherwise the zero expected after the job would
    // prove nothing.
    ASSERT_NE(scalar(su.get(), charges + "2"), "0");
    EXPECT_EQ(queue("'D', null, '{2}'"), "1");
    exec(su.get(), "call bvx_jobs.run('RPERIODIC_WIRES', 0, null, false)");
    EXPECT_EQ(scalar(su.get(), charges + "2"), "0");
    EXPECT_EQ(scalar(su.get(), charges + "3"), other);
    EXPECT_EQ(scalar(su.get(), "select count(*) from jt_rperiodic_wires"), "0");
}

TEST_F(JobParams, TheArchivingDateIsBeforeTodayAndTheJobArchivesByIt)
{
    EXPECT_EQ(failure(op.get(), "select bvx_billing.queue_archive(current_date)").second, "Укажите правильную дату");
    EXPECT_EQ(failure(op.get(), "select bvx_billing.queue_archive(current_date + 1)").second, "Укажите правильную дату");
    EXPECT_EQ(scalar(op.get(), "select bvx_billing.queue_archive(current_date - 1)"), "1");
    EXPECT_EQ(scalar(op.get(), "select bvx_billing.queue_archive(current_date - 1)"), "0");
    // Removes the row dated yesterday. Left in the queue, it would have the job archive up to that
    // date, and the March call would go too.
    exec(su.get(), "delete from jt_arc_calls");

    // The calls of February go, March stays.
    EXPECT_EQ(scalar(op.get(), "select bvx_billing.queue_archive('2024-03-10')"), "1");
    exec(su.get(), "call bvx_jobs.run('ARC_CALL', 0, null, false)");
    // p6 was made on 5 March, before the queued date of 10 March, and still stays. The cut falls
    // at the start of the month of the given date, not on the day itself.
    EXPECT_EQ(scalar(su.get(), "select string_agg(phone, ',' order by call_dt) from billing_calls "
                               "where call_dt >= '2024-02-01' and call_dt < '2024-04-01'"),
              "p6");
    // Six rather than five: archiving takes both service classes, so i7 goes along with the five
    // voice records of February.
    EXPECT_EQ(scalar(su.get(), "select count(*) from billing_calls_arc where call_dt >= '2024-02-01' "
                               "and call_dt < '2024-03-01'"),
              "6");
    EXPECT_EQ(scalar(su.get(), "select count(*) from jt_arc_calls"), "0");
    // TearDown clears billing_calls but not the archive, so the moved records are removed here.
    exec(su.get(), "delete from billing_calls_arc where call_dt >= '2024-02-01' and call_dt < '2024-04-01'");
}

TEST_F(JobParams, TheQueuesOfBillsRecountAndArchivingAreViewedAndClearedByTheirCompany)
{
    // Each kind has a queue the console knows.
    EXPECT_EQ(scalar(su.get(), "select string_agg(((bvx_jobs.queue_kind(c)).kind is not null)::text, ',') "
                               "from unnest('{BILL,RPERIODIC_WIRES,ARC_CALL,BILLING}'::varchar[]) c"),
              "true,true,true,false");
    exec(op.get(), "select bvx_billing.queue_bills('{201}', '{2,3}', '2026-10-01', '2026-10-31', null, 'all', null, "
                   "null, 0, 0)");
    // The same type, group and period are already queued for company 0. The row is still accepted
    // for company 201, as the count of 1 below shows, so the company is part of what makes work
    // the same.
    exec(op.get(), "select bvx_billing.queue_bills('{201}', '{2}', '2026-10-01', '2026-10-31', null, 'all', null, "
                   "null, 0, 201)");
    exec(op.get(), "select bvx_periodic.queue_recount('2026-10-01', '2026-10-31', 'R', '{4957003001}', null, 0)");
    exec(op.get(), "select bvx_periodic.queue_recount('2026-10-01', '2026-10-31', 'D', null, null, 201)");
    exec(op.get(), "select bvx_billing.queue_archive('2024-03-10')");

    // Turns each queue row into its date, resource, phone and remark separated by bars, with rows
    // separated by semicolons. concat_ws leaves null columns out with their separators, so an
    // archiving row is just "10.03.2024" with no bars after it.
    const auto view = [this](const std::string &code, const std::string &company) {
        return scalar(op.get(), "select coalesce(string_agg(concat_ws('|', to_char(call_dt, 'DD.MM.YYYY'), wire, phone, "
                                "remark), ';' order by rec_key), '') from bvx_job_queues.view_queue('"
                                    + code + "', " + company + ", 0)");
    };
    const std::string doc = scalar(su.get(), "select name from doc_types where doc_type_id = 201");
    // Falls back to the number of the group when it has no name, matching what the view is
    // expected to show.
    const auto group = [this](int id) {
        return scalar(su.get(), "select coalesce(name, '" + std::to_string(id)
                                    + "') from service_groups where service_group_id = " + std::to_string(id));
    };
    EXPECT_EQ(view("BILL", "0"), "01.10.2026|" + group(2) + "|" + doc + "|01.10.2026 - 31.10.2026;01.10.2026|"
                                     + group(3) + "|" + doc + "|01.10.2026 - 31.10.2026");
    EXPECT_EQ(view("RPERIODIC_WIRES", "0"), "01.10.2026|4957003001|"
                                                + scalar(su.get(), "select coalesce(g.name, '') from client_wires w left join "
                                                                   "service_groups g using (service_group_id) where w.wire_id = " + w1)
                                                + "|Перевыставление 01.10.2026 - 31.10.2026");
    EXPECT_EQ(view("RPERIODIC_WIRES", "201"), "01.10.2026|Удаление 01.10.2026 - 31.10.2026");
    EXPECT_EQ(view("ARC_CALL", "0"), "10.03.2024");
    EXPECT_EQ(scalar(su.get(), "select jt_code_qty('BILL', 0) || '/' || jt_code_qty('BILL', 201) || '/' "
                               "|| jt_code_qty('RPERIODIC_WIRES', 201) || '/' || jt_code_qty('ARC_CALL', 0)"),
              "2/1/1/1");

    // Clearing one company's queue leaves the other's; the archiving dates are nobody's.
    EXPECT_EQ(scalar(op.get(), "select bvx_job_queues.clear_queue('BILL', 0)"), "2");
    EXPECT_EQ(scalar(su.get(), "select string_agg(company_id::text, ',') from jt_make_bills"), "201");
    EXPECT_EQ(scalar(op.get(), "select bvx_job_queues.clear_queue('RPERIODIC_WIRES', 201)"), "1");
    EXPECT_EQ(scalar(su.get(), "select string_agg(company_id::text, ',') from jt_rperiodic_wires"), "0");
    // The date was queued without any company, yet clearing on behalf of company 201 removes it.
    EXPECT_EQ(scalar(op.get(), "select bvx_job_queues.clear_queue('ARC_CALL', 201)"), "1");
    EXPECT_EQ(scalar(su.get(), "select count(*) from jt_arc_calls"), "0");
}

TEST_F(JobParams, ADeletionByFilesQueuesTheRatedRecordsOfTheFilesOnceAndItsRowsOnlyLeaveAgain)
{
    // The random hash gives each run of the test a file of its own, and the returned file_id ties
    // the records to it below.
    const std::string file = scalar(su.get(), "insert into file_sources (source_id, file_name, file_hash) "
                                              "values (201, 'del.cdr', md5(random()::text)) returning file_id");
    exec(su.get(), "update billing_calls set file_id = " + file + " where phone in ('p1', 'p2', 'i7') "
                   "and call_dt < '2024-04-01'");
    // The statement returns two columns, so callers wrap it in a subselect and pick either queued
    // or queue_id.
    const auto byFiles = [&](const std::string &job, const std::string &ids) {
        return "select queued, queue_id from bvx_billing.select_calls_by_files('" + job + "', 0, '{" + ids + "}')";
    };
    EXPECT_EQ(scalar(op.get(), "select count(*) from bvx_billing.loaded_files('T', null, null) where file_id = " + file),
              "1");
    EXPECT_EQ(scalar(op.get(), "select count(*) from bvx_billing.loaded_files('T', localtimestamp + interval '1 day', "
                               "null) where file_id = " + file),
              "0");
    // A selection by calls first; the file adds its other record, and again nothing.
    exec(op.get(), select("DEL_CALLS", "'2024-02-01', '2024-02-01 23:59:59', " + kNone));
    // The file holds p1 and p2, but p1 was queued by the selection above. Only p2 is added under
    // this queue_id, and so declining it later removes exactly one row and leaves p1.
    const std::string first = scalar(op.get(), "select queue_id from (" + byFiles("DEL_CALLS", file) + ") x");
    EXPECT_EQ(queued("jt_del_calls"), "p1,p2");
    EXPECT_EQ(scalar(op.get(), "select queued from (" + byFiles("DEL_CALLS", file) + ") x"), "0");
    // The internet records of the file go to their own job only.
    EXPECT_EQ(scalar(op.get(), "select queued from (" + byFiles("DEL_I_CALLS", file) + ") x"), "1");
    EXPECT_EQ(queued("jt_del_calls"), "p1,p2,i7");
    // Declined: the file's rows of the first choice leave, the selection by calls stays.
    EXPECT_EQ(scalar(op.get(), "select bvx_billing.unqueue_calls('DEL_CALLS', " + first + ")"), "1");
    EXPECT_EQ(queued("jt_del_calls"), "p1,i7");
    EXPECT_EQ(failure(op.get(), byFiles("REBILL", file)).second, "Задание REBILL не удаляет файлы");
    StaffLogin stranger = createStaffLogin("files_stranger", "Stranger-2026", "Посторонний");
    PGconnPtr s = loginAs(stranger.role, "Stranger-2026");
    ASSERT_TRUE(s);
    EXPECT_EQ(failure(s.get(), byFiles("DEL_CALLS", file)).second, "Недостаточно прав: billing_calls (D)");
    exec(su.get(), "delete from jt_del_calls where call_dt < '2024-04-01'");
    // The records are unlinked before the file row is deleted, so that none of them points to a
    // file that is gone.
    exec(su.get(), "update billing_calls set file_id = null where file_id = " + file);
    exec(su.get(), "delete from file_sources where file_id = " + file);
}

TEST_F(JobParams, TheJobProcessingIsSwitchedByAnAllowedUserAndHoldsTheJobsItFoundRunning)
{
    // Shows each job with the enabled flag of its pgAgent job. Joined to text, a boolean reads
    // "true" or "false", while one selected by itself, as is_on below, comes back as "t" or "f".
    const std::string enabled = "select coalesce(string_agg(s.jt_code || ':' || j.jobenabled, ',' order by s.jt_code), '') "
                                "from jt_status s join pgagent.pga_job j on j.jobid = s.pga_jobid "
                                "where s.jt_code in ('BILL', 'RPERIODIC_WIRES') and s.company_id = 0";
    exec(op.get(), "call start_job('BILL', true, 60, null, false, 0)");
    EXPECT_EQ(scalar(su.get(), enabled), "BILL:true");
    // Compared only with zero, because other scheduled jobs of the demo may be counted besides
    // this one.
    EXPECT_NE(scalar(op.get(), "select bvx_jobs.processing_count()"), "0");
    // Without the right the operator is refused; given it, he switches it himself.
    EXPECT_EQ(failure(op.get(), "call bvx_jobs.set_processing(false)").second, "Недостаточно прав: JOB_PROCESSING (E)");
    EXPECT_EQ(scalar(su.get(), "select is_on from bvx_jobs.processing"), "t");
    // Grants the right with no application and no group named. The row is committed, so op's next
    // call sees it, and it has to be deleted at the end of the test.
    exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                   "select null, null, obj_id, 'E', 1 from app_sec_objects where obj_code = 'JOB_PROCESSING'");
    const std::string logged = "select count(*) from event_log where event_code = 'JOB_PROCESSING'";
    // Read after the refused attempt, so the difference of 2 at the end stands for the two
    // successful switches, off and then on.
    const std::string before = scalar(su.get(), logged);
    exec(op.get(), "call bvx_jobs.set_processing(false)");
    EXPECT_EQ(scalar(su.get(), enabled), "BILL:false");
    EXPECT_EQ(scalar(op.get(), "select bvx_jobs.processing_count()"), "0");
    // A job started meanwhile waits too; one run at once in the session is no queue and runs.
    exec(op.get(), "call start_job('RPERIODIC_WIRES', true, 60, null, false, 0)");
    EXPECT_EQ(scalar(su.get(), enabled), "BILL:false,RPERIODIC_WIRES:false");
    exec(op.get(), "call start_job('ARC_CALL', true, 0, null, true, 0)");
    EXPECT_EQ(scalar(su.get(), "select state from jt_status where jt_code = 'ARC_CALL' and company_id = 0"), "done");
    exec(su.get(), "call bvx_jobs.set_processing(true)");
    // RPERIODIC_WIRES was started while processing was off and is enabled now as well, so
    // switching on also releases the jobs that were held back meanwhile.
    EXPECT_EQ(scalar(su.get(), enabled), "BILL:true,RPERIODIC_WIRES:true");
    EXPECT_EQ(std::stoll(scalar(su.get(), logged)) - std::stoll(before), 2);
    // Stops both scheduled jobs, which would otherwise stay enabled in pgAgent after the test.
    exec(op.get(), "call start_job('BILL', false, 0, null, false, 0)");
    exec(op.get(), "call start_job('RPERIODIC_WIRES', false, 0, null, false, 0)");
    exec(su.get(), "delete from app_sec where obj_id = (select obj_id from app_sec_objects where obj_code = 'JOB_PROCESSING')");
}

TEST_F(JobParams, WhereTheInstallationAsksTheUnknownRunWaitsForTheProcessingLock)
{
    exec(su.get(), "insert into global_params (param_code, value) values ('j_process_unknown_use_lock_table', '1')");
    // Finds the lock by its name and performs the call put in place of %s. Any result but 0
    // becomes an exception, so a lock that can't be taken or released shows up as a failed
    // statement.
    const std::string hold = "do $$ declare h varchar; begin call dbms_lock.allocate_unique('J_PROCESS_UNKNOWN', h); "
                             "if dbms_lock.%s <> 0 then raise exception 'lock'; end if; end $$";
    // Runs on su, while the job runs on op. The statement is complete when exec returns, so the
    // lock must belong to the session and not to the transaction in order to hold op back.
    const auto onLock = [&](const std::string &ACall) {
        std::string sql = hold;
        sql.replace(sql.find("%s"), 2, ACall);
        exec(su.get(), sql);
    };
    onLock("request(h, 6, 0)");
    // Held by another session: the run waits (cut short here).
    exec(op.get(), "set statement_timeout = '1500ms'");
    EXPECT_EQ(failure(op.get(), "call start_job('UNKNOWN', true, 0, null, true, 0)").first, "57014");
    // Lifted before the real run, which may take longer than the limit allows.
    exec(op.get(), "reset statement_timeout");
    onLock("release(h)");
    exec(op.get(), "call start_job('UNKNOWN', true, 0, null, true, 0)");
    EXPECT_EQ(scalar(su.get(), "select state from jt_status where jt_code = 'UNKNOWN' and company_id = 0"), "done");
    // The run gave the lock back.
    onLock("request(h, 6, 0)");
    // Leaves the lock free for whoever runs the job next; the request above was made only to test
    // that it could be had at once.
    onLock("release(h)");
    exec(su.get(), "delete from global_params where param_code = 'j_process_unknown_use_lock_table'");
}
