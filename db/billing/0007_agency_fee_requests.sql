create schema if not exists bvx_agent_fees authorization brovix_owner;
grant usage on schema bvx_agent_fees to brovix_staff;

-- The tariff plan the tariff group gives a call at its time, with the service that has it: a
-- service of a tariff-plan accounting type in force names its plan group (and maybe its plan),
-- or takes them from the detail of the group's package in force for its type; the group's
-- plan is then the membership in force, the latest one first.
create or replace function bvx_agent_fees.call_plan(a_sg_id bigint, a_dt timestamp)
returns table (service_id bigint, tariff_plan_id bigint, srv_curr varchar, plan_curr varchar)
language sql stable
as $$
  select s.service_id, coalesce(nullif(x.plan_id, 0), m.tariff_plan_id), s.currency, tp.currency
    from brovix.services s
    join brovix.service_types st on st.service_type_id = s.service_type_id
    join brovix.accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'TARIFF_PLANS'
    cross join lateral (
      select coalesce(nullif(s.table_id, 0), d.table_id) as group_id,
             case when coalesce(s.table_id, 0) <> 0 then s.subtable_id else d.subtable_id end as plan_id
        from (select 1) one
        left join lateral (
          select d.table_id, d.subtable_id
            from brovix.service_group_packages p
            join brovix.tariff_package_details d on d.tariff_package_id = p.tariff_package_id
           where p.service_group_id = a_sg_id
             and p.begin_dt <= a_dt and (p.end_dt is null or p.end_dt >= a_dt)
             and d.accounting_type = st.accounting_type
             and (coalesce(d.service_type_id, 0) = 0 or d.service_type_id = s.service_type_id)
             and (d.begin_dt is null or d.begin_dt <= a_dt) and (d.end_dt is null or d.end_dt >= date_trunc('day', a_dt))
           order by coalesce(d.service_type_id, 0) desc, d.begin_dt desc nulls last
           limit 1) d on coalesce(s.table_id, 0) = 0) x
    left join lateral (
      select g.tariff_plan_id
        from brovix.tariff_groups g
       where g.tariff_plan_group_id = x.group_id
         and g.begin_dt <= a_dt and (g.end_dt is null or g.end_dt > a_dt)
       order by g.begin_dt desc, g.tariff_plan_id
       limit 1) m on true
    join brovix.tariff_plans tp on tp.tariff_plan_id = coalesce(nullif(x.plan_id, 0), m.tariff_plan_id)
   where s.service_group_id = a_sg_id
     and coalesce(s.is_active, 1) = 1
     and (s.begin_dt is null or s.begin_dt <= a_dt) and (s.end_dt is null or s.end_dt >= a_dt)
   order by s.service_id
   limit 1
$$;

-- The points of time at which the plan that call_plan gives may change for a group: the bounds of
-- the group's services, of its packages, of their details (whose end holds its whole day) and of
-- the memberships of the plan groups these name. Between two neighbouring points, and at each
-- point itself, the plan is one and the same, so the count asks for it once per such stretch
-- that holds calls rather than once per call.
create or replace function bvx_agent_fees.plan_breaks(a_sg_id bigint)
returns timestamp[]
language sql stable
as $$
  with srv as (
    select s.begin_dt, s.end_dt, s.table_id from brovix.services s where s.service_group_id = a_sg_id),
  pkg as (
    select p.begin_dt, p.end_dt, p.tariff_package_id
      from brovix.service_group_packages p where p.service_group_id = a_sg_id),
  det as (
    select d.begin_dt, d.end_dt, d.table_id
      from brovix.tariff_package_details d where d.tariff_package_id in (select pkg.tariff_package_id from pkg)),
  pts as (
    select begin_dt as t from srv union all select end_dt from srv
    union all select begin_dt from pkg union all select end_dt from pkg
    union all select begin_dt from det union all select date_trunc('day', end_dt) + interval '1 day' from det
    union all
    select x.t
      from brovix.tariff_groups g
     cross join lateral (values (g.begin_dt), (g.end_dt)) x(t)
     where g.tariff_plan_group_id in (select srv.table_id from srv union select det.table_id from det))
  select coalesce(array_agg(distinct t order by t) filter (where t is not null), '{}') from pts
$$;
