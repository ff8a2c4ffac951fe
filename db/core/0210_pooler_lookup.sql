-- The pooler's look-up of a staff login's SCRAM secret (pgbouncer's auth_query), so that the
-- pooler checks staff passwords itself and logs them in with the same exchange. The pooler logs
-- in as brovix_pooler, which may only call the look-up; the look-up runs as brovix_pooler_lookup,
-- which reads only the names and secrets of the cluster's logins. Neither is a superuser; only
-- staff logins are found (not a superuser, not the owner's, not a service's).
reset role;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_pooler') then
    create role brovix_pooler login;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'brovix_pooler_lookup') then
    create role brovix_pooler_lookup nologin;
  end if;
end
$$;
alter role brovix_pooler nosuperuser nocreatedb nocreaterole noinherit noreplication nobypassrls login;
alter role brovix_pooler_lookup nosuperuser nocreatedb nocreaterole noinherit noreplication nobypassrls nologin;
grant select (oid, rolname, rolpassword, rolcanlogin, rolsuper, rolvaliduntil) on pg_catalog.pg_authid to brovix_pooler_lookup;
create schema if not exists bvx_pooler authorization brovix_pooler_lookup;
revoke all on schema bvx_pooler from public;
grant usage on schema bvx_pooler to brovix_pooler;

create or replace function bvx_pooler.lookup(a_login text, out usename name, out passwd text)
returns setof record
language sql
stable
security definer
set search_path = pg_catalog, pg_temp
as $$
  select r.rolname, r.rolpassword
    from pg_catalog.pg_authid r
   where r.rolname = a_login and r.rolcanlogin and not r.rolsuper
     and (r.rolvaliduntil is null or r.rolvaliduntil > pg_catalog.now())
     and pg_catalog.pg_has_role(r.oid, 'brovix_staff', 'MEMBER')
     and not pg_catalog.pg_has_role(r.oid, 'brovix_owner', 'MEMBER')
$$;
alter function bvx_pooler.lookup(text) owner to brovix_pooler_lookup;
revoke execute on function bvx_pooler.lookup(text) from public;
grant execute on function bvx_pooler.lookup(text) to brovix_pooler;
set role brovix_owner;
