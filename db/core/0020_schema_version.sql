-- The schema version of the database and the upgrade steps applied to it, kept by tools/bxdb:
-- a load records the version of its files and marks every step of db/upgrade/ as applied (its
-- files make the tables as the steps leave them); an upgrade applies each step once.
-- The upgrade runs this file first, over databases made before it existed.
create table if not exists brovix.schema_version (
  id          smallint primary key default 1 check (id = 1),
  version     varchar(64) not null,
  loaded_dt   timestamp(0) not null default localtimestamp(0),
  upgraded_dt timestamp(0)
);

create table if not exists brovix.schema_steps (
  step       varchar(200) primary key,
  applied_dt timestamp(0) not null default localtimestamp(0),
  -- 1: made by the load's files, never run as a step.
  at_load    smallint not null default 0 check (at_load in (0, 1))
);

-- Before the files are re-applied, everything of our schemas goes back to the owner, so that the
-- files may replace and grant it again: routines that a file hands to another owner (the account,
-- shell and log roles; the file hands them over again), and tables that a routine run by the
-- superuser made (the partitions of a usage load by bxdb). Run by the cluster's superuser.
create or replace procedure brovix.bvx_upgrade_take_ownership()
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  r record;
begin
  for r in
    select p.oid::regprocedure sig, p.prokind
      from pg_catalog.pg_proc p
      join pg_catalog.pg_namespace n on n.oid = p.pronamespace
     where p.proowner <> 'brovix_owner'::regrole
       and n.nspowner = 'brovix_owner'::regrole
       and not exists (select 1 from pg_catalog.pg_depend d
                        where d.classid = 'pg_catalog.pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e')
  loop
    execute format('alter %s %s owner to brovix_owner',
                   case r.prokind when 'p' then 'procedure' else 'function' end, r.sig);
  end loop;
  for r in
    select c.oid::regclass rel, c.relkind
      from pg_catalog.pg_class c
      join pg_catalog.pg_namespace n on n.oid = c.relnamespace
     where c.relowner <> 'brovix_owner'::regrole
       and n.nspowner = 'brovix_owner'::regrole
       and c.relkind in ('r', 'p', 'v', 'm', 'S', 'f')
       and not exists (select 1 from pg_catalog.pg_depend d
                        where d.classid = 'pg_catalog.pg_class'::regclass and d.objid = c.oid
                          and (d.deptype = 'e' or (c.relkind = 'S' and d.deptype in ('a', 'i'))))
  loop
    execute format('alter %s %s owner to brovix_owner',
                   case r.relkind when 'S' then 'sequence' when 'v' then 'view' when 'm' then 'materialized view'
                                  when 'f' then 'foreign table' else 'table' end, r.rel);
  end loop;
end
$$;
revoke execute on procedure brovix.bvx_upgrade_take_ownership() from public, brovix_staff;
