// The change history's trigger: every logged column's change as the column's own text, the key
// as the programs write it, for the common column types (read off the row) and for the others
// (read by a cast of their own).
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

class ChangeHistory : public ::testing::Test
{
protected:
    PGconnPtr c;
    void SetUp() override
    {
        c = connectTestDb();
        exec(c.get(), R"(
drop table if exists lg_probe;
create table lg_probe (id bigint, at timestamp(0), name varchar(40), code char(5), amount numeric, since timestamp(0),
                       flag smallint, day date, pday pg_catalog.date, untouched varchar(10), ratio float8, tags int[]);
delete from lg_table_fields where table_name = 'LG_PROBE';
insert into lg_table_fields (table_name, column_name)
values ('LG_PROBE', 'NAME'), ('LG_PROBE', 'CODE'), ('LG_PROBE', 'AMOUNT'), ('LG_PROBE', 'SINCE'), ('LG_PROBE', 'FLAG'),
       ('LG_PROBE', 'DAY'), ('LG_PROBE', 'PDAY'), ('LG_PROBE', 'UNTOUCHED');
create trigger lg_probe_lg after insert or update or delete on lg_probe for each row execute function bvx_lg_track('id', 'at');
delete from lg_history where table_field_name like 'LG_PROBE.%';
)");
    }
    void TearDown() override
    {
        exec(c.get(), "delete from lg_history where table_field_name like 'LG_PROBE.%'; "
                      "delete from lg_table_fields where table_name = 'LG_PROBE'; drop table if exists lg_probe");
    }
    // The history since the last call, one line per change (by column). The column day is the
    // database's date, which reads with its time; pday is a plain date.
    std::string Taken()
    {
        const std::string s = scalar(c.get(), "select coalesce(string_agg(pk_ids || ' ' || substr(table_field_name, 10) || ' '"
                                              " || coalesce(pre_value, '-') || '>' || coalesce(new_value, '-'), '; '"
                                              " order by substr(table_field_name, 10)), '') from lg_history"
                                              " where table_field_name like 'LG_PROBE.%'");
        exec(c.get(), "delete from lg_history where table_field_name like 'LG_PROBE.%'");
        return s;
    }
    void Run()
    {
        exec(c.get(), "insert into lg_probe (id, at, name, code, amount, since, flag, day, pday, ratio, tags) values "
                      "(7, '2026-03-04 05:06:07', 'Имя', 'ab', 1.50, '2026-01-02 03:04:05', 0, '2026-02-03', '2026-02-03', 1e20, '{1,2}')");
        EXPECT_EQ(Taken(), "7|20260304050607 AMOUNT ->1.50; 7|20260304050607 CODE ->ab; 7|20260304050607 DAY ->2026-02-03 00:00:00; "
                           "7|20260304050607 FLAG ->0; 7|20260304050607 NAME ->Имя; 7|20260304050607 PDAY ->2026-02-03; "
                           "7|20260304050607 SINCE ->2026-01-02 03:04:05");
        // The same number written with another scale reads otherwise; an unchanged text is no change.
        exec(c.get(), "update lg_probe set amount = 1.5, name = 'Имя', code = 'ab   ', untouched = null");
        EXPECT_EQ(Taken(), "7|20260304050607 AMOUNT 1.50>1.5");
        exec(c.get(), "update lg_probe set since = null, untouched = 'x', flag = 1");
        EXPECT_EQ(Taken(), "7|20260304050607 FLAG 0>1; 7|20260304050607 SINCE 2026-01-02 03:04:05>-; "
                           "7|20260304050607 UNTOUCHED ->x");
        exec(c.get(), "delete from lg_probe");
        EXPECT_EQ(Taken(), "7|20260304050607 AMOUNT 1.5>-; 7|20260304050607 CODE ab>-; 7|20260304050607 DAY 2026-02-03 00:00:00>-; "
                           "7|20260304050607 FLAG 1>-; 7|20260304050607 NAME Имя>-; 7|20260304050607 PDAY 2026-02-03>-; "
                           "7|20260304050607 UNTOUCHED x>-");
    }
};

TEST_F(ChangeHistory, EachChangeReadsAsItsColumnsTextUnderItsKey)
{
    Run();
}

// A logged column of a type the row's jsonb does not read as its text: every column of the row
// goes by its own cast, with the same result for the others.
TEST_F(ChangeHistory, ATableWithAColumnOfAnotherTypeLogsTheSame)
{
    exec(c.get(), "insert into lg_table_fields (table_name, column_name) values ('LG_PROBE', 'RATIO'), ('LG_PROBE', 'TAGS')");
    exec(c.get(), "insert into lg_probe (id, at, ratio, tags) values (8, '2026-03-04', 1e20, '{1,2}')");
    EXPECT_EQ(Taken(), "8|20260304000000 RATIO ->1e+20; 8|20260304000000 TAGS ->{1,2}");
    exec(c.get(), "delete from lg_probe");
    Taken();
    exec(c.get(), "delete from lg_table_fields where table_name = 'LG_PROBE' and column_name in ('RATIO', 'TAGS')");
    exec(c.get(), "alter table lg_probe alter column flag type float8");
    Run();
}

} // namespace
