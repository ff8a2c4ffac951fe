-- Whether the server still works the old way. PostgreSQL has no row addresses, so the job
-- tables of billing calls and of Internet records are keyed by (call_dt, call_id): referring
-- to their rows by row id is deprecated here from the start. The rating of this database has
-- no third ("ph") side of calls.
create schema if not exists bvx_deprecated;
grant usage on schema bvx_deprecated to brovix_staff;

create or replace function bvx_deprecated.jt_bc_row_id()
returns boolean
language sql immutable
as $$ select true $$;

create or replace function bvx_deprecated.jt_ist_row_id()
returns boolean
language sql immutable
as $$ select true $$;

create or replace function use_ext_reg_call()
returns boolean
language sql immutable
as $$ select false $$;
