

create or replace procedure zntrs_activate_client(a_client_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  update zntrs_subscribers set is_activated = 1
   where client_id = a_client_id and is_abonent = 1 and is_activated = 0
     and not exists (select 1 from zntrs_deleted_clients d where d.client_id = a_client_id);
  if not found then
    perform raise_application_error(-20993, 'Клиент не является неактивированным абонентом');
  end if;
end
$$;
