create schema if not exists bvx_c1;
grant usage on schema bvx_c1 to brovix_staff;

-- The documents chosen for the export in this session (its bills_tmp), for views that cannot
-- name a session's temporary table themselves.
create or replace function bvx_c1.chosen_bills()
returns setof bigint
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if to_regclass('pg_temp.bills_tmp') is null then
    return;
  end if;
  return query execute 'select bill_id from pg_temp.bills_tmp';
end
$$;
