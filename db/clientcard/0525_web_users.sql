-- Web self-care users. password holds the digest the self-care compares (md5 in hex);
-- plain_password is never filled by the programs.
create sequence if not exists www_users_seq;
create table if not exists www_users (
  www_user_id      bigint primary key default nextval('www_users_seq'),
  login            varchar(64) not null unique,
  password         varchar(64),
  plain_password   varchar(64),
  contract_id      bigint references client_contracts,
  service_group_id bigint references service_groups,
  wire_id          bigint references client_wires,
  -- The client a web user belongs to when it is bound to the client itself, and its name.
  client_id bigint references clients,
  fio varchar(256)
);

-- www_remind_requests, defined with db/clientcard/0240_clientcard_people.sql, refers to www_users.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.www_remind_requests'::regclass and conname = 'www_remind_requests_www_user_id_fkey') then
    alter table brovix.www_remind_requests add constraint www_remind_requests_www_user_id_fkey foreign key (www_user_id) references www_users on delete cascade;
  end if;
end
$$;

-- zntrs_registrations, defined with db/clientcard/0520_clientcard_zntrs_web_logins.sql, refers to www_users.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.zntrs_registrations'::regclass and conname = 'zntrs_registrations_www_user_id_fkey') then
    alter table brovix.zntrs_registrations add constraint zntrs_registrations_www_user_id_fkey foreign key (www_user_id) references www_users on delete cascade;
  end if;
end
$$;

-- The digest of a web password as the self-care stores it.
create or replace function brovix_md5(a_text varchar)
returns varchar
language sql immutable strict
as $$ select md5(a_text) $$;

-- The digest of the password the web logins are reset to (the global parameter
-- "www_users_password_on_reset"); null when none is set. Its clear text stays here.
create or replace function www_reset_password_digest()
returns varchar
language plpgsql stable security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return brovix_md5(nullif(bvx_secret_decrypt(get_global_param('www_users_password_on_reset')), ''));
end
$$;

create or replace procedure www_remind_password(a_login varchar, a_email varchar, a_phone varchar)
language plpgsql
as $$
declare
  v_id bigint;
begin
  if nullif(trim(a_email), '') is null and nullif(trim(a_phone), '') is null then
    perform raise_application_error(-20001, 'Не указан ни адрес E-mail, ни телефон для напоминания');
  end if;
  select www_user_id into v_id from www_users where login = a_login;
  if v_id is null then
    perform raise_application_error(-20001, 'Нет Web-пользователя с логином "' || coalesce(a_login, '') || '"');
  end if;
  insert into www_remind_requests (www_user_id, email, phone)
  values (v_id, nullif(trim(a_email), ''), nullif(trim(a_phone), ''));
end
$$;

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

-- The web users of a copied service group (the copy of a group or a contract): logins of the
-- group with the group suffix, logins of its resources with the resource suffix, digests copied
-- as they are.
create or replace procedure bvx_www_user_copy_logins(a_from_sg bigint, a_to_sg bigint, a_contract_id bigint,
                                                     a_sg_suffix varchar, a_wires_suffix varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('www_users', 'C');
  if coalesce(a_sg_suffix, '') <> '' then
    insert into www_users (login, password, plain_password, contract_id, service_group_id)
    select u.login || a_sg_suffix, u.password, u.plain_password, a_contract_id, a_to_sg
      from www_users u where u.service_group_id = a_from_sg and u.wire_id is null;
  end if;
  if coalesce(a_wires_suffix, '') <> '' then
    insert into www_users (login, password, plain_password, contract_id, service_group_id, wire_id)
    select u.login || a_wires_suffix, u.password, u.plain_password, a_contract_id, a_to_sg, u.wire_id
      from www_users u join client_wires w on w.wire_id = u.wire_id
     where w.service_group_id in (a_from_sg, a_to_sg) and u.service_group_id is distinct from a_to_sg;
  end if;
end
$$;

-- Resets the passwords of the logins of an object (0 the resources of a service group, 1 a
-- contract, 2 a service group) to a password, or with none to the reset password of the
-- settings; the digest is made here, so the clear text never reaches a table. Returns the count.
create or replace function bvx_www_user_reset_passwords(a_kind bigint, a_id bigint, a_password varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_digest varchar;
  v_count bigint;
begin
  perform bvx_rights.check('www_users', 'E');
  v_digest := case when a_password is null then www_reset_password_digest() else brovix_md5(a_password) end;
  if coalesce(v_digest, '') = '' then
    raise exception 'Не задан пароль';
  end if;
  update www_users set password = v_digest, plain_password = null
   where case a_kind
           when 0 then wire_id in (select wire_id from client_wires where service_group_id = a_id)
           when 1 then contract_id = a_id
           when 2 then service_group_id = a_id
         end;
  get diagnostics v_count = row_count;
  return v_count;
end
$$;
