-- No tariff plan that priced kept calls is deleted: the calls would lose what rated them. A plan
-- deleted with its child plans goes only when none of them did; the message names the top one,
-- the plan the delete was asked for.
create or replace function bvx_tariff_plans_rated_d()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name varchar;
begin
  if exists (select 1 from brovix.billing_calls c
              where c.tariff_plan_id = any (array(select o.tariff_plan_id from old_rows o))) then
    select o.name into v_name from old_rows o
     where o.par_tariff_plan_id is null
        or o.par_tariff_plan_id not in (select r.tariff_plan_id from old_rows r)
     order by o.tariff_plan_id
     limit 1;
    perform raise_application_error(-20735, format('Тарифный план "%s" использован при тарификации, удаление невозможно.',
                                                   v_name));
  end if;
  return null;
end
$$;
create or replace trigger tariff_plans_rated_d after delete on tariff_plans
  referencing old table as old_rows for each statement execute function bvx_tariff_plans_rated_d();
