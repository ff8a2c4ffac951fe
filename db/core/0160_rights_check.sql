-- The server's own check of a right, for routines that staff call. The same rows decide as in
-- the programs (get_permission); an object or verb that no row grants is refused.
create schema if not exists bvx_rights;
grant usage on schema bvx_rights to brovix_staff;
-- The server's right check in one statement. Routines that a worker calls in a loop (the task
-- queue's pull_task) check a right on every call, and the chain check → allowed → session,
-- person and right lookups cost a call each, two of them with a search path to set and reset.
-- The rule is get_permission's (db/120) as it stands: the object code's rows of the caller's
-- groups decide when there are any (one allowing row is enough), else the default rows; rows of
-- another program than the session's do not count; while no row decides for the caller, the
-- object's default for its tables (rights_tables.when_unset) decides, as it does for their direct
-- writes and in the programs (db/126), so that the two roads agree; an object without one is
-- refused. The caller is the
-- staff row of the login (bvx_current_personal_id), the program the session's registered one.
-- The program is what the client says of itself (reg_session_info): every program logs in with
-- the staff member's own password, so the server cannot tell them apart. A row for one program
-- is the programs' convenience, no barrier: what a login holds in any program it can use in all.
-- The session and the person are only looked up when a row needs them (the sub-selects are run
-- at first use), so the usual check of a right given to everyone reads two index rows.

create or replace function bvx_rights.allowed(a_obj_code varchar, a_verb char)
returns boolean
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return coalesce((
    select coalesce(max(s.permission) filter (where s.personal_group_id is not null), max(s.permission)) = 1
      from app_sec_objects o
      join app_sec s on s.obj_id = o.obj_id
     where o.obj_code = a_obj_code and s.verb = a_verb
       and (s.application_id is null
            or s.application_id = (select u.application_id from user_sessions u
                                    where u.audsid = bvx_session.audsid() and u.sid = pg_backend_pid()))
       and (s.personal_group_id is null
            or exists (select 1 from personal p
                        where p.personal_id = (select c.personal_id from personal c
                                                where c.user_login = upper(session_user::text))
                          and p.personal_group_id = s.personal_group_id)
            or exists (select 1 from personal_groups_belongs b
                        where b.personal_id = (select c.personal_id from personal c
                                                where c.user_login = upper(session_user::text))
                          and b.personal_group_id = s.personal_group_id))),
    (select max(t.when_unset) = 1 from rights_tables t
      where t.obj_code = a_obj_code and (t.by_verb = a_verb or (t.by_verb is null and strpos(t.verbs, a_verb) > 0))),
    false);
end
$$;
-- The programs' answer for an object they ask with a default of their own (a context such as
-- "complaints:nonowned" that no table maps): the caller's deciding rows as get_permission reads
-- them, else that default. The row-level policies that hold the programs' rules use it.
create or replace function bvx_rights.allowed_or(a_obj_code varchar, a_verb char, a_unset boolean)
returns boolean language sql stable security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(brovix.get_permission(
                    brovix.bvx_current_personal_id(),
                    (select u.application_id from brovix.user_sessions u
                      where u.audsid = bvx_session.audsid() and u.sid = pg_catalog.pg_backend_pid()),
                    a_obj_code, a_verb) = 1,
                  a_unset)
$$;
revoke execute on function bvx_rights.allowed_or(varchar, char, boolean) from public;
grant execute on function bvx_rights.allowed_or(varchar, char, boolean) to brovix_staff;
reset role;
create schema if not exists bvx_dblink;
revoke all on schema bvx_dblink from public;
create extension if not exists dblink schema bvx_dblink;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_event_writer') then
    create role brovix_event_writer nologin;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'brovix_event_log') then
    create role brovix_event_log login;
  end if;
end
$$;
alter role brovix_event_log nosuperuser nocreatedb nocreaterole noinherit login password null;
alter role brovix_event_writer nosuperuser nocreatedb nocreaterole nologin;
revoke all on function bvx_dblink.dblink_connect_u(text), bvx_dblink.dblink_connect_u(text, text) from public;
grant usage on schema bvx_dblink to brovix_event_writer;
-- Where the server's socket is, for the side connection's address.
grant pg_read_all_settings to brovix_event_writer;
grant execute on function bvx_dblink.dblink_connect_u(text, text), bvx_dblink.dblink_exec(text, text),
  bvx_dblink.dblink_disconnect(text), bvx_dblink.dblink_get_connections() to brovix_event_writer;
-- What brovix_event_log may write is granted with the event log (db/850).

-- Runs one statement in a side session of the event log, named a_conn, and closes it; a session
-- left open by a failed call is closed first. Only the event log's own routines call it.
create or replace function bvx_rights.event_log_exec(a_conn text, a_app text, a_sql text)
returns void
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
  if a_conn = any (coalesce(bvx_dblink.dblink_get_connections(), '{}')) then
    perform bvx_dblink.dblink_disconnect(a_conn);
  end if;
  perform bvx_dblink.dblink_connect_u(a_conn,
    pg_catalog.format('host=%s port=%s dbname=''%s'' user=brovix_event_log application_name=%s',
                      pg_catalog.split_part(pg_catalog.current_setting('unix_socket_directories'), ',', 1),
                      pg_catalog.current_setting('port'),
                      pg_catalog.replace(pg_catalog.replace(pg_catalog.current_database(), '\', '\\'), '''', '\'''),
                      a_app));
  perform bvx_dblink.dblink_exec(a_conn, a_sql);
  perform bvx_dblink.dblink_disconnect(a_conn);
end
$$;
alter function bvx_rights.event_log_exec(text, text, text) owner to brovix_event_writer;
revoke execute on function bvx_rights.event_log_exec(text, text, text) from public;

-- The same on the session's one side session of the event log, kept open for the next call: the
-- rows a login writes beyond its limit are counted there, so that a flood of them opens no new
-- connection each.
create or replace function bvx_rights.event_log_exec_kept(a_conn text, a_app text, a_sql text)
returns void
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
begin
  if a_conn = any (coalesce(bvx_dblink.dblink_get_connections(), '{}')) then
    begin
      perform bvx_dblink.dblink_exec(a_conn, a_sql);
      return;
    exception when others then
      -- a side session ended meanwhile: a new one below
      perform bvx_dblink.dblink_disconnect(a_conn);
    end;
  end if;
  perform bvx_dblink.dblink_connect_u(a_conn,
    pg_catalog.format('host=%s port=%s dbname=''%s'' user=brovix_event_log application_name=%s',
                      pg_catalog.split_part(pg_catalog.current_setting('unix_socket_directories'), ',', 1),
                      pg_catalog.current_setting('port'),
                      pg_catalog.replace(pg_catalog.replace(pg_catalog.current_database(), '\', '\\'), '''', '\'''),
                      a_app));
  perform bvx_dblink.dblink_exec(a_conn, a_sql);
end
$$;
alter function bvx_rights.event_log_exec_kept(text, text, text) owner to brovix_event_writer;
revoke execute on function bvx_rights.event_log_exec_kept(text, text, text) from public;

-- The side rows of a staff login (refusals, errors) per period of the event log's quota
-- (brovix.event_log_quota, db/240): within the limit each is a row of the event log, written by a
-- side session of its own; beyond it the row is only counted, in the quota's row, over the
-- session's one kept side session. The owner's sessions write without limit.
create or replace function bvx_rights.side_event(a_app text, a_module text, a_level text, a_code text,
                                                 a_description text)
returns void
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  v_login text := pg_catalog.left(pg_catalog.upper(session_user::text), 63);
  v_limited boolean := pg_catalog.pg_has_role(session_user, 'brovix_staff', 'MEMBER')
                       and not pg_catalog.pg_has_role(session_user, 'brovix_owner', 'MEMBER');
  v_period timestamp(0) := brovix.event_log_period();
  v_limit integer := brovix.event_log_side_limit();
  v_row text;
  v_session text := coalesce((select ((pg_catalog.date_part('epoch', a.backend_start) * 1000000)::bigint)::text
                                 from pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a), 'null');
  v_insert text := 'insert into brovix.event_log (module_name, event_level, event_code, description, user_login, '
                   'personal_id, sid, session_id, company_id) select %L, %L, %L, %L, %L, '
                   '(select p.personal_id from brovix.personal p where p.user_login = %L), %s, %s, null';
begin
  -- The session's start (session_id) as the server shows it to this role.
  v_row := pg_catalog.format(v_insert, a_module, a_level, a_code, pg_catalog.left(a_description, 4000), v_login,
                             v_login, pg_catalog.pg_backend_pid(), v_session);
  if not v_limited then
    perform bvx_rights.event_log_exec('bvx_event_log', a_app, v_row);
    return;
  end if;
  if coalesce((select q.side_rows from brovix.event_log_quota q
                where q.user_login = v_login and q.period_start = v_period), 0) >= v_limit then
    -- The first one beyond the limit leaves one row in the log that says so.
    perform bvx_rights.event_log_exec_kept('bvx_event_excess', a_app, pg_catalog.format(
      'with q as (insert into brovix.event_log_quota as q (user_login, period_start, side_excess) values (%L, %L, 1) '
      'on conflict (user_login, period_start) do update set side_excess = q.side_excess + 1 returning q.side_excess) '
      '%s where (select q.side_excess from q) = 1',
      v_login, v_period,
      pg_catalog.format(v_insert, a_module, '1', 'EVENT_LOG_LIMIT', brovix.event_log_limit_text(v_limit), v_login,
                        v_login, pg_catalog.pg_backend_pid(), v_session)));
    return;
  end if;
  -- The side session counts again, under the quota row's lock: sessions side by side stay within it.
  perform bvx_rights.event_log_exec('bvx_event_log', a_app, pg_catalog.format(
    'with q as (insert into brovix.event_log_quota as q (user_login, period_start, side_rows) values (%L, %L, 1) '
    'on conflict (user_login, period_start) do update '
    'set side_rows = q.side_rows + case when q.side_rows < %s then 1 else 0 end, '
    'side_excess = q.side_excess + case when q.side_rows < %s then 0 else 1 end returning q.side_excess) '
    '%s where (select q.side_excess from q) = 0',
    v_login, v_period, v_limit, v_limit, v_row));
end
$$;
alter function bvx_rights.side_event(text, text, text, text, text) owner to brovix_event_writer;
revoke execute on function bvx_rights.side_event(text, text, text, text, text) from public;

create or replace function bvx_rights.log_refusal(a_obj_code varchar, a_verb char)
returns void
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.side_event('bvx_rights', 'bvx_rights', '1', 'RIGHT_REFUSED',
                                pg_catalog.format('Недостаточно прав: %s (%s)', a_obj_code, a_verb));
exception when others then
  -- Not being able to log never turns a refusal into something else.
  raise warning 'refusal not logged: %', sqlerrm;
end
$$;
alter function bvx_rights.log_refusal(varchar, char) owner to brovix_event_writer;
revoke execute on function bvx_rights.log_refusal(varchar, char) from public;
grant execute on function bvx_rights.log_refusal(varchar, char) to brovix_owner;
grant usage on schema bvx_rights to brovix_event_writer;
-- The password routines run under a role of their own (db/core/0200_accounts.sql) and log as well.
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
-- The statement is allowed's, run here itself: a call of allowed would set the search path again.
create or replace function bvx_rights.check(a_obj_code varchar, a_verb char)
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
  if not coalesce((
    select coalesce(max(s.permission) filter (where s.personal_group_id is not null), max(s.permission)) = 1
      from app_sec_objects o
      join app_sec s on s.obj_id = o.obj_id
     where o.obj_code = a_obj_code and s.verb = a_verb
       and (s.application_id is null
            or s.application_id = (select u.application_id from user_sessions u
                                    where u.audsid = bvx_session.audsid() and u.sid = pg_backend_pid()))
       and (s.personal_group_id is null
            or exists (select 1 from personal p
                        where p.personal_id = (select c.personal_id from personal c
                                                where c.user_login = upper(session_user::text))
                          and p.personal_group_id = s.personal_group_id)
            or exists (select 1 from personal_groups_belongs b
                        where b.personal_id = (select c.personal_id from personal c
                                                where c.user_login = upper(session_user::text))
                          and b.personal_group_id = s.personal_group_id))),
    (select max(t.when_unset) = 1 from rights_tables t
      where t.obj_code = a_obj_code and (t.by_verb = a_verb or (t.by_verb is null and strpos(t.verbs, a_verb) > 0))),
    false) then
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
create or replace function bvx_rights.refuse(a_obj_code varchar, a_verb char)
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
