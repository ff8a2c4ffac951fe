-- The web users' password digest is readable by no staff role: the screen sets it here and asks
-- only whether a login has one.
set role brovix_owner;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Web-пользователи', 'www_users', 'CBED', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'www_users');

-- Setting the first password belongs to making the login; changing one to editing it.
create or replace procedure bvx_www_user_set_password(a_www_user_id bigint, a_digest varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_old varchar;
begin
  select password into v_old from www_users where www_user_id = a_www_user_id for update;
  if not found then
    raise exception 'Логин Web-пользователя не найден';
  end if;
  perform bvx_rights.check('www_users', case when coalesce(v_old, '') = '' then 'C' else 'E' end);
  if coalesce(a_digest, '') = '' then
    raise exception 'Не задан пароль';
  end if;
  update www_users set password = a_digest, plain_password = null where www_user_id = a_www_user_id;
end
$$;

create or replace function bvx_www_user_has_password(a_www_user_id bigint) returns boolean
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('www_users', 'B');
  return exists (select 1 from www_users where www_user_id = a_www_user_id and coalesce(password, '') <> '');
end
$$;
