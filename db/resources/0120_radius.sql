-- What the RADIUS and DHCP side of the network writes: the server's event log, the devices that
-- asked for an address and wait to be bound to a client, and the addresses handed out from the
-- pools; and the binding of a waiting device to its client.

create table if not exists radius_log_result_codes (
  result_code      bigint primary key,
  name             varchar(256) not null,
  radius_code      bigint,
  radius_code_desc varchar(256)
);

create sequence if not exists radius_log_seq;
create table if not exists radius_log (
  rad_log_id bigint primary key default nextval('radius_log_seq'),
  create_dt  timestamp(0) not null default localtimestamp(0),
  type       varchar(32),
  note       varchar(4000),
  result     bigint
);
create index if not exists radius_log_dt_ix on radius_log (create_dt);

create sequence if not exists radius_ready_to_assign_seq;
create table if not exists radius_ready_to_assign (
  rrta_id          bigint primary key default nextval('radius_ready_to_assign_seq'),
  client_id        bigint references clients on delete cascade,
  service_group_id bigint references service_groups on delete cascade,
  source_id        bigint not null references sources on delete cascade,
  ip_address       varchar(39),
  state            char(1) not null,
  state_dt         timestamp(0),
  pre_state_dt     timestamp(0),
  wire_id          bigint references client_wires on delete set null,
  client_mac       varchar(17),
  switch_port_id   bigint references client_wires on delete set null,
  ip_pool_name_id  bigint references ip_pool_names on delete set null
);

create table if not exists radius_pool_ip_addresses (
  source_id       bigint not null references sources on delete cascade,
  ip_address      varchar(39) not null,
  state           char(1) not null,
  state_dt        timestamp(0),
  pre_state_dt    timestamp(0),
  wire_id         bigint references client_wires on delete set null,
  client_mac      varchar(17),
  switch_port_id  bigint references client_wires on delete set null,
  ip_pool_name_id bigint references ip_pool_names on delete set null,
  primary key (source_id, ip_address)
);

create schema if not exists bvx_dhcp authorization brovix_owner;
grant usage on schema bvx_dhcp to brovix_staff;

-- Binds the waiting device (MAC, address) to the client: the pool address is marked assigned
-- ('A') to the device and the resource, and the device leaves the waiting list. The resource is
-- the row's own, else the address resource of the service group (a_service_group_id, 0 for
-- none). A device without a resource to bind to is refused.
create or replace function bvx_dhcp.assign_mac_to_client(a_service_group_id bigint, a_ip_address varchar,
                                                         a_client_mac varchar)
returns void
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r      radius_ready_to_assign%rowtype;
  v_wire bigint;
begin
  select * into r from radius_ready_to_assign
   where ip_address is not distinct from a_ip_address and client_mac is not distinct from a_client_mac
   order by rrta_id limit 1 for update;
  if not found then
    raise exception 'Устройство % (%) не ожидает привязки', a_client_mac, a_ip_address;
  end if;
  v_wire := r.wire_id;
  if v_wire is null and coalesce(a_service_group_id, 0) > 0 then
    select min(cw.wire_id) into v_wire from client_wires cw
     where cw.service_group_id = a_service_group_id and cw.source_id = r.source_id and cw.name = a_ip_address;
  end if;
  if v_wire is null then
    raise exception 'Не найден ресурс клиента для адреса %', a_ip_address;
  end if;
  insert into radius_pool_ip_addresses (source_id, ip_address, state, state_dt, wire_id, client_mac, switch_port_id,
                                        ip_pool_name_id)
  values (r.source_id, a_ip_address, 'A', localtimestamp(0), v_wire, a_client_mac, r.switch_port_id, r.ip_pool_name_id)
  on conflict (source_id, ip_address) do update
    set pre_state_dt = radius_pool_ip_addresses.state_dt, state = 'A', state_dt = excluded.state_dt,
        wire_id = excluded.wire_id, client_mac = excluded.client_mac,
        switch_port_id = coalesce(excluded.switch_port_id, radius_pool_ip_addresses.switch_port_id),
        ip_pool_name_id = coalesce(excluded.ip_pool_name_id, radius_pool_ip_addresses.ip_pool_name_id);
  delete from radius_ready_to_assign where rrta_id = r.rrta_id;
end
$$;
grant execute on all functions in schema bvx_dhcp to brovix_staff;
