-- The web interface's password of a staff member: a SCRAM-SHA-256 verifier made on the client,
-- salted, so that neither the clear text nor an unsalted digest is ever stored. No staff role
-- reads it.
create table if not exists personal_web_passwords (
  personal_id bigint primary key references personal on delete cascade,
  verifier    varchar(256) not null,
  changed_dt  timestamp(0) not null default localtimestamp(0)
);
revoke all on personal_web_passwords from brovix_staff;
grant select, insert, update, delete on personal_web_passwords to brovix_accounts;
grant update (user_login) on personal to brovix_accounts;
grant delete on personal_passwords to brovix_accounts;

-- The accounts as the programs read them (Oracle's dba_users): one row per login role.
create or replace view dba_users as
select upper(r.rolname::text)::varchar(63) as username,
       (case when not r.rolcanlogin then 'LOCKED'
             when r.rolvaliduntil is not null and r.rolvaliduntil < now() then 'EXPIRED'
             else 'OPEN' end)::varchar(32) as account_status,
       null::timestamp(0) as lock_date,
       r.rolvaliduntil::timestamp(0) as expiry_date,
       'DEFAULT'::varchar(32) as profile
  from pg_roles r
 where pg_has_role(r.oid, 'brovix_staff', 'MEMBER') and r.rolname <> 'brovix_staff';

-- The access of every staff member: a login role (applications), a web password (web).
create or replace view bvx_staff_accounts as
select p.personal_id, p.user_login, u.account_status, u.lock_date, u.expiry_date, u.profile,
       (u.username is not null) as has_role,
       exists (select 1 from brovix.personal_web_passwords w where w.personal_id = p.personal_id) as has_web
  from brovix.personal p
  left join brovix.dba_users u on u.username = p.user_login;

create schema if not exists bvx_admin;
grant usage on schema bvx_admin to brovix_staff;

-- Login names: the characters the programs allow ("!", "#" to "?", "A" to "Z", "_" to "z"),
-- upper case; the role is the lower-case form.
create or replace function bvx_user.is_valid_login(a_login varchar)
returns boolean
language sql immutable
as $$
  select a_login is not null and length(a_login) between 1 and 30
         and a_login ~ '^[!#-?A-Z_-z]+$' and a_login = upper(a_login)
$$;

create or replace function bvx_user.is_scram_verifier(a_verifier varchar)
returns boolean
language plpgsql immutable
as $$
declare
  m text[];
begin
  m := regexp_match(a_verifier,
         '^SCRAM-SHA-256\$([0-9]{1,9}):([A-Za-z0-9+/]+={0,2})\$([A-Za-z0-9+/]+={0,2}):([A-Za-z0-9+/]+={0,2})$');
  return m is not null and m[1]::integer >= 4096
         and length(decode(m[2], 'base64')) >= 16
         and length(decode(m[3], 'base64')) = 32
         and length(decode(m[4], 'base64')) = 32;
exception when others then
  return false;
end
$$;

-- The login role of a staff member when it is one that the account routines may touch: a plain
-- staff login (LOGIN or locked, no other attribute), not a system login, not the owner's or the
-- accounts' role, and an administrator's only for another administrator. Null otherwise.
create or replace function bvx_user.touchable_role(a_login varchar)
returns name
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_role name;
  v_count integer;
begin
  select count(*), min(r.rolname) into v_count, v_role from pg_roles r where upper(r.rolname) = a_login;
  if v_count <> 1 or bvx_is_system_login(a_login) then
    return null;
  end if;
  if exists (select 1 from pg_roles r
              where r.rolname = v_role
                and (r.rolsuper or r.rolcreaterole or r.rolcreatedb or r.rolreplication or r.rolbypassrls
                     or not pg_has_role(r.oid, 'brovix_staff', 'MEMBER')
                     or pg_has_role(r.oid, 'brovix_owner', 'MEMBER')
                     or pg_has_role(r.oid, 'brovix_accounts', 'MEMBER')
                     or r.rolname in ('brovix_staff', 'brovix_owner', 'brovix_accounts', 'brovix_admin')
                     or (pg_has_role(r.oid, 'brovix_admin', 'MEMBER')
                         and not pg_has_role(session_user, 'brovix_admin', 'MEMBER')))) then
    return null;
  end if;
  return v_role;
end
$$;

-- Creates the login of a staff member from a SCRAM-SHA-256 verifier: a login role in brovix_staff
-- (a_webonly 0) and the web password, or the web password alone (a_webonly 1).
create or replace procedure bvx_user.create_user(a_personal_id bigint, a_login varchar, a_password varchar,
                                      a_webonly bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_login varchar := upper(a_login);
  v_old varchar;
begin
  perform bvx_rights.check('personal', 'E');
  select p.user_login into v_old from personal p where p.personal_id = a_personal_id for update;
  if not found then
    perform raise_application_error(-20111, 'Сотрудник с кодом ' || coalesce(a_personal_id::text, 'null')
                                            || ' не найден');
  end if;
  if v_old is not null then
    perform raise_application_error(-20140, 'У сотрудника уже есть учётная запись ' || v_old);
  end if;
  if not bvx_user.is_valid_login(v_login) then
    perform raise_application_error(-20141, 'Недопустимое имя учётной записи');
  end if;
  if bvx_is_system_login(v_login) then
    perform raise_application_error(-20142, 'Имя учётной записи "' || v_login || '" зарезервировано');
  end if;
  if exists (select 1 from pg_roles r where upper(r.rolname) = v_login)
     or exists (select 1 from personal p where p.user_login = v_login) then
    perform raise_application_error(-20143, 'Учётная запись "' || v_login || '" уже существует');
  end if;
  if not bvx_user.is_scram_verifier(a_password) then
    perform raise_application_error(-20115,
      'Новый пароль должен передаваться на сервер в виде хэша SCRAM-SHA-256');
  end if;

  if coalesce(a_webonly, 0) = 0 then
    execute format('create role %I login password %L in role brovix_staff', lower(v_login), a_password);
    insert into personal_passwords (personal_id, changed_dt, changed_by)
    values (a_personal_id, localtimestamp(0), bvx_current_personal_id())
    on conflict (personal_id) do update set changed_dt = excluded.changed_dt, expire_dt = null,
                                            changed_by = excluded.changed_by;
  end if;
  insert into personal_web_passwords (personal_id, verifier) values (a_personal_id, a_password);
  -- the role exists by now: the statement trigger on personal gives it its table grants
  update personal p set user_login = v_login where p.personal_id = a_personal_id;
end
$$;

-- A new password for every access the staff member has: the role's (bvx_user.change_password,
-- with its own checks) and the web one.
create or replace procedure bvx_user.set_password(a_personal_id bigint, a_password varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_login varchar;
begin
  select p.user_login into v_login from personal p where p.personal_id = a_personal_id;
  if v_login is null then
    perform raise_application_error(-20112, 'У сотрудника нет учётной записи');
  end if;
  if not bvx_user.is_scram_verifier(a_password) then
    perform raise_application_error(-20115,
      'Новый пароль должен передаваться на сервер в виде хэша SCRAM-SHA-256');
  end if;
  if exists (select 1 from pg_roles r where upper(r.rolname) = v_login) then
    call bvx_user.change_password(a_personal_id, a_password);
  else
    if bvx_is_system_login(v_login) then
      perform raise_application_error(-20113, 'Вы не можете изменить пароль для данной учётной записи');
    end if;
    if a_personal_id is distinct from bvx_current_personal_id() then
      perform bvx_rights.check('personal:change_password', 'E');
    end if;
  end if;
  update personal_web_passwords w set verifier = a_password, changed_dt = localtimestamp(0)
   where w.personal_id = a_personal_id;
end
$$;

-- Drops the login of a staff member: its grants (through the staff logins' view), its role and
-- its web password. One's own login and the system logins are refused.
create or replace procedure bvx_user.delete_user(a_personal_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_login varchar;
  v_role name;
begin
  perform bvx_rights.check('personal', 'E');
  select p.user_login into v_login from personal p where p.personal_id = a_personal_id for update;
  if v_login is null then
    return;
  end if;
  if a_personal_id = bvx_current_personal_id() then
    perform raise_application_error(-20144, 'Нельзя удалить собственную учётную запись');
  end if;
  if bvx_is_system_login(v_login) then
    perform raise_application_error(-20145, 'Учётную запись "' || v_login || '" удалить нельзя');
  end if;
  if exists (select 1 from pg_roles r where upper(r.rolname) = v_login) then
    v_role := bvx_user.touchable_role(v_login);
    if v_role is null then
      perform raise_application_error(-20145, 'Учётную запись "' || v_login || '" удалить нельзя');
    end if;
  end if;
  -- clearing the login revokes the role's table grants (statement trigger on personal); a
  -- locked role is no staff login for the grants, so it can log in again for that moment only
  if v_role is not null then
    execute format('alter role %I login', v_role);
  end if;
  update personal p set user_login = null where p.personal_id = a_personal_id;
  delete from personal_web_passwords w where w.personal_id = a_personal_id;
  delete from personal_passwords w where w.personal_id = a_personal_id;
  if v_role is not null then
    execute format('drop role %I', v_role);
  end if;
end
$$;

-- Locks (a_lock 1) or unlocks (0) the login role of a staff member: a locked role cannot log in.
create or replace procedure bvx_user.lock_account(a_personal_id bigint, a_lock bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_login varchar;
  v_role name;
begin
  perform bvx_rights.check('personal', 'E');
  select p.user_login into v_login from personal p where p.personal_id = a_personal_id;
  if v_login is null then
    perform raise_application_error(-20112, 'У сотрудника нет учётной записи');
  end if;
  if a_personal_id = bvx_current_personal_id() then
    perform raise_application_error(-20146, 'Нельзя заблокировать собственную учётную запись');
  end if;
  v_role := bvx_user.touchable_role(v_login);
  if v_role is null then
    perform raise_application_error(-20147, 'Учётную запись "' || v_login || '" нельзя заблокировать');
  end if;
  execute format('alter role %I %s', v_role, case when a_lock = 1 then 'nologin' else 'login' end);
  perform bvx_rights.sync_privileges();
end
$$;
reset role;
alter function bvx_user.touchable_role(varchar) owner to brovix_accounts;
alter procedure bvx_user.create_user(bigint, varchar, varchar, bigint) owner to brovix_accounts;
alter procedure bvx_user.set_password(bigint, varchar) owner to brovix_accounts;
alter procedure bvx_user.delete_user(bigint) owner to brovix_accounts;
alter procedure bvx_user.lock_account(bigint, bigint) owner to brovix_accounts;
grant execute on function bvx_rights.check(varchar, char), bvx_rights.sync_privileges() to brovix_accounts;
grant usage on schema bvx_session, bvx_user to brovix_accounts;
grant select on user_sessions to brovix_accounts;
revoke execute on function bvx_user.touchable_role(varchar) from public;
revoke execute on procedure bvx_user.create_user(bigint, varchar, varchar, bigint),
  bvx_user.set_password(bigint, varchar), bvx_user.delete_user(bigint),
  bvx_user.lock_account(bigint, bigint) from public;
grant execute on procedure bvx_user.create_user(bigint, varchar, varchar, bigint),
  bvx_user.set_password(bigint, varchar), bvx_user.delete_user(bigint),
  bvx_user.lock_account(bigint, bigint) to brovix_staff, brovix_owner;
set role brovix_owner;

-- The staff card's row: a new one (a_personal_id null) or an existing one; returns its id.
-- The personnel details (number, code, phones, accounting post, kind of employment, state, date
-- of employment, gender) are written when a_with_details is 1; a caller that does not edit them
-- leaves them as they are.
drop function if exists bvx_admin.save_personal(bigint, varchar, varchar, varchar, bigint, bigint, bigint, varchar,
                                                varchar, timestamp, timestamp, bigint, varchar);
create or replace function bvx_admin.save_personal(a_personal_id bigint, a_last_name varchar, a_first_name varchar,
                                        a_sec_name varchar, a_personal_group_id bigint,
                                        a_department_id bigint, a_stuff_id bigint, a_email varchar,
                                        a_mob_phone varchar, a_birthday timestamp, a_fire_date timestamp,
                                        a_user_active bigint, a_remark varchar,
                                        a_personal_number varchar default null, a_code varchar default null,
                                        a_local_phone varchar default null, a_ext_phone varchar default null,
                                        a_econ_stuff_id bigint default null, a_empl_id bigint default null,
                                        a_state_id bigint default null, a_employ_date timestamp default null,
                                        a_gender varchar default null, a_with_details bigint default 0)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_personal_id;
begin
  if coalesce(btrim(a_last_name), '') = '' then
    perform raise_application_error(-20150, 'Не указана фамилия сотрудника');
  end if;
  if a_with_details = 1 and a_gender is not null and a_gender not in ('M', 'F') then
    perform raise_application_error(-20150, 'Пол сотрудника указывается кодом M или F');
  end if;
  if v_id is null then
    perform bvx_rights.check('personal', 'C');
    insert into personal (last_name, first_name, sec_name, personal_group_id, department_id, stuff_id,
                          email, mob_phone, birthday, fire_date, user_active, remark)
    values (btrim(a_last_name), a_first_name, a_sec_name, a_personal_group_id, a_department_id, a_stuff_id,
            a_email, a_mob_phone, a_birthday, a_fire_date, coalesce(a_user_active, 1), a_remark)
    returning personal_id into v_id;
  else
    perform bvx_rights.check('personal', 'E');
    update personal p
       set last_name = btrim(a_last_name), first_name = a_first_name, sec_name = a_sec_name,
           personal_group_id = a_personal_group_id, department_id = a_department_id,
           stuff_id = a_stuff_id, email = a_email, mob_phone = a_mob_phone, birthday = a_birthday,
           fire_date = a_fire_date, user_active = coalesce(a_user_active, 1), remark = a_remark
     where p.personal_id = v_id;
    if not found then
      perform raise_application_error(-20111, 'Сотрудник с кодом ' || v_id || ' не найден');
    end if;
  end if;
  if a_with_details = 1 then
    update personal p
       set personal_number = nullif(btrim(a_personal_number), ''), code = nullif(btrim(a_code), ''),
           local_phone = a_local_phone, ext_phone = a_ext_phone, econ_stuff_id = a_econ_stuff_id,
           empl_id = a_empl_id, state_id = a_state_id, employ_date = a_employ_date, gender = a_gender
     where p.personal_id = v_id;
  end if;
  return v_id;
end
$$;

-- Exactly these additional groups and these applications for a staff member.
create or replace procedure bvx_admin.set_personal_links(a_personal_id bigint, a_group_ids bigint[], a_app_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('app_sec', 'E');
  if a_group_ids is not null then
    delete from personal_groups_belongs b
     where b.personal_id = a_personal_id and b.personal_group_id <> all (a_group_ids);
    insert into personal_groups_belongs (personal_id, personal_group_id)
    select a_personal_id, g from unnest(a_group_ids) g
    on conflict do nothing;
  end if;
  if a_app_ids is not null then
    delete from user_app_belong_to b
     where b.personal_id = a_personal_id and b.application_id <> all (a_app_ids);
    insert into user_app_belong_to (personal_id, application_id)
    select a_personal_id, a from unnest(a_app_ids) a
    on conflict do nothing;
  end if;
end
$$;

-- Deletes a staff member with the login. Staff that the data refer to are not deleted: the
-- dismissal date keeps them out of the lists instead.
create or replace procedure bvx_admin.delete_personal(a_personal_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('personal', 'D');
  if a_personal_id = bvx_current_personal_id() then
    perform raise_application_error(-20148, 'Нельзя удалить собственную запись сотрудника');
  end if;
  call bvx_user.delete_user(a_personal_id);
  begin
    delete from personal p where p.personal_id = a_personal_id;
  exception when foreign_key_violation then
    perform raise_application_error(-20149,
      'Сотрудник упоминается в данных системы и не может быть удалён; укажите дату увольнения');
  end;
end
$$;

-- A staff group with the applications it may start; returns its id.
create or replace function bvx_admin.save_group(a_group_id bigint, a_name varchar, a_cft_code varchar,
                                     a_access_level bigint, a_app_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_group_id;
begin
  perform bvx_rights.check('app_sec', 'E');
  if coalesce(btrim(a_name), '') = '' then
    perform raise_application_error(-20151, 'Не указано наименование группы');
  end if;
  if v_id is null then
    insert into personal_groups (name, cft_code, access_level)
    values (btrim(a_name), a_cft_code, nullif(a_access_level, 0))
    returning personal_group_id into v_id;
  else
    update personal_groups g set name = btrim(a_name), cft_code = a_cft_code,
                                 access_level = nullif(a_access_level, 0)
     where g.personal_group_id = v_id;
    if not found then
      perform raise_application_error(-20152, 'Группа с кодом ' || v_id || ' не найдена');
    end if;
  end if;
  if a_app_ids is not null then
    delete from personal_group_apps a where a.personal_group_id = v_id and a.application_id <> all (a_app_ids);
    insert into personal_group_apps (personal_group_id, application_id)
    select v_id, x from unnest(a_app_ids) x on conflict do nothing;
  end if;
  return v_id;
end
$$;

create or replace procedure bvx_admin.delete_group(a_group_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('app_sec', 'E');
  if exists (select 1 from personal p where p.personal_group_id = a_group_id) then
    perform raise_application_error(-20153, 'Группа является основной для сотрудников и не может быть удалена');
  end if;
  delete from personal_groups g where g.personal_group_id = a_group_id;
end
$$;

-- An application of the suite; returns its id.
create or replace function bvx_admin.save_application(a_application_id bigint, a_name varchar, a_remark varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_application_id;
begin
  perform bvx_rights.check('app_sec', 'E');
  if coalesce(btrim(a_name), '') = '' then
    perform raise_application_error(-20154, 'Не указано наименование приложения');
  end if;
  if v_id is null then
    insert into applications (name, remark) values (btrim(a_name), a_remark) returning application_id into v_id;
  else
    update applications a set name = btrim(a_name), remark = a_remark where a.application_id = v_id;
  end if;
  return v_id;
end
$$;

create or replace procedure bvx_admin.delete_application(a_application_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('app_sec', 'E');
  delete from applications a where a.application_id = a_application_id;
end
$$;

-- Rules of one application (null: the objects every program shares) and one staff group (null:
-- the default): for each object and verb, allow (1), deny (0) or no rule of its own (null). One
-- statement per kind of change, so that the table grants follow the rights once per call.
create or replace procedure bvx_admin.set_rules(a_application_id bigint, a_group_id bigint, a_obj_ids bigint[],
                                     a_verbs varchar[], a_permissions smallint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('app_sec', 'E');
  if cardinality(a_obj_ids) is distinct from cardinality(a_verbs)
     or cardinality(a_obj_ids) is distinct from cardinality(a_permissions) then
    perform raise_application_error(-20155, 'Списки объектов, действий и прав разной длины');
  end if;
  if exists (select 1 from unnest(a_obj_ids, a_verbs) as c(obj_id, verb)
              left join app_sec_objects o on o.obj_id = c.obj_id
             where o.obj_id is null or position(c.verb in o.verbs) = 0 or length(c.verb) <> 1
                or o.application_id is distinct from a_application_id) then
    perform raise_application_error(-20156, 'Действие не допускается объектом безопасности');
  end if;
  delete from app_sec s
   using unnest(a_obj_ids, a_verbs, a_permissions) as c(obj_id, verb, perm)
   where c.perm is null
     and s.application_id is not distinct from a_application_id
     and s.personal_group_id is not distinct from a_group_id
     and s.obj_id = c.obj_id and s.verb = c.verb;
  insert into app_sec as s (application_id, personal_group_id, obj_id, verb, permission)
  select a_application_id, a_group_id, c.obj_id, c.verb, c.perm
    from unnest(a_obj_ids, a_verbs, a_permissions) as c(obj_id, verb, perm)
   where c.perm is not null
  on conflict (coalesce(application_id, 0::bigint), coalesce(personal_group_id, 0::bigint), obj_id, verb)
  do update set permission = excluded.permission
   where s.permission is distinct from excluded.permission;
end
$$;
