-- Creates (a_id null) or rewrites an action with its subscriber rows (service type i with client
-- group i of the two arrays; 0 or null: no group). Gives the action's id.
create or replace function bvx_ads.save_action(a_id bigint, a_name varchar, a_type_id bigint, a_begin date, a_end date,
                                               a_bonus_type varchar, a_qty numeric, a_bonus_period varchar,
                                               a_bonus_period_qty bigint, a_currency varchar, a_delay_qty bigint,
                                               a_delay_period varchar, a_service_type_id bigint, a_table_id bigint,
                                               a_subtable_id bigint, a_service_types bigint[], a_client_groups bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
  v_code varchar;
  v_qty numeric := a_qty;
  v_period varchar := a_bonus_period;
  v_period_qty bigint := a_bonus_period_qty;
begin
  perform bvx_rights.check('ads_actions', case when a_id is null then 'C' else 'E' end);
  if nullif(trim(a_name), '') is null then
    perform raise_application_error(-20690, 'Укажите название акции');
  end if;
  if a_begin is null or a_end is null or a_end < a_begin then
    perform raise_application_error(-20691, 'Неверно задан период действия акции');
  end if;
  if coalesce(cardinality(a_service_types), 0) = 0 then
    perform raise_application_error(-20692, 'Необходимо завести подписчиков для акции!');
  end if;
  if cardinality(a_service_types) <> coalesce(cardinality(a_client_groups), 0) then
    perform raise_application_error(-20693, 'Неверно заданы подписчики акции');
  end if;
  select code into v_code from ads_action_types where ads_action_type_id = a_type_id;
  if a_bonus_type is not null and not exists (select 1 from ads_action_types_bonus_types
                                               where action_code = v_code and bonus_type = a_bonus_type) then
    perform raise_application_error(-20694, 'Тип бонуса не допускается типом акции');
  end if;
  -- The bonus types that fix some values keep them whatever the caller sent.
  if a_bonus_type in ('L', 'R') then
    v_qty := 1;
  elsif a_bonus_type = 'H' then
    v_period := 'MM';
    v_period_qty := round(a_qty);
  end if;
  if a_bonus_type = 'C' and a_currency is null then
    perform raise_application_error(-20695, 'Укажите валюту бонуса');
  end if;
  if a_bonus_type = 'R' and a_service_type_id is null then
    perform raise_application_error(-20696, 'Укажите услугу');
  end if;
  if v_id is null then
    insert into ads_actions (name, begin_dt, end_dt, ads_action_type_id, bonus_type, bonus_qty_units, bonus_period,
                             bonus_period_qty, bonus_currency, delay_qty, delay_period, bonus_service_type_id,
                             bonus_table_id, bonus_subtable_id)
    values (trim(a_name), date_trunc('day', a_begin), date_trunc('day', a_end), a_type_id, a_bonus_type, v_qty, v_period, v_period_qty,
            case when a_bonus_type = 'C' then a_currency end,
            case when a_bonus_type = 'R' then null else a_delay_qty end,
            case when a_bonus_type = 'R' then null else a_delay_period end,
            case when a_bonus_type = 'R' then a_service_type_id end,
            case when a_bonus_type = 'R' then a_table_id end, case when a_bonus_type = 'R' then a_subtable_id end)
    returning ads_action_id into v_id;
  else
    update ads_actions
       set name = trim(a_name), begin_dt = date_trunc('day', a_begin), end_dt = date_trunc('day', a_end), ads_action_type_id = a_type_id,
           bonus_type = a_bonus_type, bonus_qty_units = v_qty, bonus_period = v_period, bonus_period_qty = v_period_qty,
           bonus_currency = case when a_bonus_type = 'C' then a_currency end,
           delay_qty = case when a_bonus_type = 'R' then null else a_delay_qty end,
           delay_period = case when a_bonus_type = 'R' then null else a_delay_period end,
           bonus_service_type_id = case when a_bonus_type = 'R' then a_service_type_id end,
           bonus_table_id = case when a_bonus_type = 'R' then a_table_id end,
           bonus_subtable_id = case when a_bonus_type = 'R' then a_subtable_id end
     where ads_action_id = v_id;
    if not found then
      perform raise_application_error(-20697, 'Акция не найдена');
    end if;
    delete from ads_action_subscribers where ads_action_id = v_id;
  end if;
  -- With a service as the bonus every subscriber row is of that service type.
  insert into ads_action_subscribers (ads_action_id, service_type_id, client_group_id)
  select distinct v_id, case when a_bonus_type = 'R' then a_service_type_id else s.st end, nullif(s.cg, 0)
    from unnest(a_service_types, a_client_groups) s(st, cg);
  return v_id;
end
$$;

-- Deletes actions; one that already granted bonuses is refused with its name.
create or replace function bvx_ads.delete_actions(a_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_used text;
  v_count bigint;
begin
  perform bvx_rights.check('ads_actions', 'D');
  select string_agg(a.name, ', ' order by a.name) into v_used
    from ads_actions a
   where a.ads_action_id = any (a_ids) and exists (select 1 from service_bonuses b where b.ads_action_id = a.ads_action_id);
  if v_used is not null then
    perform raise_application_error(-20698, 'По акциям уже начислены бонусы: ' || v_used);
  end if;
  delete from ads_action_params where ads_action_id = any (a_ids);
  delete from ads_actions where ads_action_id = any (a_ids);
  get diagnostics v_count = row_count;
  return v_count;
end
$$;
