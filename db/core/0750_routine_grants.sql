-- EXECUTE closed by default. The load grants staff the owner's routines as they are made
-- (db/000); after the last file the loader, as the superuser, calls bvx_close_routine_grants:
-- PUBLIC keeps no routine of ours, staff no trigger function (a trigger fires without it), and
-- what the owner roles make afterwards starts closed, granted one routine at a time.
create or replace procedure brovix.bvx_close_routine_grants()
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  r record;
  owner_role text;
  others text[];
begin
  if not (select rolsuper from pg_catalog.pg_roles where rolname = current_user) then
    raise exception 'bvx_close_routine_grants: run by the superuser that loads the database';
  end if;
  -- The other owner roles call the owner's common routines (errors, rights, the event log) as
  -- staff do; what staff may call, they may.
  others := array(select x from unnest(array['brovix_shell_runner', 'brovix_accounts']) x
                   where pg_catalog.to_regrole(x) is not null);
  for r in
    select p.oid, p.oid::regprocedure as sig, p.prokind,
           p.prorettype in ('pg_catalog.trigger'::regtype, 'pg_catalog.event_trigger'::regtype) as is_trigger,
           pg_catalog.pg_get_userbyid(p.proowner) = 'brovix_owner' as owners
    from pg_catalog.pg_proc p
    join pg_catalog.pg_namespace n on n.oid = p.pronamespace
    where n.nspname <> 'information_schema' and n.nspname !~ '^pg_'
      and not exists (select 1 from pg_catalog.pg_depend d
                      where d.classid = 'pg_catalog.pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e')
  loop
    execute format('revoke execute on %s %s from public',
                   case r.prokind when 'p' then 'procedure' else 'function' end, r.sig);
    if r.is_trigger then
      execute format('revoke execute on function %s from brovix_staff', r.sig);
    elsif r.owners and pg_catalog.has_function_privilege('brovix_staff', r.oid, 'execute') then
      foreach owner_role in array others loop
        execute format('grant execute on %s %s to %I',
                       case r.prokind when 'p' then 'procedure' else 'function' end, r.sig, owner_role);
      end loop;
    end if;
  end loop;
  -- The event log's side login stamps its rows with the session's staff member.
  if pg_catalog.to_regrole('brovix_event_log') is not null then
    grant execute on function brovix.bvx_current_personal_id() to brovix_event_log;
  end if;
  -- orafce's alert signal runs as its owner and reaches any session waiting on the name: only
  -- the owner's routines signal (the billing console's job break, bvx_jobs.send_break, after the
  -- job's right). Staff keep waiting on alerts.
  if pg_catalog.to_regprocedure('dbms_alert.signal(text,text)') is not null then
    revoke execute on function dbms_alert.signal(text, text) from public, brovix_staff;
    grant execute on function dbms_alert.signal(text, text) to brovix_owner;
  end if;
  foreach owner_role in array array['brovix_owner', 'brovix_shell_runner', 'brovix_accounts'] loop
    if pg_catalog.to_regrole(owner_role) is not null then
      execute format('alter default privileges for role %I revoke execute on routines from public, brovix_staff',
                     owner_role);
    end if;
  end loop;
end
$$;
revoke execute on procedure brovix.bvx_close_routine_grants() from public, brovix_staff;
