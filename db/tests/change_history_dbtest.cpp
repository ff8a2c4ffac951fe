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

// One record's history as the history frame reads it, against the same rows worked out row by
// row (the client and description routines called for each row): for each kind of table, keys
// that name no number, and a column that has history but is logged no more.
TEST(RecordHistory, ClientAndDescriptionAsEachRowsOwnAndUnloggedColumnsKept)
{
    PGconnPtr c = connectTestDb();
    exec(c.get(), R"(
set session_replication_role = replica;
insert into clients (client_id, code, name) values (990000001, 'H-1', 'Клиент истории');
insert into client_contracts (contract_id, client_id, ident) values (990000002, 990000001, 'H-1/1');
insert into parameter_types (param_code, param_category_id, name, value_type)
select 'H_PARAM', param_category_id, 'Параметр истории', 'C' from parameter_categories limit 1;
insert into lg_history (pk_ids, table_field_name, pre_value, new_value) values
  ('990000001', 'CLIENTS.NAME', 'а', 'б'), ('990000001', 'CLIENTS.REMARK', null, 'в'),
  ('990000002', 'CLIENT_CONTRACTS.MANAGER_ID', '1', '2'),
  ('990000001|H_PARAM', 'CLIENT_PARAMS.VALUE', 'x', 'y'), ('990000001|H_PARAM', 'CLIENT_PARAMS.END_DATE', null, '20260101000000'),
  ('H-1', 'CLIENTS.NAME', 'г', 'д');
set session_replication_role = origin;
)");
    // The rows each way, one line per row.
    const char *kLines = "coalesce(string_agg(concat_ws('/', pk_ids, table_field_name, pre_value, new_value, client, table_name,"
                         " field_name, data_type, remark), '; ' order by table_field_name, pk_ids), '')";
    const struct
    {
        const char *Table, *Key;
        int Rows;
    } kCases[] = {
        {"CLIENTS", "990000001", 2}, {"CLIENT_CONTRACTS", "990000002", 1}, {"CLIENT_PARAMS", "990000001|H_PARAM", 2},
        {"CLIENTS", "H-1", 1},       {"CLIENTS", "990000009", 0},
    };
    for (const auto &k : kCases) {
        SCOPED_TRACE(std::string(k.Table) + " " + k.Key);
        const std::string cols = "(select string_agg(table_field_name, ',') f, string_agg(table_name, ',') t,"
                                 " string_agg(column_name, ',') c, string_agg(data_type, ',') d"
                                 " from bvx_lg_columns('BROVIX', '" + std::string(k.Table) + "', null)) l";
        const std::string ours = scalar(c.get(), std::string("select ") + kLines + " from " + cols
                                                     + ", bvx_lg_record_history(l.f, l.t, l.c, l.d, '" + k.Key + "')");
        const std::string each = scalar(
            c.get(), std::string("select ") + kLines + " from (select h.pk_ids, h.table_field_name, h.pre_value, h.new_value,"
                         " get_client_by_table(h.pk_ids, a.table_name) client, a.table_name, a.column_name field_name, a.data_type,"
                         " get_lg_info(h.pk_ids, h.table_field_name) remark"
                         " from all_tab_columns a, lg_history h"
                         " where a.owner = 'BROVIX' and a.table_name = '" + k.Table + "'"
                         " and h.table_field_name = a.table_name || '.' || a.column_name and h.pk_ids = '" + k.Key + "') x");
        EXPECT_EQ(ours, each);
        EXPECT_EQ(scalar(c.get(), "select count(*) from " + cols + ", bvx_lg_record_history(l.f, l.t, l.c, l.d, '" + k.Key + "')"),
                  std::to_string(k.Rows));
    }
    EXPECT_NE(scalar(c.get(), "select string_agg(table_field_name, ',') from bvx_lg_columns('BROVIX', 'CLIENTS', null)").find("CLIENTS.REMARK"),
              std::string::npos);
    exec(c.get(), "delete from lg_history where pk_ids in ('990000001', '990000002', '990000001|H_PARAM', 'H-1');"
                  " set session_replication_role = replica; delete from parameter_types where param_code = 'H_PARAM';"
                  " delete from client_contracts where contract_id = 990000002; delete from clients where client_id = 990000001;"
                  " set session_replication_role = origin");
}
