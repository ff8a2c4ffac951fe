-- The services of a client of one service class, as the reports of the client's usage take them
-- (bvx_call_reports).
create or replace function bvx_client_reports.client_services(a_client_id bigint, a_service_class varchar)
returns table (service_id bigint, service_name varchar, service_group_name varchar, contract_name varchar,
               client_name varchar)
language sql stable
as $$
  select s.service_id, st.name, sg.name, cc.ident, c.code
    from client_contracts cc
    join clients c on c.client_id = cc.client_id
    join service_groups sg on sg.contract_id = cc.contract_id
    join services s on s.service_group_id = sg.service_group_id
    join service_types st on st.service_type_id = s.service_type_id
   where cc.client_id = a_client_id and st.service_class = a_service_class
$$;
