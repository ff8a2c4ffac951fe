-- The parameter types an action of the type may carry.
create or replace function bvx_ads.action_param_types(a_type_id bigint)
returns table (param_code varchar, name varchar)
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select pt.param_code, coalesce(pt.name, pt.param_code)::varchar
    from custom_param_tables t
    join custom_param_filters f on f.custom_param_table_id = t.custom_param_table_id
    join parameter_types pt on pt.param_code = f.param_code
   where t.data_table = 'ads_actions' and t.param_table = 'ads_action_params'
     and f.ft_value ~ '^[0-9]+$' and f.ft_value::bigint = a_type_id
   order by pt.position nulls last, pt.name
$$;

-- Replaces the action's parameter values by a_params: [{param_code, value, begin_date, end_date}].
-- Each code must be offered for the action's type, each value given, and a period's end not
-- before its start; the values of one code may not overlap.
create or replace function bvx_ads.save_action_params(a_action_id bigint, a_params jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_type bigint;
  r record;
  v_count bigint := 0;
begin
  perform bvx_rights.check('ads_actions', 'E');
  select ads_action_type_id into v_type from ads_actions where ads_action_id = a_action_id;
  if not found then
    perform raise_application_error(-20720, 'Рекламная акция не найдена');
  end if;
  delete from ads_action_params where ads_action_id = a_action_id;
  for r in select nullif(btrim(e ->> 'param_code'), '') as code, e ->> 'value' as value,
                  nullif(e ->> 'begin_date', '')::date as begin_date, nullif(e ->> 'end_date', '')::date as end_date
             from jsonb_array_elements(coalesce(a_params, '[]')) e loop
    if r.code is null or not exists (select 1 from bvx_ads.action_param_types(v_type) t where t.param_code = r.code) then
      perform raise_application_error(-20721, 'Параметр ' || coalesce(r.code, '""') || ' не предусмотрен для этого типа акции');
    end if;
    if nullif(btrim(r.value), '') is null then
      perform raise_application_error(-20722, 'Не указано значение параметра ' || r.code);
    end if;
    if r.begin_date is not null and r.end_date is not null and r.end_date < r.begin_date then
      perform raise_application_error(-20723, 'Окончание действия параметра ' || r.code || ' раньше его начала');
    end if;
    if exists (select 1 from ads_action_params p
                where p.ads_action_id = a_action_id and p.param_code = r.code
                  and coalesce(p.begin_date, '-infinity') <= coalesce(r.end_date, 'infinity')
                  and coalesce(r.begin_date, '-infinity') <= coalesce(p.end_date, 'infinity')) then
      perform raise_application_error(-20724, 'Периоды значений параметра ' || r.code || ' пересекаются');
    end if;
    insert into ads_action_params (ads_action_id, param_code, value, begin_date, end_date)
    values (a_action_id, r.code, r.value, r.begin_date, r.end_date);
    v_count := v_count + 1;
  end loop;
  return v_count;
end
$$;

grant execute on function bvx_ads.action_param_types(bigint), bvx_ads.save_action_params(bigint, jsonb) to brovix_staff;
