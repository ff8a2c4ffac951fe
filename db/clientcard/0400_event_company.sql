-- The company of an event: that of the writing staff member's branch.
create or replace function brovix.event_company_id()
returns bigint
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select ci.company_id
    from personal p join company_info ci on ci.company_info_id = p.company_info_id
   where p.personal_id = bvx_current_personal_id()
$$;
alter table event_log alter column company_id set default brovix.event_company_id();

reset role;
grant insert (module_name, event_level, event_code, description, user_login, personal_id, sid, session_id,
              company_id) on brovix.event_log to brovix_event_log;
set role brovix_owner;
