-- A group's month brought up to date: its steps (bvx_periodic.run_month) would change nothing
-- while nothing they read changed since. A bill run brings its groups' months up to date before
-- it bills them; for the groups the night job has just worked that is work done twice, so the
-- steps mark what they worked and are skipped for a mark still good.
--
-- A mark is good while no road changed what the steps read after the steps' first snapshot
-- (horizon: its oldest running transaction, so that a change the steps may not have seen counts):
--  * the tables of a group's services, resources, packages, locks, bonuses and journal note the
--    groups each statement changes in month_group_changes, except the month's own steps: those
--    note once the month they changed, which changes the group's later months only (a quarter's
--    discount reads the months before it); a journal row only billed changes nothing due;
--  * the plans, methods, packages and types of every group note a change of all groups;
--  * the usage records note each statement's groups and the months of its records (calls_month):
--    a month reads its own records and those from the first day of its longest period or of its
--    bonuses;
--  * the statistics, one row a service, month and resource, are looked at instead of noted: the
--    rows of the group's services of those months written after the horizon (those gone are
--    noted). The rating's storing writes the statistics row of every record it stores in its
--    transaction and goes without the records' triggers: its records are found by those rows;
--  * the day: what the steps make depends on the month being over and on the calculation days of
--    the month after it, so a mark holds for the day of those it was made on (phase).
create table if not exists month_group_changes (
  service_group_id bigint,            -- null: every group
  month            timestamp,         -- the month whose own steps changed the group; null: another road
  xact             xid8 not null default pg_current_xact_id(),
  calls_month      timestamp          -- the month of the usage records changed; null: not records
);
create index if not exists month_group_changes_ix on month_group_changes (service_group_id, xact);

create table if not exists month_group_marks (
  service_group_id bigint not null,
  month            timestamp not null,
  horizon          xid8 not null,
  phase            int not null,
  primary key (service_group_id, month)
);
-- The steps' code may have changed with the schema: no mark outlives a load.
delete from month_group_marks;

-- The phase of a month on a day: -1 before it is over, then the days since, up to the 31st,
-- after which nothing the steps make depends on the day.
create or replace function bvx_periodic.month_phase(a_month timestamp, a_day timestamp)
returns int
language sql immutable
as $$
  select case when a_day < date_trunc('month', a_month) + interval '1 month' then -1
              else least(a_day::pg_catalog.date - (date_trunc('month', a_month) + interval '1 month')::pg_catalog.date,
                         31) end
$$;

-- The horizon of steps beginning now: the oldest transaction running in this database (or
-- that may be: one of another database is known by its session) or this one, else the next one.
-- What a transaction older than it wrote is seen by every statement from now on.
create or replace function bvx_periodic.month_horizon()
returns xid8
language plpgsql
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  s pg_snapshot := pg_current_snapshot();
  v_h xid8;
begin
  -- The sessions as they are now, not as this transaction first read them.
  perform pg_stat_clear_snapshot();
  -- One that has ended since the snapshot is no horizon: every statement from now on sees it.
  select min(x) into v_h
    from pg_snapshot_xip(s) x
   where pg_xact_status(x) = 'in progress'
     and not exists (select 1 from pg_stat_get_activity(null) a
                      where a.backend_xid = (x::text::numeric % 4294967296)::text::xid
                        and a.datid is distinct from (select d.oid from pg_database d
                                                       where d.datname = current_database()));
  -- This transaction's own writes after now count too.
  return least(coalesce(v_h, pg_snapshot_xmax(s)), pg_current_xact_id_if_assigned());
end
$$;

-- Whether the caller is one of the month's own steps (under bvx_periodic.run_month).
create or replace function bvx_periodic.in_month_steps()
returns boolean
language plpgsql
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  v_ctx text;
begin
  get diagnostics v_ctx = pg_context;
  return v_ctx ~ 'function bvx_periodic\.run_month\(';
end
$$;

-- The groups a statement changed, from its rows' service_group_id (note_month_group_*) or
-- service_id (note_month_service_*): of its new rows (_new), old ones (_old) or both (_both).
-- The tables of every group's plans and kinds note a change of all groups (note_month_all_*).
do $do$
declare
  k record;
  w record;
begin
  for k in select * from (values ('group', 'select distinct x.service_group_id from %s x '
                                           'where x.service_group_id is not null'),
                                 ('service', 'select distinct s.service_group_id from brovix.services s '
                                             'where s.service_id in (select x.service_id from %s x)')) v(key, pick) loop
    -- An update's rows the same before and after (a load writing what is there) change nothing.
    for w in select * from (values ('new', array['n']), ('old', array['o']),
                                   ('both', array['(select y.* from o y where y::text not in (select z::text from n z))',
                                                  '(select y.* from n y where y::text not in (select z::text from o z))']))
                           v(kind, tabs) loop
      execute format($f$
        create or replace function bvx_periodic.%I()
        returns trigger
        language plpgsql
        security definer
        set search_path = brovix, pg_catalog, pg_temp
        as $b$
        begin
          if bvx_periodic.in_month_steps() then
            return null;
          end if;
          insert into brovix.month_group_changes (service_group_id)
          %s
          order by 1;
          return null;
        end
        $b$$f$, 'note_month_' || k.key || '_' || w.kind,
        (select string_agg(format(k.pick, t), ' union ') from unnest(w.tabs) t));
      execute format('revoke execute on function bvx_periodic.%I() from public', 'note_month_' || k.key || '_' || w.kind);
    end loop;
  end loop;
  for w in select * from (values ('new', 'select 1 from n'), ('old', 'select 1 from o'),
                                 ('both', 'select 1 from n y where y::text not in (select z::text from o z)')) v(kind, pick) loop
    execute format($f$
      create or replace function bvx_periodic.%I()
      returns trigger
      language plpgsql
      security definer
      set search_path = brovix, pg_catalog, pg_temp
      as $b$
      begin
        if exists (%s) then
          insert into brovix.month_group_changes (service_group_id, month) values (null, null);
        end if;
        return null;
      end
      $b$$f$, 'note_month_all_' || w.kind, w.pick);
    execute format('revoke execute on function bvx_periodic.%I() from public', 'note_month_all_' || w.kind);
  end loop;
end
$do$;

-- The journal's rows changed by more than the documents that bill them (its columns as they
-- are when the module is loaded).
do $do$
declare
  v_cols text := (select string_agg(format('%I', a.attname), ', ' order by a.attnum)
                    from pg_attribute a
                   where a.attrelid = 'brovix.soper'::regclass and a.attnum > 0 and not a.attisdropped
                     and a.attname not in ('bill_id', 'bill_entry_id', 'update_dt'));
begin
  execute format($f$
    create or replace function bvx_periodic.note_month_soper_both()
    returns trigger
    language plpgsql
    security definer
    set search_path = brovix, pg_catalog, pg_temp
    as $b$
    begin
      if bvx_periodic.in_month_steps() then
        return null;
      end if;
      -- The rows changed before and after, by set difference: the transition tables have no
      -- statistics, and a join of them planned for one row each compares every pair.
      insert into brovix.month_group_changes (service_group_id)
      select distinct s.service_group_id
        from brovix.services s
       where s.service_id in (select d.service_id from (select %1$s from o except select %1$s from n) d
                              union all
                              select d.service_id from (select %1$s from n except select %1$s from o) d)
       order by 1;
      return null;
    end
    $b$$f$, v_cols);
end
$do$;
revoke execute on function bvx_periodic.note_month_soper_both() from public;

-- The group and month of a usage record gone from its service's month, once a transaction.
create or replace function bvx_periodic.note_month_call_gone()
returns trigger
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  insert into brovix.month_group_changes (service_group_id, calls_month)
  select s.service_group_id, date_trunc('month', old.call_dt)
    from brovix.services s
   where s.service_id = old.service_id
     and not exists (select 1 from brovix.month_group_changes c
                      where c.service_group_id = s.service_group_id and c.xact = pg_current_xact_id()
                        and c.month is null and c.calls_month = date_trunc('month', old.call_dt));
  return null;
end
$$;
revoke execute on function bvx_periodic.note_month_call_gone() from public;

-- The groups and months of the usage records a statement inserted or updated (their new rows; a
-- record moved away is noted by note_month_call_gone).
create or replace function bvx_periodic.note_month_calls_new()
returns trigger
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  insert into brovix.month_group_changes (service_group_id, calls_month)
  select s.service_group_id, x.m
    from (select distinct n.service_id, date_trunc('month', n.call_dt) as m from n) x
    join brovix.services s on s.service_id = x.service_id
   group by 1, 2
   order by 1, 2;
  return null;
end
$$;
revoke execute on function bvx_periodic.note_month_calls_new() from public;

-- A change of every group's months (the plans and their kinds, or a table emptied).
create or replace function bvx_periodic.note_month_change_of_all()
returns trigger
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  insert into brovix.month_group_changes (service_group_id, month) values (null, null);
  return null;
end
$$;
revoke execute on function bvx_periodic.note_month_change_of_all() from public;

do $$
declare
  t record;
  ev text;
begin
  -- The tables of groups: (table, key, events noted). The usage records and their statistics
  -- note their deletions only (their writes are found by their rows, see above).
  for t in select * from (values ('services', 'group', '{INSERT,UPDATE,DELETE}'),
                                 ('client_wires', 'group', '{INSERT,UPDATE,DELETE}'),
                                 ('service_group_packages', 'group', '{INSERT,UPDATE,DELETE}'),
                                 ('service_groups', 'group', '{UPDATE,DELETE}'),
                                 ('locked_services', 'service', '{INSERT,UPDATE,DELETE}'),
                                 ('service_bonuses', 'service', '{INSERT,UPDATE,DELETE}'),
                                 ('soper', 'service', '{INSERT,UPDATE,DELETE}'),
                                 ('billing_stat', 'service', '{DELETE}')) x(tab, key, evs) loop
    foreach ev in array t.evs::text[] loop
      execute format('create or replace trigger %I after %s on brovix.%I referencing %s for each statement '
                     'execute function bvx_periodic.%I()',
                     t.tab || '_month_' || lower(ev), ev, t.tab,
                     case ev when 'INSERT' then 'new table as n' when 'DELETE' then 'old table as o'
                             else 'old table as o new table as n' end,
                     case when t.tab = 'soper' and ev = 'UPDATE' then 'note_month_soper_both'
                          else 'note_month_' || t.key || '_' || case ev when 'INSERT' then 'new' when 'DELETE' then 'old'
                                                                   else 'both' end end);
    end loop;
    execute format('create or replace trigger %I after truncate on brovix.%I for each statement '
                   'execute function bvx_periodic.note_month_change_of_all()', t.tab || '_month_truncate', t.tab);
  end loop;
  -- A usage record gone from its service's month, deleted or moved to another service or month
  -- (a move between months is a deletion from the month's partition): one at a time, as few are.
  execute 'create or replace trigger billing_calls_month_delete after delete on brovix.billing_calls '
          'for each row execute function bvx_periodic.note_month_call_gone()';
  execute 'create or replace trigger billing_calls_month_update after update of service_id, call_dt '
          'on brovix.billing_calls for each row when (old.service_id is distinct from new.service_id '
          'or date_trunc(''month'', old.call_dt) <> date_trunc(''month'', new.call_dt)) '
          'execute function bvx_periodic.note_month_call_gone()';
  -- The records written, a statement at a time (bvx_billing.call_keys_checkable lets the storing
  -- of the rated calls go without the insert's: its statistics rows tell of its records).
  execute 'create or replace trigger billing_calls_month_insert after insert on brovix.billing_calls '
          'referencing new table as n for each statement execute function bvx_periodic.note_month_calls_new()';
  execute 'create or replace trigger billing_calls_month_rewrite after update on brovix.billing_calls '
          'referencing new table as n for each statement execute function bvx_periodic.note_month_calls_new()';
  execute 'create or replace trigger billing_calls_month_truncate after truncate on brovix.billing_calls '
          'for each statement execute function bvx_periodic.note_month_change_of_all()';
  -- What every group's months read.
  for t in select x.tab from unnest(array[
             'service_types', 'accounting_types', 'charge_plan_groups', 'charge_plans', 'charge_service_types',
             'bw_tariff_tables', 'prepaid_service_types', 'tariff_plans', 'tariff_tables', 'tariff_packages',
             'tariff_package_details', 'tariff_package_contents', 'abonement_types', 'discount_methods',
             'discount_details', 'discount_plan_groups', 'discount_plans', 'discount_service_types',
             'minpaymt_plan_groups', 'minpaymt_plans', 'minpaymt_service_types', 'soper_subtypes',
             'ads_actions']) x(tab) loop
    foreach ev in array array['INSERT', 'UPDATE', 'DELETE'] loop
      execute format('create or replace trigger %I after %s on brovix.%I referencing %s for each statement '
                     'execute function bvx_periodic.%I()',
                     t.tab || '_month_' || lower(ev), ev, t.tab,
                     case ev when 'INSERT' then 'new table as n' when 'DELETE' then 'old table as o'
                             else 'old table as o new table as n' end,
                     'note_month_all_' || case ev when 'INSERT' then 'new' when 'DELETE' then 'old' else 'both' end);
    end loop;
    execute format('create or replace trigger %I after truncate on brovix.%I for each statement '
                   'execute function bvx_periodic.note_month_change_of_all()', t.tab || '_month_truncate', t.tab);
  end loop;
end
$$;

-- Of the groups a_groups, those whose month a_month may not be up to date: without a good mark.
create or replace function bvx_periodic.month_groups_due(a_month timestamp, a_groups bigint[])
returns bigint[]
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  -- The first day the month's steps read: that of its longest period (a quarter's discount).
  v_from timestamp := least(date_trunc('month', a_month), (select min(pp.f) from bvx_periodic.plan_periods(a_month) pp));
  v_phase int := bvx_periodic.month_phase(a_month, localtimestamp(0));
  v_now numeric := pg_snapshot_xmax(pg_current_snapshot())::text::numeric;
begin
  return array(
    select x.g
      from (select g from unnest(a_groups) g where g is not null
            except
            select k.service_group_id
              from month_group_marks k
              -- The mark's age once a mark, not again for each record compared with it.
              cross join lateral (select (k.horizon::text::numeric % 4294967296) as n,
                                         age((k.horizon::text::numeric % 4294967296)::text::xid) as age
                                  offset 0) h
              -- The free minutes of a bonus take the records in order from its first day: the
              -- first days of the groups' bonuses in one pass over them, not one a service.
              left join (select bs.service_group_id, min(b.begin_dt) as f
                           from services bs join service_bonuses b on b.service_id = bs.service_id
                          where bs.service_group_id = any (a_groups)
                          group by 1) bf on bf.service_group_id = k.service_group_id
             where k.service_group_id = any (a_groups) and k.month = m and k.phase = v_phase
               -- 32-bit ages compare within a billion transactions; an older mark is not trusted.
               and v_now - k.horizon::text::numeric < 1000000000
               and h.n >= 3
               and not exists (select 1 from month_group_changes c
                                where c.service_group_id is null and c.xact >= k.horizon
                                  and (c.month is null or c.month < m))
               and not exists (select 1 from month_group_changes c
                                where c.service_group_id = k.service_group_id and c.xact >= k.horizon
                                  and (c.month is null or c.month < m)
                                  and (c.calls_month is null
                                       or (c.calls_month < m_next
                                           and c.calls_month >= date_trunc('month', least(v_from, bf.f)))))
               and not exists (select 1 from services s join billing_stat b on b.service_id = s.service_id
                                where s.service_group_id = k.service_group_id
                                  and b.call_dt >= date_trunc('month', least(v_from, bf.f))
                                  and b.call_dt < m_next and age(b.xmin) <= h.age)) x
     order by 1);
end
$$;

-- Marks the month of the groups a_groups (null: every group) worked by steps that began at
-- horizon a_horizon.
create or replace function bvx_periodic.mark_month(a_month timestamp, a_groups bigint[], a_horizon xid8)
returns void
language sql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  insert into month_group_marks as k (service_group_id, month, horizon, phase)
  select x.g, date_trunc('month', a_month), a_horizon, bvx_periodic.month_phase(a_month, localtimestamp(0))
    from (select sg.service_group_id g from service_groups sg where a_groups is null
          union
          select distinct x from unnest(a_groups) x where a_groups is not null and x is not null) x
   order by 1
  on conflict (service_group_id, month) do update set horizon = excluded.horizon, phase = excluded.phase;
$$;

-- Keeps the marks of the months the night job works (the month before a_month and on) and the
-- changes that can still take a mark away: none older than every mark and than what runs now.
create or replace function bvx_periodic.prune_month_marks(a_month timestamp)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  delete from month_group_marks where month < date_trunc('month', a_month) - interval '1 month';
  delete from month_group_changes
   where xact < least((select min(k.horizon) from month_group_marks k), bvx_periodic.month_horizon());
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

revoke execute on function bvx_periodic.month_groups_due(timestamp, bigint[]),
  bvx_periodic.mark_month(timestamp, bigint[], xid8), bvx_periodic.in_month_steps(), bvx_periodic.month_horizon(),
  bvx_periodic.prune_month_marks(timestamp),
  bvx_periodic.month_phase(timestamp, timestamp) from public, brovix_staff;
