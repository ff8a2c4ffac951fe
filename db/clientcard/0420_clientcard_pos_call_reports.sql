-- The finance program's reports of one client's usage: the rated calls of the client's telephony
-- services, and the calls or the traffic summed by zone. Read-only functions whose options are
-- their arguments; the period is half-open [a_from, a_to) (the caller passes the day after the
-- last day), a null bound is open.

-- The services of a client of one service class.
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
