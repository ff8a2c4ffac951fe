revoke insert, update, delete on ads_action_types, bonus_types, ads_action_types_bonus_types, ads_period_units,
  ads_actions, ads_action_subscribers, service_bonuses from brovix_staff;
grant select on ads_action_types, bonus_types, ads_action_types_bonus_types, ads_period_units,
  ads_actions, ads_action_subscribers, service_bonuses to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Рекламные акции', 'ads_actions', 'CBED', 'Тарифы'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'ads_actions');

-- Grants the action's bonus at a_dt to every active service of its subscribers that has none
-- from it yet: the quantity, from a_dt after the delay, for the bonus period. The action must
-- run at that day. Gives the count of bonuses granted.
create or replace function bvx_ads.grant_bonuses(a_id bigint, a_dt timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  a ads_actions;
  v_begin timestamp;
  v_expire timestamp;
  v_count bigint;
begin
  perform bvx_rights.check('ads_actions', 'E');
  select * into a from ads_actions where ads_action_id = a_id;
  if not found then
    perform raise_application_error(-20697, 'Акция не найдена');
  end if;
  if date_trunc('day', a_dt) < a.begin_dt or date_trunc('day', a_dt) > a.end_dt then
    perform raise_application_error(-20699, 'Акция не действует ' || to_char(a_dt, 'DD.MM.YYYY'));
  end if;
  v_begin := a_dt + coalesce(a.delay_qty, 0) * coalesce((select step from ads_period_units where code = a.delay_period),
                                                        interval '0');
  v_expire := case when a.bonus_period is null or coalesce(a.bonus_period_qty, 0) = 0 then null
                   else v_begin + a.bonus_period_qty * (select step from ads_period_units where code = a.bonus_period) end;
  insert into service_bonuses (service_id, ads_action_id, qty_units, rest_units, begin_dt, expire_dt)
  select distinct s.service_id, a.ads_action_id, coalesce(a.bonus_qty_units, 0), coalesce(a.bonus_qty_units, 0),
         v_begin, v_expire
    from ads_action_subscribers sub
    join services s on s.service_type_id = sub.service_type_id and s.is_active = 1
                   and s.begin_dt <= a_dt and (s.end_dt is null or s.end_dt > a_dt)
    join service_groups sg on sg.service_group_id = s.service_group_id
    join client_contracts cc on cc.contract_id = sg.contract_id
   where sub.ads_action_id = a.ads_action_id
     and (sub.client_group_id is null
          or exists (select 1 from clients c where c.client_id = cc.client_id and c.client_group_id = sub.client_group_id)
          or exists (select 1 from clients_groups_belongs b
                      where b.client_id = cc.client_id and b.client_group_id = sub.client_group_id))
  on conflict (service_id, ads_action_id) do nothing;
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

revoke execute on all functions in schema bvx_ads from public;
grant execute on all functions in schema bvx_ads to brovix_staff;
