do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'tariff_tables_speed_ck') then
    alter table tariff_tables add constraint tariff_tables_speed_ck
      check ((speed_limit_in is null or speed_limit_in >= 0) and (speed_limit_out is null or speed_limit_out >= 0))
      not valid;
  end if;
end $$;

drop trigger if exists tariff_tables_lg on tariff_tables;
create or replace trigger tariff_tables_lg after insert or update or delete on tariff_tables for each row
  execute function bvx_lg_track('tariff_table_id');
