-- Named locks between sessions (Oracle's dbms_lock) over the server's advisory locks.
--
-- A lock name maps to one 64-bit advisory lock key; the handle is that key as text behind a
-- prefix, so it needs no table and no commit. Locks are held by the server session: request
-- and release are not transactional, and the server drops every lock of a session when the
-- session ends, also when the program dies. Results: 0 success, 1 timeout, 2 deadlock,
-- 3 parameter error, 4 already own (request) or do not own (release), 5 illegal handle.
create schema if not exists dbms_lock authorization brovix_owner;
grant usage on schema dbms_lock to brovix_staff;

create or replace function dbms_lock.nl_mode() returns integer language sql immutable as $$ select 1 $$;
create or replace function dbms_lock.ss_mode() returns integer language sql immutable as $$ select 2 $$;
create or replace function dbms_lock.sx_mode() returns integer language sql immutable as $$ select 3 $$;
create or replace function dbms_lock.s_mode() returns integer language sql immutable as $$ select 4 $$;
create or replace function dbms_lock.ssx_mode() returns integer language sql immutable as $$ select 5 $$;
create or replace function dbms_lock.x_mode() returns integer language sql immutable as $$ select 6 $$;
-- A timeout of maxwait seconds waits as long as it takes.
create or replace function dbms_lock.maxwait() returns integer language sql immutable as $$ select 32767 $$;

-- The handle of a lock name; the same name always gives the same handle. Expiration is kept
-- for the callers' sake: handles never expire here.
create or replace procedure dbms_lock.allocate_unique(lockname varchar, out lockhandle varchar,
                                           expiration_secs bigint default 864000)
language plpgsql
as $$
begin
  if lockname is null or lockname = '' or length(lockname) > 128 then
    perform raise_application_error(-20000, 'ORU-10003: lock name is null or too long');
  end if;
  lockhandle := 'BVXLK' || hashtextextended(lockname, 0)::text;
end
$$;

-- The advisory key of a handle; null for a handle that allocate_unique did not make.
create or replace function dbms_lock.handle_key(lockhandle varchar)
returns bigint
language plpgsql immutable
as $$
begin
  if lockhandle !~ '^BVXLK-?[0-9]{1,19}$' then
    return null;
  end if;
  return substr(lockhandle, 6)::bigint;
exception
  when numeric_value_out_of_range then
    return null;
end
$$;

-- The mode in which this session holds the key: 'ExclusiveLock', 'ShareLock' or null.
create or replace function dbms_lock.held_mode(a_key bigint)
returns text
language sql stable
as $$
  select max(l.mode) from pg_catalog.pg_locks l
   where l.locktype = 'advisory' and l.pid = pg_catalog.pg_backend_pid() and l.granted
     and l.database = (select d.oid from pg_catalog.pg_database d where d.datname = current_database())
     and l.objsubid = 1
     and l.classid::bigint = (a_key >> 32) & 4294967295
     and l.objid::bigint = a_key & 4294967295
$$;

create or replace function dbms_lock.request(lockhandle varchar, lockmode bigint default 6,
                                  timeout bigint default 32767)
returns integer
language plpgsql
-- The wait is the server's setting for the lock, which a staff login does not change itself; the
-- lock is the session's whoever takes it.
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_key bigint := dbms_lock.handle_key(lockhandle);
  v_old text := current_setting('lock_timeout');
  v_wait bigint;
  v_limit bigint;
begin
  if v_key is null then
    return 5;
  end if;
  -- Only the shared and the exclusive mode have an advisory counterpart.
  if lockmode is null or lockmode not in (4, 6) or timeout is null or timeout < 0 then
    return 3;
  end if;
  if dbms_lock.held_mode(v_key) is not null then
    return 4;
  end if;
  if timeout = 0 then
    if (lockmode = 4 and pg_try_advisory_lock_shared(v_key)) or (lockmode = 6 and pg_try_advisory_lock(v_key)) then
      return 0;
    end if;
    return 1;
  end if;
  -- The wait asked, in milliseconds (0: as long as it takes); a staff session waits no longer
  -- than its own lock limit allows, though the routine runs as the owner.
  v_wait := case when timeout >= 32767 then 0 else timeout::bigint * 1000 end;
  if pg_catalog.pg_has_role(session_user, 'brovix_staff', 'member')
     and not pg_catalog.pg_has_role(session_user, 'brovix_owner', 'member') then
    v_limit := (extract(epoch from v_old::interval) * 1000)::bigint;
    if v_limit > 0 and (v_wait = 0 or v_wait > v_limit) then
      v_wait := v_limit;
    end if;
  end if;
  begin
    perform set_config('lock_timeout', v_wait::text || 'ms', true);
    if lockmode = 4 then
      perform pg_advisory_lock_shared(v_key);
    else
      perform pg_advisory_lock(v_key);
    end if;
  exception
    -- The block's own changes, the time-out setting among them, are undone here.
    when lock_not_available then
      return 1;
    when deadlock_detected then
      return 2;
  end;
  perform set_config('lock_timeout', v_old, true);
  return 0;
end
$$;

create or replace function dbms_lock.release(lockhandle varchar)
returns integer
language plpgsql
as $$
declare
  v_key bigint := dbms_lock.handle_key(lockhandle);
  v_mode text;
begin
  if v_key is null then
    return 5;
  end if;
  v_mode := dbms_lock.held_mode(v_key);
  if v_mode is null then
    return 4;
  end if;
  if v_mode = 'ShareLock' then
    perform pg_advisory_unlock_shared(v_key);
  else
    perform pg_advisory_unlock(v_key);
  end if;
  return 0;
end
$$;
