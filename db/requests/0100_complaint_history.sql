-- The change history of the older complaints: the complaint card shows what changed in a
-- complaint and who changed it. Only columns the schema has are logged.
insert into lg_table_fields (table_name, column_name)
select upper(c.table_name), upper(c.column_name)
  from information_schema.columns c
 where c.table_schema = current_schema()
   and c.table_name = 'complaints'
   and c.column_name in ('client_id', 'subject', 'manager', 'state_code', 'complaint_dt', 'person_name',
                         'direction', 'method_code', 'value', 'message')
on conflict do nothing;

do $$
begin
  if to_regclass('complaints') is not null then
    drop trigger if exists complaints_lg on complaints;
    create trigger complaints_lg after insert or update or delete on complaints for each row
      execute function bvx_lg_track('complaint_id');
  end if;
end
$$;
