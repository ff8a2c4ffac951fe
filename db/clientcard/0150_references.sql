-- The references browser's own objects: the links of service types to the resource types they
-- may run on, and the links between services and resources that such a link creates.

create table if not exists service_types_wire_types (
  service_type_id bigint not null references service_types on delete cascade,
  wire_type       char(1) not null references wire_types,
  is_enabled      smallint not null default 0 check (is_enabled in (0, 1)),
  primary key (service_type_id, wire_type)
);

-- A service runs on the resources linked to it.
create table if not exists service_wires (
  service_id bigint not null references services on delete cascade,
  wire_id    bigint not null references client_wires on delete cascade,
  primary key (service_id, wire_id)
);
create index if not exists service_wires_wire_ix on service_wires (wire_id);
