-- Deletes free resources; one that was ever in use (it has history) is refused with its name.
create or replace procedure zntrs_delete_free_wires(a_wire_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name varchar;
begin
  perform bvx_rights.check('zntrs_actual_wires', 'D');
  select cw.name into v_name from client_wires cw
   where cw.wire_id = any(a_wire_ids)
     and (cw.service_group_id is not null
          or exists (select 1 from client_wires p where p.prev_wire_id = cw.wire_id)
          or exists (select 1 from brovix.billing_stat s where s.wire_id = cw.wire_id))
   limit 1;
  if v_name is not null then
    perform raise_application_error(-20991, 'Ресурс ' || v_name || ' используется, удалить его нельзя');
  end if;
  delete from client_wire_params where wire_id = any(a_wire_ids);
  delete from client_wires where wire_id = any(a_wire_ids);
end
$$;
