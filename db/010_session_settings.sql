-- The settings every session of the database runs with. Kept on the database itself, so that
-- psql and the programs see the same; settings of a database are not copied with it as a
-- template, so a copy calls this again.
create procedure brovix.bvx_apply_database_settings()
language plpgsql
as $$
begin
  execute format('alter database %I set search_path = brovix, oracle, pg_catalog, public',
                 current_database());
  execute format('alter database %I set datestyle = ''ISO, DMY''', current_database());
  execute format('alter database %I set standard_conforming_strings = on', current_database());
end
$$;
revoke execute on procedure brovix.bvx_apply_database_settings() from public, brovix_staff;
