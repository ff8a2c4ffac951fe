-- The settings every session of the database runs with. Kept on the database itself, so that
-- psql and the programs see the same; settings of a database are not copied with it as a
-- template, so a copy calls this again.
create or replace procedure brovix.bvx_apply_database_settings()
language plpgsql
as $$
declare
  v_role text;
  v_fn regprocedure;
begin
  execute format('alter database %I set search_path = brovix, oracle, pg_catalog, public',
                 current_database());
  execute format('alter database %I set datestyle = ''ISO, DMY''', current_database());
  execute format('alter database %I set standard_conforming_strings = on', current_database());
  -- Privileges of a database are not copied with it either. Only the owner roles make
  -- temporary objects: a table, view or function a login made in pg_temp would be found by
  -- name in the owner's routines and run as the owner.
  execute format('revoke temporary on database %I from public', current_database());
  if to_regrole('brovix_staff') is not null then
    execute format('revoke temporary on database %I from brovix_staff', current_database());
    execute format('grant connect on database %I to brovix_staff', current_database());
  end if;
  -- Large objects are no part of the suite: no login makes, writes or reads one (pg_catalog's
  -- functions of them are PUBLIC's by default).
  for v_fn in
    select p.oid::regprocedure from pg_catalog.pg_proc p
     where p.pronamespace = 'pg_catalog'::regnamespace and (p.proname like 'lo\_%' or p.proname in ('loread', 'lowrite'))
  loop
    execute format('revoke execute on function %s from public', v_fn);
  end loop;
  -- A copy's server jobs are its own: their names and steps named the database they were made
  -- in, whose agent-free copy would otherwise run them there. Only a superuser (the loader, a
  -- restore) writes pgAgent's tables.
  if to_regclass('pgagent.pga_jobstep') is not null
     and (select r.rolsuper from pg_catalog.pg_roles r where r.rolname = current_user) then
    update pgagent.pga_job j
       set jobname = pg_catalog.regexp_replace(j.jobname, '^brovix:[^:]*:', 'brovix:' || current_database() || ':')
     where j.jobname like 'brovix:%' and pg_catalog.split_part(j.jobname, ':', 2) <> current_database();
    update pgagent.pga_jobstep s
       set jstconnstr = '', jstdbname = current_database()
     where s.jstcode = 'call bvx_jobs.run_job(' || s.jstjobid || ')'
       and (s.jstconnstr <> '' or s.jstdbname is distinct from current_database());
  end if;
  foreach v_role in array array['brovix_owner', 'brovix_shell_runner', 'brovix_accounts'] loop
    if to_regrole(v_role) is not null then
      execute format('grant temporary on database %I to %I', current_database(), v_role);
    end if;
  end loop;
end
$$;
revoke execute on procedure brovix.bvx_apply_database_settings() from public, brovix_staff;
