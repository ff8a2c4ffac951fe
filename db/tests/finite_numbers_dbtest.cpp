// Every numeric column of the system's tables refuses NaN and the infinities, read from the
// catalogue so that a column added without the check is caught, and a refusal names the field.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

TEST(FiniteNumbers, EveryNumericColumnRefusesNaNAndTheInfinities)
{
    PGconnPtr su = connectTestDb();
    // A column passes when a validated CHECK of its table on that column alone mentions the
    // three values; partitions and inheriting tables are asked too (they hold their own copy).
    const std::string missing = scalar(
        su.get(),
        "select coalesce(string_agg(n.nspname || '.' || c.relname || '.' || a.attname, ', '"
        "                           order by n.nspname, c.relname, a.attnum), '-')"
        "  from pg_class c join pg_namespace n on n.oid = c.relnamespace"
        "  join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped"
        "  join pg_type ty on ty.oid = a.atttypid"
        " where c.relkind in ('r', 'p')"
        "   and n.nspname not in ('pg_catalog', 'information_schema', 'pg_toast', 'pgagent')"
        "   and n.nspname not like 'pg_temp%' and n.nspname not like 'pg_toast_temp%'"
        "   and (a.atttypid = 'numeric'::regtype or ty.typbasetype = 'numeric'::regtype)"
        "   and not exists (select 1 from pg_depend d where d.classid = 'pg_class'::regclass and d.objid = c.oid"
        "                      and d.deptype = 'e')"
        "   and not exists (select 1 from pg_constraint k where k.conrelid = c.oid and k.contype = 'c'"
        "                      and k.convalidated and k.conkey = array[a.attnum]"
        "                      and pg_get_constraintdef(k.oid) like '%NaN%Infinity%-Infinity%')");
    EXPECT_EQ(missing, "-");
    // Many tables are asked: an empty catalogue query would pass too.
    EXPECT_GT(std::stoi(scalar(su.get(), "select count(*) from pg_constraint where conname like '%\\_finite'")), 100);
}

TEST(FiniteNumbers, TheRefusalNamesTheTableAndTheField)
{
    PGconnPtr su = connectTestDb();
    const struct {
        std::string sql, constraint;
    } cases[] = {
        {"insert into joper (account_id, amount, qty_sum) values (-1, 'NaN', 1)", "joper_amount_finite"},
        {"insert into joper (account_id, amount, qty_sum) values (-1, 1, 'Infinity')", "joper_qty_sum_finite"},
        // link_sum's own check takes -Infinity; NaN is "above zero" to numeric and only this one stops it.
        {"insert into payment_bill_links (bill_id, payment_doc_id, link_sum) values (-1, -1, 'NaN')",
         "payment_bill_links_link_sum_finite"},
    };
    for (const auto &k : cases) {
        const auto f = failure(su.get(), k.sql);
        EXPECT_NE(f.second.find(k.constraint), std::string::npos) << k.sql << " -> " << f.second;
    }
    // A finite value still goes in (and is rolled back by the foreign key here, not the check).
    EXPECT_EQ(failure(su.get(), "insert into joper (account_id, amount, qty_sum) values (-1, 1e300, 1e300)")
                  .second.find("_finite"),
              std::string::npos);
}
