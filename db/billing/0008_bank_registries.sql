create schema if not exists bvx_registries;
grant usage on schema bvx_registries to brovix_staff;

-- When a registry was exported last: found by its module and the code it is logged with.
create or replace function bvx_registries.last_export(a_module_name varchar)
returns timestamp
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select max(e.event_dt) from event_log e where e.module_name = a_module_name and e.event_code = 'BILL_INFO'
$$;
