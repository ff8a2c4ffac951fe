-- Deletes a tariff plan with its child plans, their rows and statistics. While services use one
-- of them, refused unless a_links_confirmed, and then their references are cleared first; while
-- calls rated by one of them are kept, the rated calls' trigger refuses it.
create or replace procedure delete_tariff_plan(a_tariff_plan_id bigint, a_links_confirmed bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_plans bigint[];
begin
  perform bvx_rights.check('tariff_plans', 'D');
  perform 1 from tariff_plans where tariff_plan_id = a_tariff_plan_id for update;
  if not found then
    return;
  end if;
  v_plans := bvx_plan_links.plan_subtree(a_tariff_plan_id);
  perform 1 from tariff_plans where tariff_plan_id = any (v_plans) for update;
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
