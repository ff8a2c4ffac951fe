-- The VoIP operator's web registrations that wait for confirmation, and the logins of deleted
-- subscribers held in quarantine before they may be reused. A deleted subscriber is a row of
-- zntrs_deleted_clients; restoring the client removes it. Written only by the routines below.

create table if not exists zntrs_reg_states (
  state_code bigint primary key,
  name       varchar(256) not null
);
insert into zntrs_reg_states (state_code, name) values
  (1, 'Ожидает подтверждения'), (2, 'Письмо отправлено'), (3, 'Срок ожидания истёк')
on conflict do nothing;

create table if not exists zntrs_registrations (
  www_user_id bigint primary key references www_users on delete cascade,
  from_dt     timestamp(0) not null default localtimestamp(0),
  till_dt     timestamp(0) not null,
  state_code  bigint not null default 1 references zntrs_reg_states,
  check (till_dt >= from_dt)
);

create table if not exists zntrs_deleted_clients (
  client_id       bigint primary key references clients on delete cascade,
  delete_dt       timestamp(0) not null default localtimestamp(0),
  quarantine_till timestamp(0) not null,
  check (quarantine_till >= delete_dt)
);

create or replace view zntrs_pending_reg as
select r.www_user_id, u.login, u.mail as email, r.from_dt, r.till_dt, r.state_code, s.name as state
  from zntrs_registrations r
  join www_users u on u.www_user_id = r.www_user_id
  join zntrs_reg_states s on s.state_code = r.state_code;

create or replace view zntrs_login_quarantine as
select d.client_id, u.www_user_id, c.name as client_name, u.fio, u.login, u.mail, d.quarantine_till as delete_mark_dt
  from zntrs_deleted_clients d
  join clients c on c.client_id = d.client_id
  join www_users u on u.client_id = d.client_id
 where d.quarantine_till > localtimestamp(0);

insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select '31.SERVICE_NAMES', c.param_category_id, 'Договор служебных имён', 'I', 31,
       'Веб-логины этого договора - служебные имена оператора'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Регистрации и карантин логинов', 'zntrs_web_logins', 'ED', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'zntrs_web_logins');

-- Drops a registration that waits, with its login.
create or replace procedure zntrs_delete_pending_reg(a_www_user_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_web_logins', 'D');
  delete from www_users u where u.www_user_id = a_www_user_id
     and exists (select 1 from zntrs_registrations r where r.www_user_id = u.www_user_id);
  if not found then
    perform raise_application_error(-20987, 'Регистрация уже не ожидает подтверждения');
  end if;
end
$$;

-- Frees a quarantined login before its time.
create or replace procedure zntrs_delete_quarantine_login(a_www_user_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_web_logins', 'D');
  delete from www_users u where u.www_user_id = a_www_user_id
     and exists (select 1 from zntrs_login_quarantine q where q.www_user_id = u.www_user_id);
  if not found then
    perform raise_application_error(-20988, 'Логин уже не в карантине');
  end if;
end
$$;

-- Brings a deleted client back, with its logins.
create or replace procedure zntrs_restore_client(a_client_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_web_logins', 'E');
  delete from zntrs_deleted_clients where client_id = a_client_id;
  if not found then
    perform raise_application_error(-20989, 'Клиент ' || a_client_id || ' не удалён');
  end if;
end
$$;
