-- Re-rating marks from every change that alters a price. Statement triggers on the tariff rows,
-- plans, plan groups and their members, the packages of service groups and their details, the
-- services and the resources see what a statement changed (whoever wrote it: a routine, a
-- program's own statement, an import) and mark, in the changing transaction, the rated calls
-- whose price can change: the calls of the services rated by the changed plan (directly, through
-- a plan that inherits its rows, or through their group's package), only in the zone of a changed
-- row, and only over the time the change touches (a version alone over its whole period, a
-- change of dates only over the days gained or lost). The unknown records of the resources
-- concerned go to the next UNKNOWN run; charge-plan services whose charges may change are noted
-- for the recount the user may start. The check routines of the start dialog list what the
-- transaction marked (auto_rebill.list_found) and, given a begin date, mark the calls of one
-- object from that date themselves.

-- A period as [lo, hi): an end that holds its second (']') or its whole day ('d') becomes the
-- next one; null ends are open; a period that ends before it begins is empty.
create or replace function auto_rebill.span(a_lo timestamp, a_hi timestamp, a_end char default ')')
returns tsrange
language sql
immutable
as $$
  select case when x.hi is not null and a_lo is not null and a_lo >= x.hi then 'empty'::tsrange
              else tsrange(a_lo, x.hi, '[)') end
    from (select case a_end when ']' then a_hi + interval '1 second'
                            when 'd' then date_trunc('day', a_hi) + interval '1 day'
                            else a_hi end as hi) x
$$;

-- What a statement changed in a table (jsonb arrays of the old and the new rows): each version of
-- a row's price attributes (the row without the columns in a_skip and its period) with the time
-- the change touches, the time it covered before or after but not both. A row inserted, deleted
-- or changed beyond its period touches its whole period, a row whose period alone changed only
-- the days it gained or lost (dates_only), a row split in two nothing where its price stays.
-- a_lo and a_hi name the period's columns ('' for none), a_end how its end holds (see
-- auto_rebill.span).
create or replace function auto_rebill.changed_versions(a_old jsonb, a_new jsonb, a_lo text, a_hi text, a_end char,
                                                        a_skip text[])
returns table (version jsonb, touched tsmultirange, dates_only boolean)
language sql
immutable
as $$
  with v as (
    select false as is_new, e - a_skip - a_lo - a_hi as a,
           auto_rebill.span((e ->> a_lo)::timestamp, (e ->> a_hi)::timestamp, a_end) as p
      from jsonb_array_elements(coalesce(a_old, '[]'::jsonb)) e
    union all
    select true, e - a_skip - a_lo - a_hi, auto_rebill.span((e ->> a_lo)::timestamp, (e ->> a_hi)::timestamp, a_end)
      from jsonb_array_elements(coalesce(a_new, '[]'::jsonb)) e
  ), s as (
    select v.a, coalesce(range_agg(v.p) filter (where not v.is_new), '{}'::tsmultirange) as o,
           coalesce(range_agg(v.p) filter (where v.is_new), '{}'::tsmultirange) as n,
           bool_or(not v.is_new) and bool_or(v.is_new) as both_sides
      from v
     group by v.a
  )
  select s.a, (s.o + s.n) - (s.o * s.n), s.both_sides
    from s
   where not isempty((s.o + s.n) - (s.o * s.n))
$$;

-- Changes of plans (plan, zone or null for every zone, lo, hi) as changes of the plan groups
-- that rate by the plan or by a plan whose chain holds it (a plan's rows rate its descendants'
-- records too), over the time each of them is the group's member.
create or replace function auto_rebill.plan_groups(a_plans jsonb)
returns jsonb
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with recursive p as (
    select x.plan_id, x.zone_id, auto_rebill.span(x.lo, x.hi) as r
      from jsonb_to_recordset(a_plans) as x(plan_id bigint, zone_id bigint, lo timestamp, hi timestamp)
     where x.plan_id is not null
  ), d (root, plan_id) as (
    select distinct p.plan_id, p.plan_id from p
    union all
    select d.root, c.tariff_plan_id from d join brovix.tariff_plans c on c.par_tariff_plan_id = d.plan_id
  ) cycle plan_id set looped using trail
  select coalesce(jsonb_agg(distinct jsonb_build_object('group_id', tg.tariff_plan_group_id, 'plan_id', d.plan_id,
                                                        'zone_id', p.zone_id, 'lo', lower(k.r), 'hi', upper(k.r))),
                  '[]'::jsonb)
    from p
    join d on d.root = p.plan_id and not d.looped
    join brovix.tariff_groups tg on tg.tariff_plan_id = d.plan_id
   cross join lateral (select p.r * auto_rebill.span(tg.begin_dt, tg.end_dt) as r) k
   where not isempty(k.r)
$$;

-- The service types rated by tariff plans, and those charged by charge plans.
create or replace function auto_rebill.types_of(a_table varchar)
returns table (service_type_id bigint, accounting_type char(1))
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select st.service_type_id, st.accounting_type
    from brovix.service_types st join brovix.accounting_types a on a.accounting_type = st.accounting_type
   where upper(a.table_name) = a_table
$$;

-- Changes of plan groups (group, plan or null for any, zone or null, lo, hi) as the services they
-- rate: those naming the group (and the plan, or none), and those without a group of their own
-- whose service group's package names it for their type, each over the time it is in force.
create or replace function auto_rebill.group_services(a_groups jsonb)
returns jsonb
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with g as (
    select x.group_id, x.plan_id, x.zone_id, auto_rebill.span(x.lo, x.hi) as r
      from jsonb_to_recordset(a_groups) as x(group_id bigint, plan_id bigint, zone_id bigint, lo timestamp, hi timestamp)
     where x.group_id is not null
  ), hits as (
    select s.service_id, s.service_group_id, g.zone_id, g.r * auto_rebill.span(s.begin_dt, s.end_dt, ']') as r
      from g
      join brovix.services s on s.table_id = g.group_id
      join auto_rebill.types_of('TARIFF_PLANS') t on t.service_type_id = s.service_type_id
     where g.plan_id is null or coalesce(s.subtable_id, 0) = 0 or s.subtable_id = g.plan_id
    union all
    select s.service_id, s.service_group_id, g.zone_id,
           g.r * auto_rebill.span(d.begin_dt, d.end_dt, 'd') * auto_rebill.span(p.begin_dt, p.end_dt, ']')
             * auto_rebill.span(s.begin_dt, s.end_dt, ']')
      from g
      join brovix.tariff_package_details d on d.table_id = g.group_id
      join brovix.service_group_packages p on p.tariff_package_id = d.tariff_package_id
      join brovix.services s on s.service_group_id = p.service_group_id and coalesce(s.table_id, 0) = 0
      join auto_rebill.types_of('TARIFF_PLANS') t on t.service_type_id = s.service_type_id
                                                 and t.accounting_type = d.accounting_type
     where (g.plan_id is null or coalesce(d.subtable_id, 0) = 0 or d.subtable_id = g.plan_id)
       and (coalesce(d.service_type_id, 0) = 0 or d.service_type_id = s.service_type_id)
  )
  select coalesce(jsonb_agg(distinct jsonb_build_object('service_id', h.service_id, 'service_group_id', h.service_group_id,
                                                        'zone_id', h.zone_id, 'lo', lower(h.r), 'hi', upper(h.r))),
                  '[]'::jsonb)
    from hits h
   where not isempty(h.r)
$$;

-- Changes of packages as the services they rate (those without a plan group of their own): an
-- entry with a service group is a package of that group over its period (the package's details
-- as they are now), an entry with a detail (detail true) is that detail over its period (the
-- groups that have the package now), an entry with neither is the whole package.
create or replace function auto_rebill.package_services(a_pkgs jsonb)
returns jsonb
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with e as (
    select x.service_group_id, x.package_id, coalesce(x.detail, false) as detail, x.accounting_type,
           x.service_type_id, auto_rebill.span(x.lo, x.hi) as r
      from jsonb_to_recordset(a_pkgs) as x(service_group_id bigint, package_id bigint, detail boolean,
                                           accounting_type char(1), service_type_id bigint, lo timestamp, hi timestamp)
     where x.package_id is not null
  ), ed as (
    select e.service_group_id, e.package_id, e.accounting_type, e.service_type_id, e.r from e where e.detail
    union all
    select e.service_group_id, e.package_id, d.accounting_type, d.service_type_id,
           e.r * auto_rebill.span(d.begin_dt, d.end_dt, 'd')
      from e join brovix.tariff_package_details d on d.tariff_package_id = e.package_id
     where not e.detail
  ), eg as (
    select ed.service_group_id, ed.accounting_type, ed.service_type_id, ed.r from ed where ed.service_group_id is not null
    union all
    select p.service_group_id, ed.accounting_type, ed.service_type_id, ed.r * auto_rebill.span(p.begin_dt, p.end_dt, ']')
      from ed join brovix.service_group_packages p on p.tariff_package_id = ed.package_id
     where ed.service_group_id is null
  ), hits as (
    select s.service_id, s.service_group_id, eg.r * auto_rebill.span(s.begin_dt, s.end_dt, ']') as r
      from eg
      join brovix.services s on s.service_group_id = eg.service_group_id and coalesce(s.table_id, 0) = 0
      join auto_rebill.types_of('TARIFF_PLANS') t on t.service_type_id = s.service_type_id
                                                 and t.accounting_type = eg.accounting_type
     where coalesce(eg.service_type_id, 0) = 0 or eg.service_type_id = s.service_type_id
  )
  select coalesce(jsonb_agg(distinct jsonb_build_object('service_id', h.service_id, 'service_group_id', h.service_group_id,
                                                        'lo', lower(h.r), 'hi', upper(h.r))),
                  '[]'::jsonb)
    from hits h
   where not isempty(h.r)
$$;

-- The calls and unknown records of a resource name of a source over a period: a number block
-- "first-last" (two digit strings of one length) stands for the numbers inside it.
create or replace function auto_rebill.wire_selector(a_source_id bigint, a_name text, a_r tsrange)
returns jsonb
language sql
immutable
as $$
  select jsonb_build_object('source_id', a_source_id, 'lo', lower(a_r), 'hi', upper(a_r))
         || case when b.lo is not null and length(b.lo) = length(b.hi) and b.lo <= b.hi
                 then jsonb_build_object('wire_lo', b.lo, 'wire_hi', b.hi)
                 else jsonb_build_object('wire', a_name) end
    from (select case when a_name ~ '^\s*\d+\s*-\s*\d+\s*$' then btrim(split_part(a_name, '-', 1)) end as lo,
                 case when a_name ~ '^\s*\d+\s*-\s*\d+\s*$' then btrim(split_part(a_name, '-', 2)) end as hi) b
$$;

-- Marks the calls of service selectors (service, zone or null, lo, hi), and the unknown records
-- of the resources of their service groups over the same time. The number marked now.
create or replace function auto_rebill.mark_services(a_srv jsonb, a_calls boolean default true,
                                                     a_unknowns boolean default true)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  n bigint := 0;
  v_wires jsonb;
begin
  if a_srv is null or jsonb_array_length(a_srv) = 0 then
    return 0;
  end if;
  if a_unknowns then
    select jsonb_agg(auto_rebill.wire_selector(w.source_id, w.name, k.r)) into v_wires
      from (select distinct x.service_group_id, auto_rebill.span(x.lo, x.hi) as r
              from jsonb_to_recordset(a_srv) as x(service_group_id bigint, lo timestamp, hi timestamp)
             where x.service_group_id is not null) s
      join brovix.client_wires w on w.service_group_id = s.service_group_id and w.source_id is not null
     cross join lateral (select s.r * auto_rebill.span(w.begin_dt, w.end_dt) as r) k
     where not isempty(k.r);
    n := n + auto_rebill.mark_unknown_recs(v_wires);
  end if;
  if a_calls then
    n := n + auto_rebill.mark_calls(a_srv);
  end if;
  return n;
end
$$;

-- Notes the periodic charges of services (service, lo, hi) for the recount: the months from the
-- one the period begins in (the service's begin when open) to the one it ends in, no later than
-- the current month.
create or replace procedure auto_rebill.note_periodic(a_srv jsonb)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8;
begin
  if a_srv is null or jsonb_array_length(a_srv) = 0 then
    return;
  end if;
  v := auto_rebill.xact();
  insert into auto_rebill.marks as m (xact, kind, rec_id, rec_dt, rec_end, service_id)
  select v, 'P', q.service_id, q.m_from, q.m_to + interval '1 month' - interval '1 day', q.service_id
    from (select x.service_id, min(date_trunc('month', coalesce(x.lo, s.begin_dt))) as m_from,
                 max(date_trunc('month', least(coalesce(x.hi - interval '1 second', 'infinity'::timestamp),
                                               localtimestamp(0)))) as m_to
            from jsonb_to_recordset(a_srv) as x(service_id bigint, lo timestamp, hi timestamp)
            join brovix.services s on s.service_id = x.service_id
           group by x.service_id) q
   where q.m_from is not null and q.m_from <= q.m_to
  on conflict (xact, kind, rec_id, rec_dt) do update
     set rec_end = greatest(m.rec_end, excluded.rec_end),
         settled = m.settled and excluded.rec_end <= m.rec_end;
end
$$;

-- What one statement's change of a rating table marks. Columns that alter no price are left out
-- of the comparison of the versions; a version not in force (inactive) prices nothing.
create or replace function auto_rebill.rating_changed()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_old jsonb;
  v_new jsonb;
  v_audit constant text[] := array['create_dt', 'owner', 'changed', 'changer'];
  v_sel jsonb;
begin
  if tg_op <> 'INSERT' then
    select jsonb_agg(to_jsonb(o)) into v_old from old_rows o;
  end if;
  if tg_op <> 'DELETE' then
    select jsonb_agg(to_jsonb(n)) into v_new from new_rows n;
  end if;

  if tg_table_name = 'tariff_tables' then
    -- A row prices the calls of its zone; a row that holds no weekday (a holiday group's) only
    -- those of the special days of its group, whose changes mark for themselves.
    select jsonb_agg(jsonb_build_object('plan_id', (c.version ->> 'tariff_plan_id')::bigint,
                                        'zone_id', (c.version ->> 'zone_id')::bigint, 'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'start_dt', 'end_dt', ')',
                                        v_audit || array['tt_period']) c
     cross join lateral (
       select case when isempty(coalesce((c.version ->> 'tt_week_minutes')::int4multirange, '{}'))
                   then c.touched * coalesce((select range_agg(tsrange(d.day_date::timestamp,
                                                                       d.day_date::timestamp + interval '1 day'))
                                                from brovix.special_days d
                                               where d.day_group_id = (c.version ->> 'day_group_id')::bigint),
                                             '{}'::tsmultirange)
                   else c.touched end as m) t
     cross join lateral unnest(t.m) r
     where (c.version ->> 'is_active')::int = 1 and c.version ->> 'zone_id' is not null;
    perform auto_rebill.mark_services(auto_rebill.group_services(auto_rebill.plan_groups(v_sel)));

  elsif tg_table_name = 'tariff_plans' then
    select jsonb_agg(jsonb_build_object('plan_id', (c.version ->> 'tariff_plan_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ')',
                                        v_audit || array['name', 'remark', 'company_id', 'company_info_id',
                                                         'plan_category_id', 'rc_code']) c
     cross join lateral unnest(c.touched) r
     where coalesce((c.version ->> 'is_active')::int, 1) = 1;
    perform auto_rebill.mark_services(auto_rebill.group_services(auto_rebill.plan_groups(v_sel)));

  elsif tg_table_name = 'tariff_plan_groups' then
    select jsonb_agg(jsonb_build_object('group_id', (c.version ->> 'tariff_plan_group_id')::bigint))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, '', '', ')',
                                        v_audit || array['name', 'remark', 'company_id', 'company_info_id',
                                                         'plan_category_id']) c
     where not isempty(c.touched);
    perform auto_rebill.mark_services(auto_rebill.group_services(v_sel));

  elsif tg_table_name = 'tariff_groups' then
    -- A plan's membership of a group: the group's services that take that plan.
    select jsonb_agg(jsonb_build_object('group_id', (c.version ->> 'tariff_plan_group_id')::bigint,
                                        'plan_id', (c.version ->> 'tariff_plan_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ')', array[]::text[]) c
     cross join lateral unnest(c.touched) r;
    perform auto_rebill.mark_services(auto_rebill.group_services(v_sel));

  elsif tg_table_name = 'service_group_packages' then
    select jsonb_agg(jsonb_build_object('service_group_id', (c.version ->> 'service_group_id')::bigint,
                                        'package_id', (c.version ->> 'tariff_package_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ']',
                                        array[]::text[]) c
     cross join lateral unnest(c.touched) r;
    perform auto_rebill.mark_services(auto_rebill.package_services(v_sel));

  elsif tg_table_name = 'tariff_package_details' then
    select jsonb_agg(jsonb_build_object('package_id', (c.version ->> 'tariff_package_id')::bigint, 'detail', true,
                                        'accounting_type', c.version ->> 'accounting_type',
                                        'service_type_id', (c.version ->> 'service_type_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', 'd',
                                        array['_currency']) c
     cross join lateral unnest(c.touched) r;
    perform auto_rebill.mark_services(auto_rebill.package_services(v_sel));

  elsif tg_table_name = 'tariff_package_contents' then
    -- A member of a combined package: its details count as the combined package's, over the
    -- member's period (rating takes the package's own detail first).
    select jsonb_agg(jsonb_build_object('package_id', (c.version ->> 'tariff_package_id')::bigint, 'detail', true,
                                        'accounting_type', d.accounting_type, 'service_type_id', d.service_type_id,
                                        'lo', lower(w.r), 'hi', upper(w.r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', 'd', array['tariff_package_content_id']) c
     cross join lateral unnest(c.touched) r
      join brovix.tariff_package_details d on d.tariff_package_id = (c.version ->> 'inc_tariff_package_id')::bigint
     cross join lateral (select r * auto_rebill.span(d.begin_dt, d.end_dt, 'd') as r) w
     where not isempty(w.r);
    perform auto_rebill.mark_services(auto_rebill.package_services(v_sel));

  elsif tg_table_name = 'services' then
    -- Which service of its group rates a resource's record depends on every service of the
    -- group: the calls of all of them over the time touched, and the group's unknown records.
    with x as (
      select distinct (c.version ->> 'service_group_id')::bigint as service_group_id,
             (c.version ->> 'service_id')::bigint as own_id, lower(r) as lo, upper(r) as hi
        from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ']',
                                          v_audit || array['remark', 'currency', 'service_no', 'qty', 'add_qty',
                                                           'dep_service_id', 'entry_type_id', 'sort_order',
                                                           'use_bill_entry_name', 'bill_entry_name',
                                                           'aux_contract_id', 'price_cft']) c
       cross join lateral unnest(c.touched) r
       where (c.version ->> 'is_active')::int = 1
         and (c.version ->> 'service_type_id')::bigint in (select t.service_type_id
                                                             from auto_rebill.types_of('TARIFF_PLANS') t))
    select jsonb_agg(distinct y.sel) into v_sel
      from (select jsonb_build_object('service_id', s.service_id, 'service_group_id', s.service_group_id,
                                      'lo', x.lo, 'hi', x.hi) as sel
              from x join brovix.services s on s.service_group_id = x.service_group_id
            union all
            select jsonb_build_object('service_id', x.own_id, 'service_group_id', x.service_group_id,
                                      'lo', x.lo, 'hi', x.hi)
              from x) y;
    perform auto_rebill.mark_services(v_sel);
    -- Charge-plan services: dates give the months gained or lost, anything else counts from this
    -- month on.
    select jsonb_agg(jsonb_build_object('service_id', (c.version ->> 'service_id')::bigint,
                                        'lo', case when c.dates_only then lower(r)
                                                   else greatest(lower(r), date_trunc('month', localtimestamp(0))) end,
                                        'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ']',
                                        v_audit || array['remark', 'service_no', 'sort_order', 'entry_type_id',
                                                         'use_bill_entry_name', 'bill_entry_name',
                                                         'aux_contract_id']) c
     cross join lateral unnest(c.touched) r
     where (c.version ->> 'service_type_id')::bigint in (select t.service_type_id
                                                           from auto_rebill.types_of('CHARGE_PLANS') t);
    call auto_rebill.note_periodic(v_sel);

  elsif tg_table_name = 'client_wires' then
    select jsonb_agg(auto_rebill.wire_selector((c.version ->> 'source_id')::bigint, c.version ->> 'name', r))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ')',
                                        array['wire_id', 'account_id', 'wire_type', 'wire_subtype_id', 'no_ext',
                                              'remark', 'hrdw_link', 'prev_wire_id', 'wire_qty', 'state_id',
                                              'state_begin_dt', 'gen_log_id', 'wire_operator_id', 'is_transit',
                                              'is_hidden', 'hidden_until', 'manager_id', 'is_beautiful',
                                              'reserved_client_id', 'acl_template_id', 'company_id',
                                              'company_info_id'] || v_audit) c
     cross join lateral unnest(c.touched) r
     where c.version ->> 'source_id' is not null and c.version ->> 'service_group_id' is not null;
    perform auto_rebill.mark_unknown_recs(v_sel);
    perform auto_rebill.mark_calls(v_sel);

  elsif tg_table_name = 'locked_services' then
    select jsonb_agg(jsonb_build_object('service_id', (c.version ->> 'service_id')::bigint,
                                        'lo', lower(r), 'hi', upper(r)))
      into v_sel
      from auto_rebill.changed_versions(v_old, v_new, 'begin_dt', 'end_dt', ']', v_audit || array['remark']) c
     cross join lateral unnest(c.touched) r;
    call auto_rebill.note_periodic(v_sel);
  end if;
  return null;
end
$$;
revoke execute on function auto_rebill.rating_changed() from public, brovix_staff;

do $$
declare
  t text;
begin
  foreach t in array array['tariff_tables', 'tariff_plans', 'tariff_plan_groups', 'tariff_groups',
                           'service_group_packages', 'tariff_package_details', 'tariff_package_contents', 'services',
                           'client_wires', 'locked_services'] loop
    execute format('drop trigger if exists %1$s_rebill_i on brovix.%1$I', t);
    execute format('drop trigger if exists %1$s_rebill_u on brovix.%1$I', t);
    execute format('drop trigger if exists %1$s_rebill_d on brovix.%1$I', t);
    execute format('create trigger %1$s_rebill_i after insert on brovix.%1$I referencing new table as new_rows '
                   'for each statement execute function auto_rebill.rating_changed()', t);
    execute format('create trigger %1$s_rebill_u after update on brovix.%1$I referencing old table as old_rows '
                   'new table as new_rows for each statement execute function auto_rebill.rating_changed()', t);
    execute format('create trigger %1$s_rebill_d after delete on brovix.%1$I referencing old table as old_rows '
                   'for each statement execute function auto_rebill.rating_changed()', t);
  end loop;
end
$$;

-- The end of a check's period: a date holds its whole day, a time its second; null is open.
create or replace function auto_rebill.check_end(a_end_dt timestamp)
returns timestamp
language sql
immutable
as $$
  select case when a_end_dt = date_trunc('day', a_end_dt) then a_end_dt + interval '1 day'
              else a_end_dt + interval '1 second' end
$$;

-- The checks of one object. Given a begin date, they mark that object's calls (or unknown
-- records, for the checks of unknowns) over [a_beg_dt, a_end_dt] themselves, which is the right
-- to rate them again; without one they only list what the changes of the transaction marked.
-- With a_check_bill_entry 1 the calls of months already billed keep their bills.
create or replace procedure auto_rebill.finish_check(a_objs bigint[], a_check_bill_entry bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if coalesce(a_check_bill_entry, 0) = 1 then
    call auto_rebill.keep_billed();
  end if;
  if 0 = any (a_objs) then
    perform auto_rebill.list_found(0);
  end if;
  if 1 = any (a_objs) then
    perform auto_rebill.list_found(1);
  end if;
  if 2 = any (a_objs) then
    perform auto_rebill.list_found(2);
  end if;
end
$$;
revoke execute on procedure auto_rebill.finish_check(bigint[], bigint) from public, brovix_staff;

create or replace function auto_rebill.mark_checked(a_srv jsonb, a_calls boolean, a_unknowns boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_calls then
    perform bvx_rights.check('billing_calls', 'E');
  end if;
  if a_unknowns then
    perform bvx_rights.check('unknown_calls', 'E');
  end if;
  return auto_rebill.mark_services(a_srv, a_calls, a_unknowns);
end
$$;
revoke execute on function auto_rebill.mark_checked(jsonb, boolean, boolean) from public, brovix_staff;

create or replace procedure auto_rebill.check_tariff_plan(a_id bigint, a_beg_dt timestamp,
                                                          a_end_dt timestamp default localtimestamp(0),
                                                          a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(auto_rebill.group_services(auto_rebill.plan_groups(jsonb_build_array(
              jsonb_build_object('plan_id', a_id, 'lo', a_beg_dt, 'hi', auto_rebill.check_end(a_end_dt))))),
            true, false);
  end if;
  call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry);
end
$$;

create or replace procedure auto_rebill.check_tariff_plan_in_unknowns(a_id bigint, a_beg_dt timestamp,
                                                                      a_end_dt timestamp default localtimestamp(0))
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(auto_rebill.group_services(auto_rebill.plan_groups(jsonb_build_array(
              jsonb_build_object('plan_id', a_id, 'lo', a_beg_dt, 'hi', auto_rebill.check_end(a_end_dt))))),
            false, true);
  end if;
  call auto_rebill.finish_check(array[1]::bigint[], 0);
end
$$;

-- A plan group and a package: any object, calls and unknown records at once.
create or replace procedure auto_rebill.check_tariff_plan_group(a_id bigint, a_beg_dt timestamp,
                                                                a_end_dt timestamp default localtimestamp(0),
                                                                a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(auto_rebill.group_services(jsonb_build_array(
              jsonb_build_object('group_id', a_id, 'lo', a_beg_dt, 'hi', auto_rebill.check_end(a_end_dt)))),
            true, true);
  end if;
  call auto_rebill.finish_check(array[0, 1]::bigint[], a_check_bill_entry);
end
$$;

create or replace procedure auto_rebill.check_tariff_package(a_id bigint, a_beg_dt timestamp,
                                                             a_end_dt timestamp default localtimestamp(0),
                                                             a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(auto_rebill.package_services(jsonb_build_array(
              jsonb_build_object('package_id', a_id, 'lo', a_beg_dt, 'hi', auto_rebill.check_end(a_end_dt)))),
            true, true);
  end if;
  call auto_rebill.finish_check(array[0, 1]::bigint[], a_check_bill_entry);
end
$$;

-- A service: the calls rated to it (after its end, say, they belong to another service or none).
create or replace procedure auto_rebill.check_service(a_id bigint, a_beg_dt timestamp,
                                                      a_end_dt timestamp default localtimestamp(0),
                                                      a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked(jsonb_build_array(jsonb_build_object('service_id', a_id, 'lo', a_beg_dt,
                                                                          'hi', auto_rebill.check_end(a_end_dt))),
                                     true, false);
  end if;
  call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry);
end
$$;

-- A service group: the calls of all its services.
create or replace procedure auto_rebill.check_service_group(a_id bigint, a_beg_dt timestamp,
                                                            a_end_dt timestamp default localtimestamp(0),
                                                            a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform auto_rebill.mark_checked((select jsonb_agg(jsonb_build_object('service_id', s.service_id, 'lo', a_beg_dt,
                                                                          'hi', auto_rebill.check_end(a_end_dt)))
                                        from brovix.services s where s.service_group_id = a_id),
                                     true, false);
  end if;
  call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry);
end
$$;

-- A resource: the calls of its source under its name (or inside its number block).
create or replace procedure auto_rebill.check_wire(a_id bigint, a_beg_dt timestamp,
                                                   a_end_dt timestamp default localtimestamp(0),
                                                   a_check_bill_entry bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_beg_dt is not null then
    perform bvx_rights.check('billing_calls', 'E');
    perform auto_rebill.mark_calls((select jsonb_agg(auto_rebill.wire_selector(w.source_id, w.name,
                                                       auto_rebill.span(a_beg_dt, auto_rebill.check_end(a_end_dt))))
                                      from brovix.client_wires w where w.wire_id = a_id and w.source_id is not null));
  end if;
  call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry);
end
$$;

-- The checks of what the transaction's changes collected.
create or replace procedure auto_rebill.check_services(a_check_bill_entry bigint default 0)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry); end $$;
create or replace procedure auto_rebill.check_service_groups(a_check_bill_entry bigint default 0)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry); end $$;
create or replace procedure auto_rebill.check_wires(a_check_bill_entry bigint default 0)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[0]::bigint[], a_check_bill_entry); end $$;
create or replace procedure auto_rebill.check_services_in_unknowns()
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[1]::bigint[], 0); end $$;
create or replace procedure auto_rebill.check_srv_groups_in_unknowns()
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[1]::bigint[], 0); end $$;
create or replace procedure auto_rebill.check_rperiodic_services()
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call auto_rebill.finish_check(array[2]::bigint[], 0); end $$;
-- Run once per class ('T' telephony, 'I' internet): the unknown records of that class.
create or replace procedure auto_rebill.check_wire_in_unknowns(a_service_class varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform auto_rebill.list_found(1, false, upper(left(a_service_class, 1))::char);
end
$$;

revoke execute on function auto_rebill.span(timestamp, timestamp, char),
  auto_rebill.changed_versions(jsonb, jsonb, text, text, char, text[]), auto_rebill.plan_groups(jsonb),
  auto_rebill.types_of(varchar), auto_rebill.group_services(jsonb), auto_rebill.package_services(jsonb),
  auto_rebill.wire_selector(bigint, text, tsrange), auto_rebill.mark_services(jsonb, boolean, boolean),
  auto_rebill.check_end(timestamp)
  from public, brovix_staff;
revoke execute on procedure auto_rebill.note_periodic(jsonb) from public, brovix_staff;
do $$
declare
  p text;
begin
  foreach p in array array['check_tariff_plan(bigint, timestamp, timestamp, bigint)',
                           'check_tariff_plan_in_unknowns(bigint, timestamp, timestamp)',
                           'check_tariff_plan_group(bigint, timestamp, timestamp, bigint)',
                           'check_tariff_package(bigint, timestamp, timestamp, bigint)',
                           'check_service(bigint, timestamp, timestamp, bigint)',
                           'check_service_group(bigint, timestamp, timestamp, bigint)',
                           'check_wire(bigint, timestamp, timestamp, bigint)',
                           'check_services(bigint)', 'check_service_groups(bigint)', 'check_wires(bigint)',
                           'check_services_in_unknowns()', 'check_srv_groups_in_unknowns()',
                           'check_rperiodic_services()', 'check_wire_in_unknowns(varchar)'] loop
    execute format('revoke execute on procedure auto_rebill.%s from public', p);
    execute format('grant execute on procedure auto_rebill.%s to brovix_staff', p);
  end loop;
end
$$;
