reset role;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_accounts') then
    create role brovix_accounts nologin createrole;
  end if;
  -- The session routines read the server's view of the calling session (pg_stat_activity),
  -- which shows another role's backend only to a reader of all statistics.
  if not pg_has_role('brovix_owner', 'pg_read_all_stats', 'MEMBER') then
    grant pg_read_all_stats to brovix_owner;
  end if;
end
$$;
set role brovix_owner;

grant usage on schema brovix to brovix_accounts;

create table if not exists personal_passwords (
  personal_id bigint primary key references personal on delete cascade,
  changed_dt  timestamp(0) not null default localtimestamp(0),
  expire_dt   timestamp(0),
  changed_by  integer references personal on delete set null
);
revoke insert, update, delete on personal_passwords from brovix_staff;
grant select, insert, update on personal_passwords to brovix_accounts;
grant select on personal, app_sec, app_sec_objects, personal_groups_belongs, global_params,
                global_param_defaults, parameter_types to brovix_accounts;

-- The login names that no account action may touch.
create or replace function bvx_is_system_login(a_login varchar)
returns boolean
language sql immutable
as $$
  select upper(a_login) in ('ADMIN', 'SU') or upper(a_login) like '%BROVIX%'
         or upper(a_login) like '%BXCORP%'
$$;

-- The password policy that needs the clear text: the programs ask it while the user types a
-- new password (it stores nothing). Its answer is the one line the programs show as it stands,
-- null for a password it takes; asking raises nothing, so that no keystroke is an error event.
-- It runs with the owner's rights for the policy's own parameter, whose default a staff login
-- does not read.
create or replace function i001_password_problem(a_login varchar, a_password varchar)
returns varchar
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_min integer := greatest(brovix.bvx_to_int(brovix.get_global_param('password_min_length'), 8), 1);
begin
  if a_password is null or a_password = '' then
    return 'Пустой пароль';
  end if;
  if length(a_password) < v_min then
    return 'Пароль должен содержать не менее ' || v_min || ' символов';
  end if;
  if coalesce(a_login, '') <> '' and position(upper(a_login) in upper(a_password)) > 0 then
    return 'Пароль не должен содержать имя учётной записи';
  end if;
  if a_password !~ '[A-Za-z]' or a_password !~ '[0-9]' then
    return 'Пароль должен содержать латинские буквы и цифры';
  end if;
  return null;
end
$$;

revoke execute on function i001_password_problem(varchar, varchar) from public;
grant execute on function i001_password_problem(varchar, varchar) to brovix_staff;

-- The same policy as a refusal, for a caller that sets the password.
create or replace procedure i001_chk_password(a_login varchar, a_password varchar)
language plpgsql
as $$
declare
  v_problem varchar := brovix.i001_password_problem(a_login, a_password);
begin
  if v_problem is not null then
    perform brovix.raise_application_error(-20101, v_problem);
  end if;
end
$$;

create schema if not exists bvx_user;
grant usage on schema bvx_user to brovix_staff;

-- The right to set another staff member's password; one's own needs none.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Смена пароля сотрудника', 'personal:change_password', 'E', 'Сотрудники'
 where not exists (select 1 from app_sec_objects
                    where application_id is null and obj_code = 'personal:change_password');

-- Sets the password of a staff member's login role from a SCRAM-SHA-256 verifier. A staff
-- member may change his own password; another one's only with the edit right on the security
-- object "personal:change_password". Roles that carry more than a staff member's privileges
-- are never touched, and an administrator's only by another administrator, so the right
-- cannot be turned into a way to take them over.
create or replace procedure bvx_user.change_password(a_personal_id bigint, a_password varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_caller bigint;
  v_login  varchar;
  v_role   name;
  v_count  integer;
  v_ok     boolean;
  v_life   integer;
  v_grace  integer;
  v_expire timestamp(0);
  v_until  text;
  m        text[];
begin
  select p.personal_id into v_caller
    from personal p
   where p.user_login = upper(session_user::text) and p.user_active = 1;
  if v_caller is null or not pg_has_role(session_user, 'brovix_staff', 'MEMBER') then
    perform raise_application_error(-20110,
      'Пользователь "' || session_user || '" не является активным сотрудником');
  end if;

  select p.user_login into v_login from personal p where p.personal_id = a_personal_id;
  if not found then
    perform raise_application_error(-20111, 'Сотрудник с кодом ' || coalesce(a_personal_id::text, 'null')
                                            || ' не найден');
  end if;
  if v_login is null then
    perform raise_application_error(-20112, 'У сотрудника нет учётной записи');
  end if;
  select count(*), min(r.rolname) into v_count, v_role
    from pg_roles r
   where upper(r.rolname) = v_login;
  if bvx_is_system_login(v_login) or v_count <> 1
     or exists (select 1 from pg_roles r
                 where r.rolname = v_role
                   and (not r.rolcanlogin or r.rolsuper or r.rolcreaterole or r.rolcreatedb
                        or r.rolreplication or r.rolbypassrls
                        or not pg_has_role(r.oid, 'brovix_staff', 'MEMBER')
                        or pg_has_role(r.oid, 'brovix_owner', 'MEMBER')
                        or pg_has_role(r.oid, 'brovix_accounts', 'MEMBER')
                        or r.rolname in ('brovix_staff', 'brovix_owner', 'brovix_accounts')
                        -- an administrator's login only by another administrator
                        or (pg_has_role(r.oid, 'brovix_admin', 'MEMBER')
                            and not pg_has_role(session_user, 'brovix_admin', 'MEMBER')))) then
    perform raise_application_error(-20113, 'Вы не можете изменить пароль для данной учётной записи');
  end if;

  if a_personal_id <> v_caller then
    perform bvx_rights.check('personal:change_password', 'E');
  end if;

  m := regexp_match(a_password,
         '^SCRAM-SHA-256\$([0-9]{1,9}):([A-Za-z0-9+/]+={0,2})\$([A-Za-z0-9+/]+={0,2}):([A-Za-z0-9+/]+={0,2})$');
  begin
    v_ok := m is not null and m[1]::integer >= 4096
            and length(decode(m[2], 'base64')) >= 16
            and length(decode(m[3], 'base64')) = 32
            and length(decode(m[4], 'base64')) = 32;
  exception when others then
    v_ok := false;
  end;
  if not v_ok then
    perform raise_application_error(-20115,
      'Новый пароль должен передаваться на сервер в виде хэша SCRAM-SHA-256');
  end if;

  v_life := bvx_to_int(get_global_param('password_life_days'), 90);
  v_grace := greatest(bvx_to_int(get_global_param('password_grace_days'), 7), 0);
  if v_life > 0 then
    v_expire := localtimestamp(0) + v_life * interval '1 day';
    v_until := (v_expire + v_grace * interval '1 day')::text;
  else
    v_until := 'infinity';
  end if;
  execute format('alter role %I password %L valid until %L', v_role, a_password, v_until);
  insert into personal_passwords as pp (personal_id, changed_dt, expire_dt, changed_by)
  values (a_personal_id, localtimestamp(0), v_expire, v_caller)
  on conflict (personal_id) do update
    set changed_dt = excluded.changed_dt, expire_dt = excluded.expire_dt,
        changed_by = excluded.changed_by;
end
$$;
reset role;
alter procedure bvx_user.change_password(bigint, varchar) owner to brovix_accounts;
