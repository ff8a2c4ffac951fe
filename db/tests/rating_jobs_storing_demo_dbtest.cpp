// BILLING and UNKNOWN store their priced records in one pass over the demo: each call at the
// price of its plan's row, each record without a price kept as an unknown record with its
// reason, the statistics and the files' counts moved by exactly what was rated, and a second run
// changes nothing. The city plan 4701 of resource 4957003002 prices a call to a Moscow number at
// 1.50 a minute by the second, to the kopeck rounded half up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend_wait.h"
#include "staff_fixture.h"
#include "testdb.h"
#include "usage_lines.h"

using namespace bvxtest;

namespace {

// A file of source 201 loaded, its records left waiting or rated at once.
std::string loadStaged(PGconn *c, const std::string &name, const std::vector<std::string> &lines, bool rate = false)
{
    const std::string id = copyUsageLines(c, lines);
    return scalar(c, "select bvx_billing.load_lines(" + id + ", 201, " + lit(c, name) + ", 0, " + (rate ? "1" : "0") + ")");
}

std::string states(PGconn *c, const std::string &file)
{
    return scalar(c, "select concat_ws('/', total_rec, staged_rec, rated_rec, unknown_rec, broken_rec, deleted_rec) "
                     "from file_sources where file_id = " + file);
}

// The month's statistics of the service that rates 4957003002: calls and their cost.
std::string monthStat(PGconn *c, const char *month)
{
    return scalar(c, std::string("select coalesce(sum(b.call_qty), 0) || '|' || coalesce(sum(b.cost_sum), 0) "
                                 "from billing_stat b where b.call_dt = '") + month + "' and b.service_id in "
                                 "(select s.service_id from services s join client_wires w on w.service_group_id = "
                                 "s.service_group_id where w.source_id = 201 and w.name = '4957003002')");
}

// What a second run would change: the rows the jobs write for the file, by their versions, with
// the statistics of its month.
std::string versions(PGconn *c, const std::string &file, const char *month)
{
    return scalar(c, "select concat_ws(';', (select string_agg(xmin::text, ',' order by call_id) from billing_calls "
                     "where file_id = " + file + "), (select string_agg(xmin::text, ',' order by unknown_id) "
                     "from unknown_calls where file_id = " + file + "), (select xmin::text from file_sources "
                     "where file_id = " + file + "), (select string_agg(xmin::text, ',' order by service_id, call_dt, "
                     "wire_id) from billing_stat where call_dt = '" + month + "' and service_id in (select service_id from "
                     "billing_calls where file_id = " + file + ")))");
}

struct RatingJobsStoring : ::testing::Test {
    PGconnPtr db = connectTestDb();
};

TEST_F(RatingJobsStoring, BillingThenUnknownPriceEachRecordOnceToTheKopeck)
{
    PGconn *c = db.get();
    const std::string statBefore = monthStat(c, "2027-10-01");
    // 60 s: 1.50; 61 s: 1.525, so 1.53; 150 s: 3.75. The two last resources are not the source's.
    const std::string file = loadStaged(c, "one_pass.cdr",
                                        {"h", "4957003002;74951000005;2027-10-03 10:00:00;60;L",
                                         "4957003002;74951000005;2027-10-04 10:00:00;61;L",
                                         "4957003002;74951000005;2027-10-05 10:00:00;150;L",
                                         "4950000071;74951000005;2027-10-06 10:00:00;125;L",
                                         "4950000072;74951000005;2027-10-07 10:00:00;60;L"});
    EXPECT_EQ(states(c, file), "5/5/0/0/0/0");
    exec(c, "call bvx_jobs.run('BILLING', 0, null, false)");
    EXPECT_EQ(states(c, file), "5/0/3/2/0/0");
    EXPECT_EQ(scalar(c, "select string_agg(concat_ws('@', cost, full_cost, tariff_plan_id, rated_value), ' ' "
                        "order by line_no) from billing_calls where file_id = " + file),
              "1.50@1.50@4701@60 1.53@1.53@4701@61 3.75@3.75@4701@150");
    EXPECT_EQ(scalar(c, "select string_agg(concat_ws('|', wire, reason, is_marked, tries), ' ' order by line_no) "
                        "from unknown_calls where file_id = " + file),
              "4950000071|Ресурс не найден у источника|0|1 4950000072|Ресурс не найден у источника|0|1");
    // What the month's statistics gained since before the file.
    const auto added = [&] {
        const std::string now = monthStat(c, "2027-10-01");
        return scalar(c, "select (split_part(n, '|', 1)::bigint - split_part(b, '|', 1)::bigint) || '|' || "
                         "(split_part(n, '|', 2)::numeric - split_part(b, '|', 2)::numeric) from (values ("
                         + lit(c, now) + ", " + lit(c, statBefore) + ")) x(n, b)");
    };
    EXPECT_EQ(added(), "3|6.78") << "1.50 + 1.53 + 3.75";
    const std::string once = versions(c, file, "2027-10-01");
    exec(c, "call bvx_jobs.run('BILLING', 0, null, false)");
    EXPECT_EQ(versions(c, file, "2027-10-01"), once);

    // The first resource arrives in the group of 4957003002; both records are sent back.
    exec(c, "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) "
            "select w.service_group_id, '4950000071', 201, 'P', '2019-03-16', 'A' from client_wires w "
            "where w.source_id = 201 and w.name = '4957003002'");
    exec(c, "update unknown_calls set is_marked = 1 where file_id = " + file);
    exec(c, "call bvx_jobs.run('UNKNOWN', 0, null, false)");
    EXPECT_EQ(states(c, file), "5/0/4/1/0/0");
    EXPECT_EQ(scalar(c, "select cost || '@' || rated_value from billing_calls where file_id = " + file
                        + " and wire = '4950000071'"),
              "3.13@125") << "3.125 rounded half up";
    EXPECT_EQ(scalar(c, "select string_agg(concat_ws('|', wire, reason, is_marked, tries), ' ') from unknown_calls "
                        "where file_id = " + file),
              "4950000072|Ресурс не найден у источника|0|2");
    EXPECT_EQ(added(), "4|9.91") << "6.78 + 3.13";
    const std::string again = versions(c, file, "2027-10-01");
    exec(c, "update unknown_calls set is_marked = 1 where file_id = " + file);
    exec(c, "call bvx_jobs.run('UNKNOWN', 0, null, false)");
    EXPECT_EQ(scalar(c, "select concat_ws('|', is_marked, tries) from unknown_calls where file_id = " + file), "0|3");
    EXPECT_EQ(states(c, file), "5/0/4/1/0/0");
    EXPECT_EQ(added(), "4|9.91");
    EXPECT_EQ(scalar(c, "select string_agg(xmin::text, ',' order by call_id) from billing_calls where file_id = " + file),
              again.substr(0, again.find(';')));
    exec(c, "delete from client_wires where source_id = 201 and name = '4950000071'");
}

// A file rated as it is loaded goes the same way.
TEST_F(RatingJobsStoring, AFileRatedAtItsLoadIsPricedOnceToTheKopeck)
{
    PGconn *c = db.get();
    const std::string statBefore = monthStat(c, "2027-09-01");
    // 59 s: 1.475, so 1.48; 90 s: 2.25.
    const std::string file = loadStaged(c, "one_pass_load.cdr",
                                        {"h", "4957003002;74951000005;2027-09-01 10:00:00;59;L",
                                         "4957003002;74951000005;2027-09-02 10:00:00;90;L",
                                         "4950000073;74951000005;2027-09-03 10:00:00;60;L"},
                                        true);
    EXPECT_EQ(states(c, file), "3/0/2/1/0/0");
    EXPECT_EQ(scalar(c, "select string_agg(cost || '@' || rated_value, ' ' order by line_no) from billing_calls "
                        "where file_id = " + file),
              "1.48@59 2.25@90");
    EXPECT_EQ(scalar(c, "select (split_part(n, '|', 1)::bigint - split_part(b, '|', 1)::bigint) || '|' || "
                        "(split_part(n, '|', 2)::numeric - split_part(b, '|', 2)::numeric) from (values ("
                        + lit(c, monthStat(c, "2027-09-01")) + ", " + lit(c, statBefore) + ")) x(n, b)"),
              "2|3.73");
    const std::string once = versions(c, file, "2027-09-01");
    exec(c, "call bvx_jobs.run('BILLING', 0, null, false)");
    EXPECT_EQ(versions(c, file, "2027-09-01"), once);
}

// One batch takes both roads of the look-ups: 4957003002 is found once by its name for all its
// records; 4950000081, which joins its group inside the batch's time, is found record by record
// (before its start it is not the source's). Both at plan 4701's 1.50 a minute by the second,
// then, rated again, at 2.00 a minute for the month.
TEST_F(RatingJobsStoring, ABatchFoundByNameAndByRecordPricesEachRecordOnce)
{
    PGconn *c = db.get();
    exec(c, "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) "
            "select w.service_group_id, '4950000081', 201, 'P', '2027-11-05', 'A' from client_wires w "
            "where w.source_id = 201 and w.name = '4957003002'");
    const std::string statBefore = monthStat(c, "2027-11-01");
    // 60 s: 1.50; 61 s: 1.525, so 1.53; 150 s: 3.75; 59 s: 1.475, so 1.48.
    const std::string file = loadStaged(c, "two_roads.cdr",
                                        {"h", "4957003002;74951000005;2027-11-03 10:00:00;60;L",
                                         "4950000081;74951000005;2027-11-04 10:00:00;61;L",
                                         "4950000081;74951000005;2027-11-06 10:00:00;150;L",
                                         "4957003002;74951000005;2027-11-07 10:00:00;59;L"});
    exec(c, "call bvx_jobs.run('BILLING', 0, null, false)");
    EXPECT_EQ(states(c, file), "4/0/3/1/0/0");
    EXPECT_EQ(scalar(c, "select string_agg(concat_ws('@', b.line_no, w.name, b.cost, b.full_cost, b.tariff_plan_id), ' ' "
                        "order by b.line_no) from billing_calls b join client_wires w using (wire_id) "
                        "where b.file_id = " + file),
              "2@4957003002@1.50@1.50@4701 4@4950000081@3.75@3.75@4701 5@4957003002@1.48@1.48@4701");
    EXPECT_EQ(scalar(c, "select string_agg(concat_ws('|', line_no, reason), ' ') from unknown_calls where file_id = "
                        + file),
              "3|Ресурс не найден у источника");
    EXPECT_EQ(scalar(c, "select (split_part(n, '|', 1)::bigint - split_part(b, '|', 1)::bigint) || '|' || "
                        "(split_part(n, '|', 2)::numeric - split_part(b, '|', 2)::numeric) from (values ("
                        + lit(c, monthStat(c, "2027-11-01")) + ", " + lit(c, statBefore) + ")) x(n, b)"),
              "3|6.73") << "1.50 + 3.75 + 1.48";
    const std::string once = versions(c, file, "2027-11-01");
    exec(c, "call bvx_jobs.run('BILLING', 0, null, false)");
    EXPECT_EQ(versions(c, file, "2027-11-01"), once);

    // Moscow at 2.00 a minute in November: 60 s 2.00, 150 s 5.00, 59 s 1.9666..., so 1.97.
    exec(c, "update tariff_tables set start_dt = '2027-12-01' where tariff_table_id = 4701");
    exec(c, "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt, "
            "time_start, time_end, qty_units, is_active) values (5592, 4701, 4301, 4701, '2027-11-01', "
            "'2027-12-01', '0000', '2400', 2.00, 1)");
    const auto rebill = [&] {
        exec(c, "call bvx_billing.queue_calls('REBILL', '"
                    + scalar(c, "select array(select call_id from billing_calls where file_id = " + file + ")::text")
                    + "')");
        exec(c, "call bvx_jobs.run('REBILL', 0, null, false)");
    };
    rebill();
    EXPECT_EQ(states(c, file), "4/0/3/1/0/0");
    EXPECT_EQ(scalar(c, "select string_agg(concat_ws('@', b.line_no, w.name, b.cost, b.tariff_table_id), ' ' "
                        "order by b.line_no) from billing_calls b join client_wires w using (wire_id) "
                        "where b.file_id = " + file),
              "2@4957003002@2.00@5592 4@4950000081@5.00@5592 5@4957003002@1.97@5592");
    EXPECT_EQ(scalar(c, "select (split_part(n, '|', 1)::bigint - split_part(b, '|', 1)::bigint) || '|' || "
                        "(split_part(n, '|', 2)::numeric - split_part(b, '|', 2)::numeric) from (values ("
                        + lit(c, monthStat(c, "2027-11-01")) + ", " + lit(c, statBefore) + ")) x(n, b)"),
              "3|8.97") << "2.00 + 5.00 + 1.97";
    const std::string rebilled = versions(c, file, "2027-11-01");
    rebill();
    EXPECT_EQ(versions(c, file, "2027-11-01"), rebilled);
    exec(c, "delete from tariff_tables_phone_codes where tariff_table_id = 5592");
    exec(c, "delete from tariff_tables where tariff_table_id = 5592");
    exec(c, "update tariff_tables set start_dt = '2026-01-01' where tariff_table_id = 4701");
    exec(c, "delete from client_wires where source_id = 201 and name = '4950000081'");
}

// Two files of one resource rated in two sessions at once add to the same row of the month's
// statistics, made by the first session or there before: the second waits for the first and both
// amounts stay, with no error. 30 s: 0.75 (the row made before); 60 s: 1.50, 90 s: 2.25; 61 s:
// 1.525, so 1.53; 150 s: 3.75.
TEST_F(RatingJobsStoring, TwoSessionsRatingOntoOneStatisticsRowAddUpBoth)
{
    PGconn *c = db.get();
    PGconnPtr other = connectTestDb();
    PGconn *o = other.get();
    struct Case {
        const char *month;
        bool rowBefore;
        const char *added;
    };
    const Case cases[] = {{"2027-12", true, "5|9.78"}, {"2028-01", false, "4|9.03"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.month);
        const std::string m = k.month, month = m + "-01";
        const auto rec = [&](const char *day, const char *secs) {
            return "4957003002;74951000005;" + m + "-" + day + " 10:00:00;" + secs + ";L";
        };
        // The month's partition first: its rows would move there from the default one later.
        exec(c, "call bvx_billing.ensure_months('billing_calls', '" + month + "', '" + m + "-28')");
        const std::string statBefore = monthStat(c, month.c_str());
        if (k.rowBefore) {
            ASSERT_EQ(states(c, loadStaged(c, "same_key_0_" + m, {"h", rec("02", "30")}, true)), "1/0/1/0/0/0");
        }
        const std::string fileA = loadStaged(c, "same_key_a_" + m, {"h", rec("03", "60"), rec("04", "90")});
        const std::string fileB = loadStaged(c, "same_key_b_" + m, {"h", rec("05", "61"), rec("06", "150")});
        const auto rate = [](const std::string &file) {
            return "select bvx_billing.rate_staged_rows('T', array[201::bigint], array[" + file + "::bigint], null, 100)";
        };
        exec(c, "begin");
        ASSERT_EQ(scalar(c, rate(fileA)), "2");
        exec(o, "begin");
        ASSERT_EQ(PQsendQuery(o, rate(fileB).c_str()), 1);
        // Waiting for the first session's transaction: the statistics row it wrote.
        const bool waited = WaitForBackend(PQbackendPID(o), std::string(kWaitingForALock) + " and "
                                           + std::to_string(PQbackendPID(c)) + " = any (pg_catalog.pg_blocking_pids(pid))");
        exec(c, "commit");
        std::string taken, error;
        while (PGresult *r = PQgetResult(o)) {
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
                taken = PQgetvalue(r, 0, 0);
            else if (PQresultStatus(r) != PGRES_TUPLES_OK)
                error += PQresultErrorMessage(r);
            PQclear(r);
        }
        exec(o, error.empty() ? "commit" : "rollback");
        ASSERT_TRUE(waited) << "the second session never waited for the first";
        ASSERT_EQ(error, "");
        EXPECT_EQ(taken, "2");
        EXPECT_EQ(states(c, fileA), "2/0/2/0/0/0");
        EXPECT_EQ(states(c, fileB), "2/0/2/0/0/0");
        EXPECT_EQ(scalar(c, "select string_agg(cost::text, ' ' order by call_dt) from billing_calls where file_id in ("
                            + fileA + ", " + fileB + ")"),
                  "1.50 2.25 1.53 3.75");
        const auto added = [&] {
            return scalar(c, "select (split_part(n, '|', 1)::bigint - split_part(b, '|', 1)::bigint) || '|' || "
                             "(split_part(n, '|', 2)::numeric - split_part(b, '|', 2)::numeric) from (values ("
                             + lit(c, monthStat(c, month.c_str())) + ", " + lit(c, statBefore) + ")) x(n, b)");
        };
        EXPECT_EQ(added(), k.added) << "(0.75 +) 1.50 + 2.25 + 1.53 + 3.75";
        const std::string once = versions(c, fileA, month.c_str()) + versions(c, fileB, month.c_str());
        exec(c, "call bvx_jobs.run('BILLING', 0, null, false)");
        EXPECT_EQ(versions(c, fileA, month.c_str()) + versions(c, fileB, month.c_str()), once);
        EXPECT_EQ(added(), k.added);
    }
}

// The calls go in before their keys are checked once per value (a session that may skip the
// row-level checks) or with their row-level checks (the routines' owner): a key without its row
// fails the batch either way, with the constraint's error, whether the record was found by its
// resource's name or record by record.
TEST_F(RatingJobsStoring, AKeyWithoutItsRowFailsTheBatchWithTheConstraintsError)
{
    PGconn *c = db.get();
    struct Case {
        const char *column, *value, *constraint;
    };
    const Case cases[] = {
        {"service_id", "-1", "billing_calls_service_id_fkey"},
        {"currency", "'ZZZ'", "billing_calls_currency_fkey"},
    };
    const std::string before = scalar(c, "select count(*) from billing_calls");
    for (const char *role : {"", "set local role brovix_owner"}) {
        for (const bool byRecord : {false, true}) {
            for (const Case &k : cases) {
                exec(c, "begin");
                if (*role)
                    exec(c, role);
                exec(c, "call bvx_billing.prepare_rate_recs()");
                exec(c, "insert into pg_temp.billing_rate_recs (rec_id, source_id, service_class, wire, phone, call_dt, "
                        "value, call_type) values (1, 201, 'T', '4957003002', '74951000005', '2027-10-03 10:00', 60, 'L')");
                exec(c, "call bvx_billing.find_recs()");
                ASSERT_EQ(scalar(c, "select count(*) from pg_temp.billing_rate_names"), "1");
                ASSERT_EQ(scalar(c, "select count(*) from pg_temp.billing_rate_found"), "0");
                // The same look-up as the way record by record leaves it.
                if (byRecord)
                    exec(c, "with n as (delete from pg_temp.billing_rate_names returning *) "
                            "insert into pg_temp.billing_rate_found (rec_id, wire_id, service_id, service_group_id, "
                            "currency, tariff_plan_id) select 1, wire_id, service_id, service_group_id, currency, "
                            "tariff_plan_id from n");
                exec(c, std::string("update pg_temp.") + (byRecord ? "billing_rate_found" : "billing_rate_names")
                            + " set " + k.column + " = " + k.value);
                PGresultPtr r(PQexec(c, "call bvx_billing.store_priced('staged')"));
                EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE), "23503") << k.column << ' ' << role << byRecord;
                const char *msg = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
                EXPECT_NE(std::string(msg ? msg : "").find(k.constraint), std::string::npos)
                    << (msg ? msg : "") << ' ' << role << byRecord;
                exec(c, "rollback");
            }
        }
    }
    EXPECT_EQ(scalar(c, "select count(*) from billing_calls"), before);
}

} // namespace
