// services_lv stands for services wherever the services pane hides outdated versions: the
// container reads either with the same fields, so the view must have the table's columns, in its
// order and of its types. The view is written by hand over "s.*", which PostgreSQL expands when
// the view is made: a column added to services later is missing from it until the view is made
// again.
#include <gtest/gtest.h>

#include "testdb.h"

using namespace bvxtest;

namespace {

// Column by column, what one of the two has and the other lacks or has otherwise: empty when
// they agree in names, order and types.
std::string Differences(PGconn *AConn)
{
    return scalar(AConn, R"(
        with cols as (
          select c.relname as rel, a.attnum as pos, a.attname as name,
                 format_type(a.atttypid, a.atttypmod) as type
            from pg_attribute a
            join pg_class c on c.oid = a.attrelid
            join pg_namespace n on n.oid = c.relnamespace
           where n.nspname = 'brovix' and c.relname in ('services', 'services_lv')
             and a.attnum > 0 and not a.attisdropped),
        t as (select row_number() over (order by pos) as i, name, type from cols where rel = 'services'),
        v as (select row_number() over (order by pos) as i, name, type from cols where rel = 'services_lv')
        select coalesce(string_agg(coalesce(t.i, v.i) || ': services ' || coalesce(t.name || ' ' || t.type, '-')
                                   || ', services_lv ' || coalesce(v.name || ' ' || v.type, '-'), '; '
                                   order by coalesce(t.i, v.i)), '')
          from t full join v on v.i = t.i
         where t.name is distinct from v.name or t.type is distinct from v.type)");
}

} // namespace

TEST(ServicesLv, HasTheColumnsOfServicesInTheirOrderAndTypes)
{
    PGconnPtr c = connectTestDb();
    EXPECT_EQ(Differences(c.get()), "");
    EXPECT_EQ(scalar(c.get(), "select count(*) from pg_attribute where attrelid = 'brovix.services_lv'::regclass "
                              "and attnum > 0"),
              scalar(c.get(), "select count(*) from pg_attribute where attrelid = 'brovix.services'::regclass "
                              "and attnum > 0 and not attisdropped"));
}

TEST(ServicesLv, AColumnAddedToServicesAloneIsReported)
{
    PGconnPtr c = connectTestDb();
    exec(c.get(), "begin");
    exec(c.get(), "alter table brovix.services add column lv_probe varchar(7)");
    const std::string last = scalar(c.get(), "select count(*) from pg_attribute where attrelid = "
                                             "'brovix.services'::regclass and attnum > 0 and not attisdropped");
    EXPECT_EQ(Differences(c.get()), last + ": services lv_probe character varying(7), services_lv -");
    exec(c.get(), "rollback");
    EXPECT_EQ(Differences(c.get()), "");
}
