-- What a charge plan does beyond its plain monthly sum. The traffic a plan includes is taken off
-- the price of the month's rated records of the service group; a conditional plan charges the
-- value its method gives the month's statistics of its service types; a bandwidth plan charges its
-- sum and the measured bandwidth above its base by its bands. What cannot be priced is left
-- without a charge and logged, never charged at 0.

-- The charge plan of a service in force on a day, as the monthly charge takes it: the plan the
-- service names, else the latest begun plan of its group for its number of resources; the group
-- from the service or its group's package (bvx_tar_pack.plan_source).
create or replace function bvx_periodic.plan_of(a_service_id bigint, a_day timestamp)
returns bigint
language sql stable
as $$
  select p.charge_plan_id
    from services s
    join service_types st on st.service_type_id = s.service_type_id
    cross join lateral bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id, st.accounting_type,
                                                  s.table_id, s.subtable_id, a_day) src
    join charge_plan_groups g on g.charge_plan_group_id = src.group_id
    join charge_plans p on p.charge_plan_group_id = g.charge_plan_group_id
                       and (coalesce(src.plan_id, 0) = 0 or p.charge_plan_id = src.plan_id)
   where s.service_id = a_service_id
     and p.begin_dt <= a_day and (p.end_dt is null or p.end_dt >= a_day)
     and (g.use_wires = 0
          or bvx_periodic.counted_wires(s.service_group_id, g.wire_type_list, g.wire_subtype_list, a_day)
             between coalesce(p.wires_from, 0) and coalesce(p.wires_till, 9999))
   order by p.begin_dt desc, p.charge_plan_id desc
   limit 1
$$;
