-- The version of the code search the programs ask for: 2 filters on whether a code may change
-- its call type and finds the codes without a call type.
create or replace function bvx_zpc.search_version() returns integer
language sql immutable
set search_path = brovix, pg_catalog, pg_temp
as $$ select 2 $$;

grant execute on function bvx_zpc.search_version() to brovix_staff;
