-- The charge services of a month (of the service groups a_groups, null: all) with their plan group's settings (the group from the service or
-- its group's package, bvx_tar_pack.plan_source): active, in force in the month (or in a longer
-- period that touches it), of plans charged by their sum; for the job's run (a_by_job) only the
-- groups charged by job, for the months their period calculation type names (a_rel: the month
-- against the job's, -1, 0 or 1).
create or replace function bvx_periodic.charge_services_of(a_month timestamp, a_groups bigint[], a_service_id bigint,
                                                           a_by_job boolean, a_rel bigint)
returns table (service_id bigint, service_group_id bigint, b timestamp, e timestamp, k numeric, plan_id bigint,
               charge_plan_group_id bigint, period varchar, calc_day bigint, use_wires smallint,
               wire_type_list varchar, wire_subtype_list varchar, daily boolean)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
-- Planned for its arguments each call: the plan cached for any service after five calls of a
-- session reads the packages of every service one by one (38 s instead of 0.1 s for 20,000).
set plan_cache_mode = force_custom_plan
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
begin
  -- Services naming their plan group join it at once; only the others look for their package's.
  return query
    with base as materialized (
      select s.service_id, s.service_group_id, s.service_type_id, st.accounting_type, s.table_id, s.subtable_id,
             s.begin_dt, s.end_dt, coalesce(s.qty, 1) * s.price_cft as k
        from services s
        join service_types st on st.service_type_id = s.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
       where s.is_active = 1 and s.begin_dt < m_end + interval '1 day'
         and (a_groups is null or s.service_group_id = any (a_groups))
         and (a_service_id is null or s.service_id = a_service_id)),
    -- Each with its service's columns: no second join of the services by their ids.
    src as (
      select x.*, x.table_id as group_id, x.subtable_id as plan_id, 1::numeric as coeff
        from base x where coalesce(x.table_id, 0) <> 0
      union all
      select x.*, p.group_id, p.plan_id, p.coeff
        from base x
        cross join lateral bvx_tar_pack.plan_source(x.service_group_id, x.service_type_id, x.accounting_type, null, null,
                                                    greatest(m, date_trunc('day', x.begin_dt))) p
       where coalesce(x.table_id, 0) = 0)
    select x.service_id, x.service_group_id, date_trunc('day', x.begin_dt)::timestamp, date_trunc('day', x.end_dt)::timestamp,
           x.k * x.coeff, x.plan_id, g.charge_plan_group_id, g.period, g.calc_day, g.use_wires, g.wire_type_list,
           g.wire_subtype_list, (g.period = 'DD' or g.calc_day in (-1, -2))
      from src x
      join charge_plan_groups g on g.charge_plan_group_id = x.group_id
     where (g.period in ('Q', 'YYYY', 'W', 'ANY') or x.end_dt is null or x.end_dt >= m)
       and g.stat_type is null and g.accounting_type is distinct from 'S'
       and (not a_by_job
            or (g.is_auto = 1
                and case coalesce(g.auto_date_calc_type, 0) when -1 then a_rel = -1 when -3 then a_rel in (-1, 0)
                                                            when 1 then a_rel in (0, 1) when 2 then a_rel = 1
                                                            else a_rel = 0 end));
end
$$;

create or replace function bvx_periodic.charge_services(a_month timestamp, a_service_group_id bigint, a_service_id bigint,
                                                        a_by_job boolean, a_rel bigint)
returns table (service_id bigint, service_group_id bigint, b timestamp, e timestamp, k numeric, plan_id bigint,
               charge_plan_group_id bigint, period varchar, calc_day bigint, use_wires smallint,
               wire_type_list varchar, wire_subtype_list varchar, daily boolean)
language sql stable
as $$
  select * from bvx_periodic.charge_services_of(a_month, case when a_service_group_id is not null
                                                              then array[a_service_group_id] end,
                                                a_service_id, a_by_job, a_rel)
$$;
