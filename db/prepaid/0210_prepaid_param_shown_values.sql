do $do$
declare
  r record;
begin
  for r in select * from (values
      ('client_params', 'client_id'),
      ('service_group_params', 'service_group_id'),
      ('service_params', 'service_id'),
      ('client_wire_params', 'wire_id'),
      ('client_group_params', 'client_group_id'))
    as t(tbl, key_col) loop
    execute format('create table if not exists %I (pv_key bigint primary key, pv_values jsonb not null)',
                   r.tbl || '_shown');
    execute format('grant select on %I to brovix_staff', r.tbl || '_shown');

    -- The entities' rows read again from their values. Each entity's row is made and locked in
    -- key order before the values are read: writers of one entity take turns, and each reads
    -- the values after the one before it has committed, so the last write leaves them all.
    execute format($f$
create or replace function %1$I(a_keys bigint[]) returns void
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp as $b$
begin
  insert into %2$I (pv_key, pv_values)
  select k, '{}' from unnest(a_keys) k where k is not null order by k
  on conflict do nothing;
  perform 1 from %2$I s where s.pv_key = any (a_keys) order by s.pv_key for update;
  update %2$I s
     set pv_values = coalesce((
           select jsonb_object_agg(v.param_code, v.shown)
             from (select p.param_code,
                          case when bool_or(p.begin_date is not null or p.end_date is not null
                                            or pt.value_type = '*') then null
                               else string_agg(p.value, ', ' order by p.value) end shown
                     from %3$I p
                     left join parameter_types pt on pt.param_code = p.param_code
                    where p.%4$I = s.pv_key
                    group by p.param_code) v), '{}')
   where s.pv_key = any (a_keys);
  delete from %2$I s where s.pv_key = any (a_keys) and s.pv_values = '{}';
end
$b$$f$, r.tbl || '_shown_refresh', r.tbl || '_shown', r.tbl, r.key_col);
    execute format('revoke execute on function %I(bigint[]) from public, brovix_staff', r.tbl || '_shown_refresh');

    execute format($f$
create or replace function %1$I() returns trigger
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp as $b$
begin
  if tg_op = 'INSERT' then
    perform %2$I(array(select distinct n.%3$I from new_rows n));
  elsif tg_op = 'DELETE' then
    perform %2$I(array(select distinct o.%3$I from old_rows o));
  else
    perform %2$I(array(select n.%3$I from new_rows n union select o.%3$I from old_rows o));
  end if;
  return null;
end
$b$$f$, r.tbl || '_shown_sync', r.tbl || '_shown_refresh', r.key_col);

    execute format($f$
create or replace function %1$I() returns trigger
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp as $b$
begin
  truncate %2$I;
  return null;
end
$b$$f$, r.tbl || '_shown_clear', r.tbl || '_shown');

    -- Triggers already as made stay, and the values they keep: made again, they would lock the
    -- table against every session to change nothing.
    continue when (select count(*) from pg_catalog.pg_trigger g
                    where g.tgrelid = to_regclass(r.tbl) and g.tgenabled = 'A'
                      and (g.tgname, g.tgfoid, g.tgtype) in
                          ((r.tbl || '_shown_ins', to_regproc(r.tbl || '_shown_sync')::oid, 4::int2),
                           (r.tbl || '_shown_upd', to_regproc(r.tbl || '_shown_sync')::oid, 16::int2),
                           (r.tbl || '_shown_del', to_regproc(r.tbl || '_shown_sync')::oid, 8::int2),
                           (r.tbl || '_shown_trunc', to_regproc(r.tbl || '_shown_clear')::oid, 32::int2))) = 4;
    execute format('drop trigger if exists %I on %I', r.tbl || '_shown_ins', r.tbl);
    execute format('drop trigger if exists %I on %I', r.tbl || '_shown_upd', r.tbl);
    execute format('drop trigger if exists %I on %I', r.tbl || '_shown_del', r.tbl);
    execute format('drop trigger if exists %I on %I', r.tbl || '_shown_trunc', r.tbl);
    execute format('create trigger %I after insert on %I referencing new table as new_rows '
                   'for each statement execute function %I()', r.tbl || '_shown_ins', r.tbl, r.tbl || '_shown_sync');
    execute format('create trigger %I after update on %I referencing old table as old_rows new table as new_rows '
                   'for each statement execute function %I()', r.tbl || '_shown_upd', r.tbl, r.tbl || '_shown_sync');
    execute format('create trigger %I after delete on %I referencing old table as old_rows '
                   'for each statement execute function %I()', r.tbl || '_shown_del', r.tbl, r.tbl || '_shown_sync');
    execute format('create trigger %I after truncate on %I for each statement execute function %I()',
                   r.tbl || '_shown_trunc', r.tbl, r.tbl || '_shown_clear');
    execute format('alter table %I enable always trigger %I', r.tbl, r.tbl || '_shown_ins');
    execute format('alter table %I enable always trigger %I', r.tbl, r.tbl || '_shown_upd');
    execute format('alter table %I enable always trigger %I', r.tbl, r.tbl || '_shown_del');
    execute format('alter table %I enable always trigger %I', r.tbl, r.tbl || '_shown_trunc');

    -- The values already there.
    execute format('select %I(array(select distinct %I from %I))', r.tbl || '_shown_refresh', r.key_col, r.tbl);
  end loop;
end
$do$;
