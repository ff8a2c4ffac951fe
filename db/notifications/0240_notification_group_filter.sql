-- The only-selected-groups mode of manual sending: bit 0 of the processing options, switched on
-- its own so that the other option bits stay as they are.
create or replace procedure bvx_notifications.set_only_selected_groups(a_on boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('notification_process_options', 'E');
  insert into notification_process_options (options_id) values (1) on conflict do nothing;
  update notification_process_options
     set process_options = case when coalesce(a_on, false) then process_options | 1 else process_options & ~1 end
   where options_id = 1;
end
$$;
