-- The pass of a split export (the params_tmp row of code 'd') for installations' views, which
-- cannot name a session's temporary table themselves; null outside an export.
create or replace function bvx_c1.chosen_pass()
returns bigint
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if to_regclass('pg_temp.params_tmp') is null then
    return null;
  end if;
  return (select id from pg_temp.params_tmp where code = 'd' order by id limit 1);
end
$$;

grant execute on function bvx_c1.chosen_pass() to brovix_staff;
