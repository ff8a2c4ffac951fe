-- Roles, extension and schema of the Brovix database.
-- Roles belong to the whole cluster, so they may exist already (a second database).
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_owner') then
    create role brovix_owner nologin;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'brovix_staff') then
    create role brovix_staff nologin;
  end if;
  execute format('grant create, temporary on database %I to brovix_owner', current_database());
  -- Staff make no temporary objects: the owner's routines make the session's tables for them.
  execute format('grant connect on database %I to brovix_staff', current_database());
  execute format('revoke temporary on database %I from public, brovix_staff', current_database());
end
$$;

create extension if not exists orafce;
-- The statements' counters of the SQL statistics pages, read only through bvx_dbtools (the
-- extension's views would show a login the texts of its own statements alone).
do $$
begin
  if exists (select 1 from pg_available_extensions where name = 'pg_stat_statements') then
    create extension if not exists pg_stat_statements with schema public;
    revoke all on public.pg_stat_statements, public.pg_stat_statements_info from public;
    revoke execute on function public.pg_stat_statements(boolean), public.pg_stat_statements_info() from public;
  end if;
end
$$;

create schema if not exists brovix authorization brovix_owner;
grant usage on schema brovix to brovix_staff;
grant usage on schema oracle to brovix_staff;
set role brovix_owner;
set search_path = brovix, oracle, pg_catalog, public;
-- Staff read the tables; what they may write is granted table by table after the rights
-- (db/core/0170_rights_tables.sql), the rest they write through routines.
alter default privileges in schema brovix grant select on tables to brovix_staff;
alter default privileges in schema brovix grant usage, select on sequences to brovix_staff;
-- During the load the owner's routines are granted to staff as they are made, never to PUBLIC;
-- the loader closes this default after the last file (db/core/0750_routine_grants.sql).
alter default privileges revoke execute on routines from public;
alter default privileges grant execute on routines to brovix_staff;

-- Parameters of routines that hold ids or integers are bigint: the programs bind 64-bit
-- integers, which no integer parameter takes (32-bit binds still reach bigint).
