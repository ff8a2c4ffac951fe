// The finance program's reports live in a schema of the module whose rows they read: the demo
// operator runs every report function and reads every view of those schemas (with open options)
// without a refused right or a missing name, and a login outside the staff reaches none of them.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <sstream>
#include <string>
#include <vector>

using namespace bvxtest;

namespace {

const char *kSchemas = "'bvx_client_reports', 'bvx_bill_reports', 'bvx_payment_reports', 'bvx_call_reports', "
                       "'bvx_notification_reports'";

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// One read per function (all arguments null) and per view of the schemas, from the catalogue, so
// that a report added later is read too.
std::vector<std::string> Reads(PGconn *su)
{
    return Lines(scalar(su,
        std::string("select string_agg(q, E'\\n' order by q) from ("
                    "select format(case when p.proretset then 'select count(*) from %s.%s(%s)' else 'select %s.%s(%s)' end, "
                    "              n.nspname, p.proname, "
                    "              (select string_agg('null::' || format_type(t, null), ', ' order by i) "
                    "                 from unnest(p.proargtypes::oid[]) with ordinality a(t, i))) q "
                    "  from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                    " where n.nspname in (") + kSchemas + ") and p.prokind = 'f' "
                    "union all "
                    "select format('select count(*) from %s.%s', n.nspname, c.relname) "
                    "  from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                    " where n.nspname in (" + kSchemas + ") and c.relkind = 'v') x"));
}

} // namespace

TEST(ModuleReportSchemas, TheDemoOperatorRunsEveryReportOfThem)
{
    PGconnPtr su = connectTestDb();
    const std::vector<std::string> reads = Reads(su.get());
    // Each schema is there with its reports: a read list of another load would pass vacuously.
    EXPECT_EQ(scalar(su.get(), std::string("select string_agg(s, ',' order by s) from unnest(array[") + kSchemas
                                   + "]) s where not exists (select 1 from pg_proc p where p.pronamespace = "
                                     "to_regnamespace(s))"),
              "");
    ASSERT_FALSE(reads.empty());

    PGconnPtr op = loginAs("ivanov", "Ivanov2026");
    ASSERT_TRUE(op);
    // A report may refuse its options (an end it needs): what may not happen is a refused right or
    // a name its body reads that is not there (classes 42 and 3F).
    for (const std::string &sql : reads) {
        const auto f = failure(op.get(), sql);
        const std::string cls = f.first.substr(0, 2);
        EXPECT_TRUE(cls != "42" && cls != "3F") << sql << ": " << f.first << " " << f.second;
    }
}

TEST(ModuleReportSchemas, ALoginOutsideTheStaffReachesNone)
{
    PGconnPtr su = connectTestDb();
    const std::string role = roleName("reports_outsider");
    createRole(su.get(), role, "Outsider2026", false);
    // Neither the role nor PUBLIC may use a schema of the reports.
    EXPECT_EQ(scalar(su.get(), std::string("select string_agg(s, ',' order by s) from unnest(array[") + kSchemas
                                   + "]) s where has_schema_privilege(" + lit(su.get(), role) + ", s, 'USAGE') "
                                     "or has_schema_privilege('public', s, 'USAGE') "
                                     "or not has_schema_privilege('brovix_staff', s, 'USAGE')"),
              "");
    PGconnPtr out = loginAs(role, "Outsider2026");
    ASSERT_TRUE(out);
    EXPECT_EQ(failure(out.get(), "select count(*) from bvx_client_reports.first_contracts").first, "42501");
    EXPECT_EQ(failure(out.get(), "select * from bvx_payment_reports.payments(null, null, 0, null, null, null)").first,
              "42501");
}
