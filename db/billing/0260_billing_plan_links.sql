-- Deletes a tariff plan with its child plans, their rows and statistics. Refused while calls
-- rated by one of them are kept; while services use one of them, refused unless
-- a_links_confirmed, and then their references are cleared first.
create or replace procedure delete_tariff_plan(a_tariff_plan_id bigint, a_links_confirmed bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_plans bigint[];
  v_name varchar;
begin
  perform bvx_rights.check('tariff_plans', 'D');
  select name into v_name from tariff_plans where tariff_plan_id = a_tariff_plan_id for update;
  if not found then
    return;
  end if;
  v_plans := bvx_plan_links.plan_subtree(a_tariff_plan_id);
  perform 1 from tariff_plans where tariff_plan_id = any (v_plans) for update;
  if exists (select 1 from billing_calls where tariff_plan_id = any (v_plans)) then
    perform raise_application_error(-20735, format('Тарифный план "%s" использован при тарификации, удаление невозможно.',
                                                   v_name));
  end if;
  perform bvx_plan_links.confirm_services('TARIFF_PLANS', 0, a_tariff_plan_id, 1, a_links_confirmed,
                                          'Этот тарифный план');
  perform bvx_plan_links.clear_tariff_links(null, v_plans);
  delete from tgroup_stats where tariff_plan_id = any (v_plans);
  delete from tariff_tables where tariff_plan_id = any (v_plans);
  delete from tariff_plans where tariff_plan_id = any (v_plans);
end
$$;

revoke all on procedure delete_tariff_plan(bigint, bigint) from public;
grant execute on procedure delete_tariff_plan(bigint, bigint) to brovix_staff;
