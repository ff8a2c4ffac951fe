// The demo data brings rows under ids of their own; the sequences that number those columns must
// stand past them, or a new row (a batch of PIN cards, say) runs into a demo row's key.
#include <gtest/gtest.h>

#include <string>

#include "testdb.h"

using namespace bvxtest;

TEST(DemoSequences, EverySequenceStandsPastTheRowsItNumbers)
{
    PGconnPtr db = connectTestDb();
    const std::string behind = scalar(db.get(), R"(
do $$
declare r record; top bigint; last bigint; called boolean; bad text := '';
begin
  for r in
    select n.nspname sch, c.relname tab, a.attname col,
           (regexp_match(pg_get_expr(d.adbin, d.adrelid), $r$^nextval\('([^']+)'::regclass\)$r$))[1] seq
      from pg_attrdef d join pg_class c on c.oid = d.adrelid join pg_namespace n on n.oid = c.relnamespace
      join pg_attribute a on a.attrelid = d.adrelid and a.attnum = d.adnum
     where c.relkind in ('r', 'p') and not c.relispartition and n.nspname not in ('pg_catalog', 'pgagent')
       and format_type(a.atttypid, a.atttypmod) in ('bigint', 'integer', 'smallint', 'numeric')
  loop
    continue when r.seq is null;
    execute format('select max(%I)::bigint from %I.%I', r.col, r.sch, r.tab) into top;
    execute format('select last_value, is_called from %s', r.seq::regclass) into last, called;
    if top > last or (top = last and not called) then
      bad := bad || format('%s.%s (%s) at %s, %s below; ', r.tab, r.col, r.seq, top, last);
    end if;
  end loop;
  perform set_config('bvx.behind', bad, false);
end $$;
select current_setting('bvx.behind'))");
    EXPECT_EQ(behind, "");
}
