-- The demo rows above carry ids of their own: every sequence that numbers a column moves past
-- them, so that new rows (a PIN batch, a client, a resource) never take an id already held.
do $$
declare
  r record;
  top bigint;
  last bigint;
  called boolean;
begin
  for r in
    select s.seq, string_agg(format('select max(%I)::bigint m from %I.%I', s.col, s.sch, s.tab), ' union all ') q
      from (select n.nspname sch, c.relname tab, a.attname col,
                   (regexp_match(pg_get_expr(d.adbin, d.adrelid), $r$^nextval\('([^']+)'::regclass\)$r$))[1] seq
              from pg_attrdef d
              join pg_class c on c.oid = d.adrelid
              join pg_namespace n on n.oid = c.relnamespace
              join pg_attribute a on a.attrelid = d.adrelid and a.attnum = d.adnum
             where c.relkind in ('r', 'p') and not c.relispartition
               and n.nspname not in ('pg_catalog', 'information_schema', 'pgagent')
               and format_type(a.atttypid, a.atttypmod) in ('bigint', 'integer', 'smallint', 'numeric')) s
     where s.seq is not null
     group by s.seq
  loop
    execute 'select max(m) from (' || r.q || ') x' into top;
    execute format('select last_value, is_called from %s', r.seq::regclass) into last, called;
    if top is not null and (top > last or (top = last and not called)) then
      perform setval(r.seq::regclass, top);
    end if;
  end loop;
end $$;
