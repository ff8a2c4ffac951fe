create or replace function bvx_registries.sberbank_7(a_from date, a_to date)
returns table (client_name varchar, client_address varchar, account_name varchar, summ numeric)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with j as (select jo.account_id, max(jo.oper_dt) oper_dt from joper jo group by jo.account_id)
  select c.name::varchar, bvx_fmt.address(c.postal_address_str, null, 0, 0, 0)::varchar, a.name::varchar,
         round(-get_account_balance(a.account_id, (a_to + 1)::timestamp), 2)
    from clients c
    left join client_groups cg on cg.client_group_id = c.client_group_id
    join accounts a on a.client_id = c.client_id
    left join j on j.account_id = a.account_id
   where cg.name is distinct from 'test'
     and a.account_cat = 'S'
     and date_trunc('day', coalesce(j.oper_dt, a.create_dt)) >= a_from
   order by 1, 3
$$;

-- The agent's resource numbers are seven digits; a resource named otherwise would give a line
-- the agent cannot read, so the registry names it and stops.
create or replace function bvx_registries.agent_wire_name(a_name varchar)
returns varchar
language plpgsql immutable
as $$
begin
  if a_name !~ '^[0-9]{1,7}$' then
    perform raise_application_error(-20870, format('Номер ресурса "%s" не из 1-7 цифр: реестр не формируется', a_name));
  end if;
  return lpad(a_name, 7, '0');
end
$$;

create or replace function bvx_registries.gorod_7(a_from date, a_to date)
returns table (client_name varchar, client_address varchar, wire_name varchar, summ numeric, subtype varchar,
               beg_dt date, end_dt date)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select c.name::varchar, bvx_fmt.address(c.postal_address_str, null, 0, 0, 0)::varchar, bvx_registries.agent_wire_name(cw.name),
         round(-get_account_balance(a.account_id, (a_to + 1)::timestamp), 2),
         case a.account_type when 'C' then '1' when 'M' then '2' when 'Z' then '3' end::varchar, a_from, a_to
    from clients c
    join client_contracts cc on cc.client_id = c.client_id
    join service_groups sg on sg.contract_id = cc.contract_id
    join client_wires cw on cw.service_group_id = sg.service_group_id
    join accounts a on a.client_id = c.client_id
   where cw.wire_type = 'H'
     and (cw.end_dt is null or cw.end_dt >= a_from)
     and (cw.begin_dt is null or cw.begin_dt < a_to + 1)
     and a.account_cat = 'S'
     and a.account_type in ('C', 'M', 'Z')
   order by c.name, cw.name, a.account_type
$$;

create or replace function bvx_registries.gorod_9(a_from date, a_to date)
returns table (client_name varchar, client_address varchar, wire_name varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select c.name::varchar, bvx_fmt.address(c.postal_address_str, null, 0, 0, 0)::varchar, bvx_registries.agent_wire_name(cw.name)
    from clients c
    join client_contracts cc on cc.client_id = c.client_id
    join service_groups sg on sg.contract_id = cc.contract_id
    join client_wires cw on cw.service_group_id = sg.service_group_id
   where cc.end_dt >= a_from and cc.end_dt < a_to + 1
     and cw.wire_type = 'H'
     and (cw.end_dt is null or cw.end_dt >= a_from)
     and (cw.begin_dt is null or cw.begin_dt < a_to + 1)
   order by c.name, cw.name
$$;

-- When a registry of this kind was exported last (logged as EXPORT_REESTR).
create or replace function bvx_registries.last_period_export(a_module_name varchar)
returns timestamp
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select max(e.event_dt) from event_log e where e.module_name = a_module_name and e.event_code = 'EXPORT_REESTR'
$$;

grant execute on function bvx_registries.sberbank_7(date, date), bvx_registries.gorod_7(date, date),
                          bvx_registries.gorod_9(date, date), bvx_registries.agent_wire_name(varchar),
                          bvx_registries.last_period_export(varchar) to brovix_staff;
