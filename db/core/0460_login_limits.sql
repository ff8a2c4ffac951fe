-- The server-side limits of a staff login: role settings made by the accounts' role (the
-- server's guard keeps a login from changing them itself), and a connection limit.
--   statement_timeout 5min: no screen's statement runs longer; long work asks for more
--     (bvx_session.set_work_limits).
--   lock_timeout 30s: a session waiting for another's lock gives up instead of queueing behind it.
--   idle_in_transaction_session_timeout 30min: a transaction left open ends the session; the
--     programs keep a read-only one open while a list is being read, so it is not shorter.
--   idle_session_timeout 0: the programs keep their sessions (and the side session of their own
--     transactions) open all day and would lose them; idle sessions are bounded by the
--     connection limit instead.
--   connection limit 16: a program holds its session, the side session of its own transactions
--     and, for a moment, one more (a password change, ending a hung statement); four programs at
--     once with room for a reconnect.
set role brovix_owner;
-- A setting's value in milliseconds, as the server reads it ('5min', '30s', '300ms', '1000').
create or replace function bvx_session.setting_ms(a_name text, a_value text)
returns bigint
language plpgsql stable
set search_path = pg_catalog, pg_temp
as $$
declare
  v_unit text;
  m text[];
begin
  select s.unit into v_unit from pg_catalog.pg_settings s where s.name = a_name;
  m := pg_catalog.regexp_match(pg_catalog.btrim(a_value), '^([0-9]+)\s*(ms|s|min|h|d)?$');
  if m is null then
    return null;
  end if;
  return m[1]::bigint * case coalesce(m[2], v_unit) when 'ms' then 1 when 's' then 1000 when 'min' then 60000
                                                    when 'h' then 3600000 when 'd' then 86400000 else 1 end;
end
$$;

revoke execute on function bvx_session.setting_ms(text, text) from public;
grant execute on function bvx_session.setting_ms(text, text) to brovix_accounts;

reset role;
create or replace function bvx_user.login_limits()
returns table (name text, setting text)
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
  values ('statement_timeout', '5min'), ('lock_timeout', '30s'),
         ('idle_in_transaction_session_timeout', '30min'), ('idle_session_timeout', '0')
$$;

create or replace function bvx_user.login_connection_limit()
returns integer
language sql immutable
set search_path = pg_catalog, pg_temp
as $$ select 16 $$;

-- The staff logins the limits are for: members of brovix_staff that log in (or are locked
-- staff logins named by personal), no superuser and none of the owner roles; a_role limits the
-- answer to one role.
create or replace function bvx_user.limited_logins(a_role name default null)
returns setof name
language sql stable
set search_path = pg_catalog, pg_temp
as $$
  select r.rolname from pg_catalog.pg_roles r
   where (a_role is null or r.rolname = a_role)
     and not r.rolsuper
     and r.rolname not in ('brovix_staff', 'brovix_owner', 'brovix_accounts', 'brovix_admin')
     and pg_catalog.pg_has_role(r.oid, 'brovix_staff', 'MEMBER')
     and not pg_catalog.pg_has_role(r.oid, 'brovix_owner', 'MEMBER')
     and not pg_catalog.pg_has_role(r.oid, 'brovix_accounts', 'MEMBER')
     and (r.rolcanlogin
          or exists (select 1 from brovix.personal p where p.user_login = pg_catalog.upper(r.rolname::text)))
$$;

-- What a login misses of the limits: each setting it lacks or has looser than the limit (a
-- tighter one, as an administrator may set, stays), and the connection limit.
create or replace function bvx_user.missing_limits(a_role name)
returns table (name text, setting text)
language sql stable
set search_path = pg_catalog, pg_temp
as $$
  with own as (
    select pg_catalog.split_part(c, '=', 1) as name, pg_catalog.substr(c, pg_catalog.strpos(c, '=') + 1) as value
      from pg_catalog.pg_db_role_setting s, pg_catalog.unnest(s.setconfig) c
     where s.setrole = (select r.oid from pg_catalog.pg_roles r where r.rolname = a_role) and s.setdatabase = 0
  )
  select l.name, l.setting from bvx_user.login_limits() l
   where not exists (select 1 from own o
                      where o.name = l.name
                        and (l.setting = '0'
                             or bvx_session.setting_ms(o.name, o.value) between 1 and bvx_session.setting_ms(l.name, l.setting)))
  union all
  select 'connection limit', bvx_user.login_connection_limit()::text
    from pg_catalog.pg_roles r
   where r.rolname = a_role and (r.rolconnlimit < 0 or r.rolconnlimit > bvx_user.login_connection_limit())
$$;

-- Gives the staff logins (a_role: one of them; null: all) what they miss of the limits. Changes
-- nothing for a login that has them, so that it can run at every load and for every new login.
create or replace function bvx_user.apply_login_limits(a_role name default null)
returns integer
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  r record;
  n integer := 0;
begin
  for r in
    select l.rolname, m.name, m.setting
      from bvx_user.limited_logins(a_role) l(rolname)
      cross join lateral bvx_user.missing_limits(l.rolname) m
  loop
    if r.name = 'connection limit' then
      execute pg_catalog.format('alter role %I connection limit %s', r.rolname, r.setting::integer);
    else
      execute pg_catalog.format('alter role %I set %I = %L', r.rolname, r.name, r.setting);
    end if;
    n := n + 1;
  end loop;
  return n;
end
$$;

-- A login named by a staff row gets its limits as the row names it (bvx_user.create_user, the
-- demo's and the tests' staff).
create or replace function bvx_user.personal_login_limits_t()
returns trigger
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  v_role name;
begin
  select r.rolname into v_role from pg_catalog.pg_roles r where pg_catalog.upper(r.rolname::text) = new.user_login;
  if v_role is not null then
    perform bvx_user.apply_login_limits(v_role);
  end if;
  return null;
end
$$;
alter function bvx_user.login_limits() owner to brovix_accounts;
alter function bvx_user.login_connection_limit() owner to brovix_accounts;
alter function bvx_user.limited_logins(name) owner to brovix_accounts;
alter function bvx_user.missing_limits(name) owner to brovix_accounts;
alter function bvx_user.apply_login_limits(name) owner to brovix_accounts;
alter function bvx_user.personal_login_limits_t() owner to brovix_accounts;
revoke execute on function bvx_user.login_limits(), bvx_user.login_connection_limit(),
  bvx_user.limited_logins(name), bvx_user.missing_limits(name), bvx_user.apply_login_limits(name),
  bvx_user.personal_login_limits_t() from public;
grant select (user_login) on brovix.personal to brovix_accounts;
create or replace trigger personal_login_limits after insert or update of user_login on brovix.personal
  for each row when (new.user_login is not null) execute function bvx_user.personal_login_limits_t();
set role brovix_owner;

-- The longer statement limit of a named kind of long work, for the calling session: the kind's
-- fixed limit, or a_statement_ms when it is shorter. 'office' goes back to the login's own
-- limit. A session of a login without a limit of its own (the owner's, the loader's) takes the
-- kind's limit as well. The session's change is the server's: a staff login may not set these
-- settings itself.
create or replace function bvx_session.set_work_limits(a_kind varchar, a_statement_ms bigint default null)
returns varchar
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_own bigint := bvx_session.own_limit_ms('statement_timeout');
  v_max bigint;
  v_ms bigint;
begin
  v_max := case lower(a_kind)
             when 'office' then coalesce(v_own, 0)
             when 'report' then 30 * 60000
             when 'import' then 60 * 60000
             when 'bill_run' then 60 * 60000
             -- a job started to run at once in the session (rating, the month's charges, mailing)
             when 'month_jobs' then 2 * 3600000
           end;
  if v_max is null then
    perform raise_application_error(-20160, 'Неизвестный вид работы: ' || coalesce(a_kind, 'null'));
  end if;
  v_ms := case when a_statement_ms > 0 and (v_max = 0 or a_statement_ms < v_max) then a_statement_ms else v_max end;
  return set_config('statement_timeout', v_ms::text, false);
end
$$;

-- The session's wait for a lock, in milliseconds: never longer than the login's own limit (a
-- login without one may wait as it asks, 0 without limit).
create or replace function bvx_session.set_lock_wait(a_ms bigint)
returns varchar
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_own bigint := bvx_session.own_limit_ms('lock_timeout');
  v_ms bigint := greatest(coalesce(a_ms, 0), 0);
begin
  if v_own is not null and (v_ms = 0 or v_ms > v_own) then
    v_ms := v_own;
  end if;
  return set_config('lock_timeout', v_ms::text, false);
end
$$;

-- The login's own limit of a setting (its role setting), in milliseconds; null when it has none.
create or replace function bvx_session.own_limit_ms(a_name text)
returns bigint
language sql stable
set search_path = pg_catalog, pg_temp
as $$
  select nullif(bvx_session.setting_ms(a_name, pg_catalog.substr(c, pg_catalog.length(a_name) + 2)), 0)
    from pg_catalog.pg_db_role_setting s, pg_catalog.unnest(s.setconfig) c
   where s.setrole = (select r.oid from pg_catalog.pg_roles r where r.rolname = session_user)
     and s.setdatabase in (0, (select d.oid from pg_catalog.pg_database d where d.datname = pg_catalog.current_database()))
     and c like a_name || '=%'
   order by s.setdatabase desc
   limit 1
$$;
revoke execute on function bvx_session.own_limit_ms(text) from public;
revoke execute on function bvx_session.set_work_limits(varchar, bigint), bvx_session.set_lock_wait(bigint) from public;
grant execute on function bvx_session.set_work_limits(varchar, bigint), bvx_session.set_lock_wait(bigint)
  to brovix_staff, brovix_owner;
