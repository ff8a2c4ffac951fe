-- Routines the client search and the HTML client card call.

-- The client an object belongs to, from the first link given (client, contract, service group,
-- service, resource); null when none leads to a client.
create or replace function bvx_get.client_by_any_link(a_client_id bigint, a_contract_id bigint, a_service_group_id bigint,
                                           a_service_id bigint, a_wire_id bigint)
returns bigint
language sql stable
as $$
  select coalesce(
    a_client_id,
    (select cc.client_id from client_contracts cc where cc.contract_id = a_contract_id),
    (select cc.client_id from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
      where sg.service_group_id = a_service_group_id),
    (select cc.client_id from services s join service_groups sg on sg.service_group_id = s.service_group_id
       join client_contracts cc on cc.contract_id = sg.contract_id
      where s.service_id = a_service_id),
    (select cc.client_id from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id
       join client_contracts cc on cc.contract_id = sg.contract_id
      where w.wire_id = a_wire_id))
$$;

-- A contract parameter as shown (null when the contract has none of that code).
create or replace function bvx_client_fmt.contract_param(a_contract_id bigint, a_param_code varchar)
returns varchar
language sql stable
as $$
  select bvx_fmt.param(p.param_code, p.value)
    from contract_params p
   where p.contract_id = a_contract_id and p.param_code = a_param_code
$$;

-- A dotted IPv4 address as a number; an error for anything else.
create or replace function ip_to_num(a_ip varchar)
returns numeric
language plpgsql immutable strict
as $$
declare
  parts text[];
  n numeric := 0;
  i integer;
begin
  if a_ip !~ '^\s*\d{1,3}(\.\d{1,3}){3}\s*$' then
    perform raise_application_error(-20110, 'Неверный IP-адрес: ' || a_ip);
  end if;
  parts := string_to_array(btrim(a_ip), '.');
  for i in 1..4 loop
    if parts[i]::integer > 255 then
      perform raise_application_error(-20110, 'Неверный IP-адрес: ' || a_ip);
    end if;
    n := n * 256 + parts[i]::integer;
  end loop;
  return n;
end
$$;

-- The client's first contract (the oldest open one, else the oldest); null without contracts.
create or replace function get_contract_by_client(a_client_id bigint)
returns bigint
language sql stable
as $$
  select cc.contract_id
    from client_contracts cc
   where cc.client_id = a_client_id
   order by (cc.end_dt is not null), cc.begin_dt, cc.contract_id
   limit 1
$$;

-- The names of the resources of a contract, joined by ", " in name order.
create or replace function get_wire_names_by_contract_id(a_contract_id bigint)
returns varchar
language sql stable
as $$
  select string_agg(w.name, ', ' order by w.name)
    from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id
   where sg.contract_id = a_contract_id
$$;
