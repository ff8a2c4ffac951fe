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

-- The end of a check's period: a date holds its whole day, a time its second; null is open.
create or replace function auto_rebill.check_end(a_end_dt timestamp)
returns timestamp
language sql
immutable
as $$
  select case when a_end_dt = date_trunc('day', a_end_dt) then a_end_dt + interval '1 day'
              else a_end_dt + interval '1 second' end
$$;
