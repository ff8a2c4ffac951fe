create schema if not exists bvx_serv_wires authorization brovix_owner;
grant usage on schema bvx_serv_wires to brovix_staff;

-- Links every service of the type to every resource of the wire type in the same service group,
-- while the pair is enabled; existing links stay. No commit: the caller commits.
create or replace procedure bvx_serv_wires.create_service_wires_links(p_service_type_id bigint, p_wire_type text)
language plpgsql as $$
begin
  if not exists (select 1 from service_types_wire_types l
                  where l.service_type_id = p_service_type_id and l.wire_type = p_wire_type and l.is_enabled = 1) then
    perform raise_application_error(-20001, 'Связь типа услуги с типом ресурса не найдена или отключена');
  end if;
  insert into service_wires (service_id, wire_id)
  select s.service_id, w.wire_id
    from services s
    join client_wires w on w.service_group_id = s.service_group_id
   where s.service_type_id = p_service_type_id
     and w.wire_type = p_wire_type
  on conflict do nothing;
end;
$$;
