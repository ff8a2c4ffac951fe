-- The server's own check of a right, for routines that staff call. The same rows decide as in
-- the programs (get_permission); an object or verb that no row grants is refused.
create schema bvx_rights;
grant usage on schema bvx_rights to brovix_staff;

create function bvx_rights.allowed(a_obj_code varchar, a_verb char)
returns boolean
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_app bigint;
begin
  select s.application_id into v_app
    from user_sessions s
   where s.audsid = bvx_session.audsid() and s.sid = pg_backend_pid();
  return coalesce(get_permission(bvx_current_personal_id(), v_app, a_obj_code, a_verb), 0) = 1;
end
$$;

-- A refusal goes to the event log in a transaction of its own: the error that follows rolls
-- back the caller's work, and the record of the attempt must outlive it. The side connection is
-- the server's own account over its socket (peer), so this one function is the superuser's;
-- it writes one fixed row and nothing else, and no staff role may call it.
reset role;
create schema if not exists bvx_dblink;
revoke all on schema bvx_dblink from public;
create extension if not exists dblink schema bvx_dblink;

create function bvx_rights.log_refusal(a_obj_code varchar, a_verb char)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_conn text;
  v_sql text;
begin
  v_conn := format('host=%s port=%s dbname=%s user=%s application_name=bvx_rights',
                   split_part(current_setting('unix_socket_directories'), ',', 1),
                   current_setting('port'), quote_ident(current_database()),
                   (select rolname from pg_roles where oid = 10));
  v_sql := format('insert into brovix.event_log (module_name, event_level, event_code, description, '
                  'user_login, personal_id) values (%L, ''1'', %L, %L, %L, %s)',
                  'bvx_rights', 'RIGHT_REFUSED',
                  left(format('Недостаточно прав: %s (%s)', a_obj_code, a_verb), 4000),
                  left(upper(session_user::text), 63),
                  coalesce(brovix.bvx_current_personal_id()::text, 'null'));
  perform bvx_dblink.dblink_exec(v_conn, v_sql);
exception when others then
  -- Not being able to log never turns a refusal into something else.
  raise warning 'refusal not logged: %', sqlerrm;
end
$$;
revoke execute on function bvx_rights.log_refusal(varchar, char) from public;
grant execute on function bvx_rights.log_refusal(varchar, char) to brovix_owner;
-- The password routines run under a role of their own (db/150_accounts.sql) and log as well.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_accounts') then
    create role brovix_accounts nologin createrole;
  end if;
end
$$;
grant execute on function bvx_rights.log_refusal(varchar, char) to brovix_accounts;
grant usage on schema bvx_rights to brovix_accounts;
set role brovix_owner;

-- Raises the suite's "no right" error unless the caller holds the right; the refusal is logged.
create function bvx_rights.check(a_obj_code varchar, a_verb char)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  -- The owner's own sessions (the loader, the server's jobs) may write every table anyway.
  if pg_has_role(session_user, 'brovix_owner', 'MEMBER') then
    return;
  end if;
  if not bvx_rights.allowed(a_obj_code, a_verb) then
    perform bvx_rights.log_refusal(a_obj_code, a_verb);
    perform raise_application_error(-20010,
      format('Недостаточно прав: %s (%s)', a_obj_code, a_verb));
  end if;
end
$$;
revoke execute on function bvx_rights.allowed(varchar, char), bvx_rights.check(varchar, char) from public;
grant execute on function bvx_rights.allowed(varchar, char), bvx_rights.check(varchar, char) to brovix_staff;
-- The password routines check the right to change another staff member's password.
grant execute on function bvx_rights.check(varchar, char) to brovix_accounts;

-- Logs the refusal of a statement on an object and raises it. Anyone may call it: it only
-- records, under the caller's own login, an attempt that it then refuses.
create function bvx_rights.refuse(a_obj_code varchar, a_verb char)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.log_refusal(a_obj_code, a_verb);
  raise exception 'Недостаточно прав: % (%)', a_obj_code, a_verb using errcode = '42501';
end
$$;
revoke execute on function bvx_rights.refuse(varchar, char) from public;
grant execute on function bvx_rights.refuse(varchar, char) to brovix_staff;
