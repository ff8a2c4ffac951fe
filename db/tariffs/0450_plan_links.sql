-- Deletes a tariff plan group with its memberships and statistics, as the plan delete does.
create or replace procedure bvx_plan_links.delete_tariff_plan_group(a_tariff_plan_group_id bigint,
                                                                    a_links_confirmed bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('tariff_plan_groups', 'D');
  perform 1 from tariff_plan_groups where tariff_plan_group_id = a_tariff_plan_group_id for update;
  if not found then
    return;
  end if;
  perform bvx_plan_links.confirm_services('TARIFF_PLANS', a_tariff_plan_group_id, 0, 0, a_links_confirmed,
                                          'Эта группа тарифных планов');
  perform bvx_plan_links.clear_tariff_links(a_tariff_plan_group_id, null);
  delete from tgroup_stats where tariff_plan_group_id = a_tariff_plan_group_id;
  delete from tariff_plan_groups where tariff_plan_group_id = a_tariff_plan_group_id;
end
$$;
