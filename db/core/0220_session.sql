set role brovix_owner;
-- Sessions of the programs, the connection check and our sys_context.
create sequence if not exists user_sessions_seq;

-- One row per server session that a program registered at login (the connection check).
-- audsid and sid identify the server session: sid is the backend's process id, audsid its
-- start time in microseconds since the epoch, so that a reused process id is a new session.
create table if not exists user_sessions (
  session_id      bigint primary key default nextval('user_sessions_seq'),
  audsid          bigint not null,
  sid             integer not null,
  pid             integer not null,
  begin_dt        timestamp(0) not null,
  end_dt          timestamp(0),
  personal_id     bigint references personal on delete set null,
  application_id  bigint references applications on delete set null,
  application_ver varchar(128),
  foreign_ip      varchar(64),
  local_ip        varchar(64),
  login           varchar(63),
  osuser          varchar(64),
  machine         varchar(256),
  terminal        varchar(64),
  program         varchar(128),
  protocol        varchar(16),
  result          varchar(4000),
  unique (audsid, sid)
);
revoke insert, update, delete on user_sessions from brovix_staff;
grant select on user_sessions to brovix_accounts;

create schema if not exists bvx_session;
-- Every login may ask the connection check, so that a refused one hears why.
grant usage on schema bvx_session to public;

create or replace function bvx_session.audsid()
returns bigint
language plpgsql stable
as $$
begin
  -- The own backend's row only: the view would read and join every backend's first.
  return (select (extract(epoch from a.backend_start) * 1000000)::bigint
            from pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a);
end
$$;

-- 1 when the password of the logged-in staff member has expired and must be changed.
create or replace function bvx_session.password_expired()
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select case when exists (select 1 from personal p
                             join personal_passwords pp on pp.personal_id = p.personal_id
                            where p.user_login = upper(session_user::text)
                              and pp.expire_dt <= localtimestamp)
              then '1' else '0' end::varchar
$$;

-- The warning that the password expires soon (null when it does not): the expiry date and
-- the days left, for the connection to pass on as the server's expiry warning at login.
create or replace function bvx_session.password_will_expire()
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select (to_char(pp.expire_dt, 'DD.MM.YYYY HH24:MI') || ' (осталось дней: '
          || greatest(round(extract(epoch from pp.expire_dt - localtimestamp) / 86400), 0)::integer
          || ')')::varchar
    from personal p
    join personal_passwords pp on pp.personal_id = p.personal_id
   where p.user_login = upper(session_user::text)
     and pp.expire_dt > localtimestamp
     and pp.expire_dt <= localtimestamp
                         + bvx_to_int(get_global_param('password_warn_days'), 7) * interval '1 day'
$$;

-- Oracle's sys_context. USERENV gives the facts of the session; the product's namespace
-- bvx_session gives password_expired. An attribute that is not set in a known namespace, and
-- any unknown namespace, give null; an unknown USERENV attribute is an error, as in Oracle.
create or replace function sys_context(a_namespace varchar, a_attribute varchar, a_length bigint default 256)
returns varchar
language plpgsql stable
as $$
declare
  v text;
begin
  case upper(a_namespace)
  when 'USERENV' then
    case upper(a_attribute)
    when 'SESSIONID' then v := bvx_session.audsid()::text;
    when 'SID' then v := pg_catalog.pg_backend_pid()::text;
    when 'SESSION_USER' then v := upper(session_user::text);
    when 'CURRENT_USER' then v := upper(current_user::text);
    when 'CURRENT_SCHEMA', 'SESSION_SCHEMA' then v := upper(current_schema()::text);
    when 'DB_NAME' then v := current_database()::text;
    when 'IP_ADDRESS' then v := host(inet_client_addr());
    when 'MODULE' then v := current_setting('application_name');
    when 'HOST', 'TERMINAL', 'OS_USER' then v := null;
    else
      raise exception 'invalid USERENV parameter %', a_attribute using errcode = 'invalid_parameter_value';
    end case;
  when 'BVX_SESSION' then
    if upper(a_attribute) = 'PASSWORD_EXPIRED' then
      v := bvx_session.password_expired();
    end if;
  else
    v := null;
  end case;
  -- Oracle's range of lengths is 1 .. 4000; any other length means the default.
  return left(v, case when a_length between 1 and 4000 then a_length::integer else 256 end);
end
$$;

-- Oracle's older USERENV for the attributes programs still ask it: the session's audit id and
-- process id, whether it is a DBA's session, and the terminal (unknown here, as in
-- sys_context); any other attribute is an error, as in Oracle.
create or replace function userenv(a_parameter varchar)
returns varchar
language plpgsql stable
as $$
begin
  case upper(a_parameter)
  when 'SESSIONID', 'SID', 'TERMINAL' then
    return sys_context('USERENV', a_parameter);
  when 'ISDBA' then
    return case when (select r.rolsuper from pg_catalog.pg_roles r where r.rolname = session_user)
                then 'TRUE' else 'FALSE' end;
  else
    raise exception 'invalid USERENV parameter %', a_parameter using errcode = 'invalid_parameter_value';
  end case;
end
$$;

-- Registers the calling server session (once) and records it in user_sessions.
create or replace function bvx_session.register_session()
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  insert into user_sessions (audsid, sid, pid, begin_dt, personal_id, login, foreign_ip, machine,
                             program, protocol)
  select (extract(epoch from a.backend_start) * 1000000)::bigint, a.pid, a.pid,
         a.backend_start::timestamp(0), bvx_current_personal_id(), upper(session_user::text),
         host(a.client_addr), a.client_hostname, left(a.application_name, 128),
         case when a.client_addr is null then 'local' else 'tcp' end
    from pg_stat_activity a
   where a.pid = pg_backend_pid()
  on conflict (audsid, sid) do nothing;
  select s.session_id into v_id
    from user_sessions s where s.audsid = bvx_session.audsid() and s.sid = pg_backend_pid();
  return v_id;
end
$$;
revoke execute on function bvx_session.register_session() from public, brovix_staff;

-- The server's connection check at login and every hour: an integer code, the character 7 and
-- a message; a negative code refuses the connection. Logins that are superusers or no staff
-- roles are refused. It registers the session, and records a newer revision of a program.
create or replace function bvx_session.check_connection(a_app_name varchar, a_app_rev bigint)
returns varchar
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if exists (select 1 from pg_roles r where r.rolname = session_user and r.rolsuper)
     or not pg_has_role(session_user, 'brovix_staff', 'MEMBER') then
    return '-1' || chr(7) || 'Вход под учётной записью "' || session_user
           || '" в программы запрещён: это не учётная запись сотрудника';
  end if;
  perform bvx_session.register_session();
  update applications a
     set last_version = a_app_rev, last_date = localtimestamp(0)
   where a.name = a_app_name and a_app_rev > coalesce(a.last_version, 0);
  return '';
end
$$;

-- Completes the registration of the session with what the program knows of itself. The
-- program id is the client's word, which the server cannot check (each program logs in with
-- the same staff password): rights given per program are advisory.
create or replace procedure reg_session_info(a_local_ip varchar, a_app_id bigint, a_app_ver varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  if not pg_has_role(session_user, 'brovix_staff', 'MEMBER') then
    perform raise_application_error(-20120, 'Сессия не принадлежит сотруднику');
  end if;
  v_id := bvx_session.register_session();
  update user_sessions s
     set local_ip = left(a_local_ip, 64), application_id = a_app_id,
         application_ver = left(a_app_ver, 128)
   where s.session_id = v_id;
end
$$;
