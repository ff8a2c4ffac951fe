reset role;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_admin') then
    create role brovix_admin nologin;
  end if;
end
$$;
set role brovix_owner;

revoke insert, update, delete
  on personal, personal_groups, personal_groups_belongs, applications, user_app_belong_to,
     personal_group_apps, app_sec_verbs, app_sec_objects, app_sec, app_sec_cols, view_cols_access
  from brovix_staff;
grant select, insert, update, delete
  on personal, personal_groups, personal_groups_belongs, applications, user_app_belong_to,
     personal_group_apps, app_sec_verbs, app_sec_objects, app_sec, app_sec_cols, view_cols_access
  to brovix_admin;
grant usage, select on personal_seq, personal_groups_seq, applications_seq, app_sec_objects_seq
  to brovix_admin;
grant usage on schema brovix to brovix_admin;

-- Values of the security parameters (category SECURITY) are the administrators' too; those
-- marked owner_only in global_param_defaults are nobody's but the owner's.
create or replace function bvx_check_param_write()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_code varchar;
begin
  for v_code in select distinct c from unnest(array[
      case when tg_op <> 'INSERT' then old.param_code end,
      case when tg_op <> 'DELETE' then new.param_code end]) as c where c is not null loop
    -- A parameter the server itself depends on (the folder it reads files from): the owner's.
    if exists (select 1 from global_param_defaults d where upper(d.param_code) = upper(v_code) and d.owner_only = 1)
       and not pg_has_role(session_user, 'brovix_owner', 'MEMBER')
       and not (select r.rolsuper from pg_roles r where r.rolname = session_user) then
      perform raise_application_error(-20131,
        'Параметр "' || v_code || '" задаётся при установке сервера и не меняется из программ');
    end if;
    if exists (select 1 from parameter_types t
                 join parameter_categories pc on pc.param_category_id = t.param_category_id
                where t.param_code = v_code and pc.code = 'SECURITY')
       and not pg_has_role(session_user, 'brovix_admin', 'MEMBER') then
      perform raise_application_error(-20130,
        'Недостаточно прав для изменения параметра "' || v_code || '"');
    end if;
  end loop;
  return case when tg_op = 'DELETE' then old else new end;
end
$$;
create or replace trigger global_params_security before insert or update or delete on global_params
  for each row execute function bvx_check_param_write();
