// Internet traffic of the NetFlow collector over the demo: the collector's export lines are read
// as usage records of the downlink (the destination is the client's address, the source the
// remote one whose prefix gives the zone) and rated per megabyte of 1024 × 1024 bytes at 1.00
// outside and 0.10 in the city network, rounded to kopecks. The file jobs of the NetFlow files
// rate them again: unchanged prices change nothing, a new price is followed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testdb.h"
#include "usage_lines.h"

using namespace bvxtest;

namespace {

struct NetFlowRating : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void SetUp() override { exec(db.get(), "set search_path = brovix, oracle, public"); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }

    // The records of a file by line: resource, zone and cost, or the reason of an unknown one.
    std::string records(const std::string &file)
    {
        return q("select string_agg(x, ' ' order by n) from ("
                 "select line_no n, line_no || ':' || wire || '>' || zone_id || '=' || cost x from billing_calls "
                 "where file_id = " + file + " union all "
                 "select line_no, line_no || ':' || wire || '?' || reason from unknown_calls where file_id = " + file + ") r");
    }
    // The statistics of the traffic services against their records, "" when they agree.
    std::string statDiff()
    {
        return q("select coalesce(string_agg(a.service_id || ':' || a.s || '<>' || coalesce(b.s, 0), ', '), '') "
                 "from (select service_id, sum(cost) s from billing_calls where service_id between 99801 and 99809 group by 1) a "
                 "left join (select service_id, sum(cost_sum) s from billing_stat where service_id between 99801 and 99809 "
                 "group by 1) b using (service_id) where a.s is distinct from b.s");
    }
};

} // namespace

// The demo's hour of 1 December 2026: five flows priced; the files list finds the file as an
// Internet file of the NetFlow protocol, and the flow search, which reads the collector's own
// flow files, does not take it for one.
TEST_F(NetFlowRating, TheDemosNetFlowHourIsRated)
{
    const std::string file = q("select file_id from file_sources where file_name = 'nf-20261201-07.txt'");
    ASSERT_NE(file, "");
    EXPECT_EQ(q("select bvx_billing.file_counts(" + file + ")"), "5/0/5/0/0/0");
    // 5 MB and 1.5 MB outside, 1 MB in the city; 734003 bytes = 0.70000 MB; 2.5 MB in the city.
    EXPECT_EQ(records(file), "1:10.20.53.1>99801=5.00 2:10.20.57.1>99801=1.50 3:10.20.53.1>99802=0.10 "
                             "4:10.20.63.1>99801=0.70 5:10.20.63.1>99802=0.25");
    EXPECT_EQ(q("select string_agg(distinct ext_in || '/' || ext_out, ',') from billing_calls where file_id = " + file),
              "1/3,1/4,2/3,2/4");
    EXPECT_EQ(q("select concat_ws('/', processed, success, unknowns) from bvx_billing.file_list("
                "'2026-12-01', '2026-12-01 23:59:59', null, 'I', 'N') where file_name = 'nf-20261201-07.txt'"),
              "5/5/0");
    EXPECT_EQ(q("select string_agg(file_name, ',') from bvx_netflow.files('2026-12-01', '2026-12-01 23:59:59', null, "
                "'{}', '{}')"),
              "demo-20261201-07.flw");
    EXPECT_EQ(statDiff(), "");
}

// A file loaded through the loader is rated at once, each record as worked out by hand, and
// what has no price is kept unknown with its reason; FREBILL
// over it with unchanged prices changes no cost and no statistics, after a new price it follows
// it, and a second run changes nothing again.
TEST_F(NetFlowRating, ALoadedNetFlowFileIsRatedAndTheFileJobRatesItAgain)
{
    const std::vector<std::string> lines = {
        // 10 MB outside: 10.00.
        "2026-12-02 10:00:00|2026-12-02 10:01:00|10.20.0.1|93.184.216.34|10.20.53.1|2|3|13238|0|6|443|50001|10485760",
        // Half a megabyte outside: 0.50.
        "2026-12-02 10:05:00|2026-12-02 10:05:10|10.20.0.1|87.250.250.242|10.20.63.1|2|4|13238|0|6|443|50002|524288",
        // 3 MB in the city: 0.30.
        "2026-12-02 10:10:00|2026-12-02 10:10:20|10.20.0.1|10.20.1.16|10.20.63.1|1|4|0|0|17|53|50003|3145728",
        // 5243 bytes = 0.0050001 MB: one kopeck; 1048575 bytes = 0.99999905 MB: 1.00.
        "2026-12-02 10:15:00|2026-12-02 10:15:01|10.20.0.1|93.184.216.34|10.20.53.1|2|3|13238|0|6|80|50004|5243",
        "2026-12-02 10:20:00|2026-12-02 10:20:30|10.20.0.1|93.184.216.34|10.20.63.1|2|4|13238|0|6|80|50005|1048575",
        // Not a number of bytes: broken.
        "2026-12-02 10:25:00|2026-12-02 10:25:01|10.20.0.1|93.184.216.34|10.20.63.1|2|4|13238|0|6|80|50006|12k",
        // From a network the plan's zones do not name, and to an address nobody has: unknown.
        "2026-12-02 10:30:00|2026-12-02 10:30:01|10.20.0.1|8.8.8.8|10.20.53.1|2|3|15169|0|17|53|50007|1000",
        "2026-12-02 10:35:00|2026-12-02 10:35:05|10.20.0.1|93.184.216.34|10.20.99.9|2|3|13238|0|6|443|50008|4096",
    };
    const std::string file = q("select bvx_billing.load_lines(" + copyUsageLines(db.get(), lines)
                               + ", 202, 'nf-20261202-10.txt')");
    EXPECT_EQ(q("select bvx_billing.file_counts(" + file + ")"), "8/0/5/2/1/0");
    const std::string priced = "1:10.20.53.1>99801=10.00 2:10.20.63.1>99801=0.50 3:10.20.63.1>99802=0.30 "
                               "4:10.20.53.1>99801=0.01 5:10.20.63.1>99801=1.00 "
                               "7:10.20.53.1?Направление не найдено в схеме зон плана "
                               "8:10.20.99.9?Ресурс не найден у источника";
    EXPECT_EQ(records(file), priced);
    EXPECT_EQ(q("select sum(cost) from billing_calls where file_id = " + file), "11.81");
    EXPECT_EQ(statDiff(), "");

    const auto frebill = [&] {
        EXPECT_EQ(q("select bvx_billing.queue_file_job('FREBILL', '2026-12-02', '2026-12-02 23:59:59', 202, 'N', null, "
                    "'{}')"),
                  "1");
        exec(db.get(), "call bvx_jobs.run('FREBILL', 0, null, false)");
        EXPECT_EQ(q("select count(*) from jt_f_rebill"), "0");
    };
    const std::string stat = "select string_agg(service_id || ':' || call_qty || ':' || cost_sum, ',' order by service_id) "
                             "from billing_stat where service_id between 99801 and 99809 and call_dt = '2026-12-01'";
    const std::string statBefore = q(stat);
    frebill();
    EXPECT_EQ(records(file), priced);
    EXPECT_EQ(q(stat), statBefore);
    EXPECT_EQ(q("select bvx_billing.file_counts(" + file + ")"), "8/0/5/2/1/0");

    // Outside traffic at 2.00 a megabyte from 2 December: the outside records double, the city's stay.
    exec(db.get(), "update tariff_tables set end_dt = '2026-12-02' where tariff_table_id = 99801");
    exec(db.get(), "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, "
                   "time_end, qty_units, is_active) values (99803, 99801, 99801, 4701, '2026-12-02', '0000', '2400', 2.00, 1)");
    frebill();
    const std::string dearer = "1:10.20.53.1>99801=20.00 2:10.20.63.1>99801=1.00 3:10.20.63.1>99802=0.30 "
                               "4:10.20.53.1>99801=0.01 5:10.20.63.1>99801=2.00 "
                               "7:10.20.53.1?Направление не найдено в схеме зон плана "
                               "8:10.20.99.9?Ресурс не найден у источника";
    EXPECT_EQ(records(file), dearer);
    EXPECT_EQ(q("select sum(cost) from billing_calls where file_id = " + file), "23.31");
    EXPECT_EQ(statDiff(), "");
    const std::string statDearer = q(stat);
    frebill();
    EXPECT_EQ(records(file), dearer);
    EXPECT_EQ(q(stat), statDearer);
    // The demo's hour of 1 December keeps the old price.
    EXPECT_EQ(q("select sum(cost) from billing_calls where file_id = (select file_id from file_sources where "
                "file_name = 'nf-20261201-07.txt')"),
              "7.55");
    exec(db.get(), "delete from tariff_tables where tariff_table_id = 99803");
    exec(db.get(), "update tariff_tables set end_dt = null where tariff_table_id = 99801");
}
