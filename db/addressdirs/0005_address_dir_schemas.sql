-- The schemas of the address directories' routines: the federal register FIAS (its search and
-- the addresses on its objects) and the checks of the own directories of cities and streets.
-- Made apart from the routines: their files are run again over a loaded database.
create schema if not exists bvx_fias;
grant usage on schema bvx_fias to brovix_staff;
create schema if not exists bvx_address_dirs;
grant usage on schema bvx_address_dirs to brovix_staff;
