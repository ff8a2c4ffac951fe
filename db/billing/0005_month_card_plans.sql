-- The plan a service is on and its monthly unit price on a day, as the client card shows them.
-- The plan group comes from the service or its group's package, and its name from the group
-- table of the service type's plan kind: a plan group id of one kind may be that of another.
-- The price is the charge plan's sum in force times the service's coefficient and the package's,
-- the same parts the periodic charge takes (bvx_periodic.service_price multiplies them by the
-- quantity too); null for a service whose plans are not charges. Staff read it through this
-- routine: the package lookup is closed to them.
create or replace function bvx_periodic.card_plan(a_service_id bigint, a_day timestamp)
returns table (plan_group_id bigint, plan_name varchar, unit_price numeric)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select src.group_id,
         (case upper(btrim(a.table_name))
            when 'TARIFF_PLANS' then coalesce((select t.name from brovix.tariff_plans t
                                                where t.tariff_plan_id = nullif(src.plan_id, 0)),
                                               (select g.name from brovix.tariff_plan_groups g
                                                 where g.tariff_plan_group_id = src.group_id))
            when 'CHARGE_PLANS' then (select g.name from brovix.charge_plan_groups g
                                       where g.charge_plan_group_id = src.group_id)
            when 'DISCOUNT_PLANS' then (select g.name from brovix.discount_plan_groups g
                                         where g.discount_plan_group_id = src.group_id)
            when 'MINPAYMT_PLANS' then (select g.name from brovix.minpaymt_plan_groups g
                                         where g.minpaymt_plan_group_id = src.group_id)
          end)::varchar,
         case when upper(btrim(a.table_name)) = 'CHARGE_PLANS' then
           (select p.qty_sum * s.price_cft * src.coeff
              from brovix.charge_plans p
             where p.charge_plan_id = bvx_periodic.plan_of(s.service_id, a_day))
         end
    from brovix.services s
    join brovix.service_types st on st.service_type_id = s.service_type_id
    join brovix.accounting_types a on a.accounting_type = st.accounting_type
    cross join lateral (select x.group_id, x.plan_id, x.coeff
                          from bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id, st.accounting_type,
                                                        s.table_id, s.subtable_id, a_day) x
                         limit 1) src
   where s.service_id = a_service_id
$$;

revoke execute on function bvx_periodic.card_plan(bigint, timestamp) from public;

grant execute on function bvx_periodic.card_plan(bigint, timestamp) to brovix_staff;
