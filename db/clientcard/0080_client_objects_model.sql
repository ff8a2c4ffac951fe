-- The rest of the client object model: lock periods of services and resources, the links
-- between services and resources, dated parameters of resources, the staff lists of a client,
-- and the per-session tables through which the screens hand lists of objects to the routines.

-- Kinds of locks (object_type: 'S' services, 'W' resources, null both).
create table if not exists lock_types (
  code        varchar(32) primary key,
  name        varchar(256) not null,
  description varchar(1000),
  is_auto     smallint not null default 0 check (is_auto in (0, 1)),
  object_type char(1)
);
insert into lock_types (code, name) values ('default', 'Блокировка') on conflict do nothing;

-- A lock of a service from begin_dt; an open end_dt locks until further notice.
create table if not exists locked_services (
  service_id bigint not null references services on delete cascade,
  begin_dt   timestamp(0) not null default localtimestamp(0),
  end_dt     timestamp(0),
  remark     varchar(128),
  lock_type  varchar(32) not null default 'default' references lock_types,
  create_dt  timestamp(0) not null default localtimestamp(0),
  owner      bigint,
  changed    timestamp(0),
  changer    bigint,
  primary key (service_id, begin_dt),
  check (end_dt is null or end_dt >= begin_dt)
);

-- A lock of a resource; is_charge keeps the periodic charges running during it.
create table if not exists locked_client_wires (
  wire_id   bigint not null references client_wires on delete cascade,
  begin_dt  timestamp(0) not null default localtimestamp(0),
  end_dt    timestamp(0),
  remark    varchar(128),
  lock_type varchar(32) not null default 'default' references lock_types,
  is_charge smallint not null default 0 check (is_charge in (0, 1)),
  create_dt timestamp(0) not null default localtimestamp(0),
  owner     bigint,
  changed   timestamp(0),
  changer   bigint,
  primary key (wire_id, begin_dt),
  check (end_dt is null or end_dt >= begin_dt)
);

-- One row per period in which a resource serves a service; qty is how many it counts for.
create sequence if not exists service_client_wires_seq;
create table if not exists service_client_wires (
  service_client_wire_id bigint primary key default nextval('service_client_wires_seq'),
  wire_id                bigint not null references client_wires on delete cascade,
  service_id             bigint not null references services on delete cascade,
  qty                    numeric,
  begin_dt               timestamp(0) not null default localtimestamp(0),
  end_dt                 timestamp(0),
  check (end_dt is null or end_dt >= begin_dt)
);
create index if not exists service_client_wires_wire_ix on service_client_wires (wire_id);
create index if not exists service_client_wires_service_ix on service_client_wires (service_id);

-- Dated parameters of a resource.
create sequence if not exists client_wire_params_seq;
create table if not exists client_wire_params (
  client_wire_param_id bigint primary key default nextval('client_wire_params_seq'),
  wire_id              bigint not null references client_wires on delete cascade,
  param_code           varchar(64) not null references parameter_types,
  begin_date           timestamp(0) not null default localtimestamp(0)::date,
  end_date             timestamp(0),
  value                varchar(4000) not null,
  check (end_date is null or end_date >= begin_date)
);
create index if not exists client_wire_params_wire_ix on client_wire_params (wire_id);
create index if not exists client_wire_params_code_ix on client_wire_params (param_code, begin_date);

-- Staff who may see a private client, one list per client and one per client group.
create table if not exists personal_clients (
  personal_id bigint not null references personal on delete cascade,
  client_id   bigint not null references clients on delete cascade,
  primary key (personal_id, client_id),
  -- ---- staff lists
  action char(1)
);
create index if not exists personal_clients_client_ix on personal_clients (client_id);
create table if not exists personal_client_groups (
  personal_id     bigint not null references personal on delete cascade,
  client_group_id bigint not null references client_groups on delete cascade,
  primary key (personal_id, client_group_id),
  action char(1)
);
create index if not exists personal_client_groups_group_ix on personal_client_groups (client_group_id);

-- Archive actions per table; the client list offers archiving when CLIENTS has one.
create table if not exists arc_actions (
  arc_action_id bigint primary key,
  table_name    varchar(64) not null,
  name          varchar(256) not null
);

-- Indexes on the foreign keys that the screens and routines filter by.
create index if not exists services_dep_ix on services (dep_service_id);
create index if not exists services_aux_contract_ix on services (aux_contract_id);
create index if not exists client_wires_prev_ix on client_wires (prev_wire_id);
create index if not exists client_wires_account_ix on client_wires (account_id);
create index if not exists client_wires_reserved_client_ix on client_wires (reserved_client_id);
create index if not exists service_groups_par_ix on service_groups (par_service_group_id);
create index if not exists service_groups_account_ix on service_groups (account_id);
create index if not exists clients_prev_ix on clients (prev_client_id);
create index if not exists clients_client_group_ix on clients (client_group_id);

-- Per-session lists of objects for the bulk routines and the list selects.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('service_groups_temp', 'service_group_id bigint not null, cause bigint not null default 0, '
     'primary key (service_group_id, cause)', 'preserve rows'),
  ('client_wires_temp', 'name varchar(256), is_active smallint, no_ext smallint, wire_type char(1), '
     'source_id bigint, begin_dt timestamp(0), end_dt timestamp(0), wire_rowid varchar(64), wire_id bigint, '
     'cause bigint, remark varchar(1000), old_wire_id bigint, old_begin_dt timestamp(0), old_end_dt timestamp(0), '
     'operator_id bigint, op_type bigint, close_old_wire smallint, trans_rebill smallint, del_old_wire smallint, '
     'new_wire_id bigint, close_date timestamp(0), check_exists smallint, move_srv_gr_id bigint, '
     'copy_options bigint, move_dep smallint, copy_www_login_suf varchar(64)', 'preserve rows'),
  ('free_wires_tmp', 'id bigint primary key, code varchar(16)', 'preserve rows'),
  ('client_contracts_temp', 'contract_id bigint not null, cause bigint not null default 0, error varchar(4000), primary key (contract_id, cause)', 'preserve rows'),
  ('services_temp', 'services_temp_id bigserial primary key, service_id bigint not null, cause bigint, '
     'bill_entry_id bigint, qty numeric', 'preserve rows'),
  ('contract_open_close_tmp', 'contract_id bigint primary key, err_msg varchar(4000), result smallint, '
     'processed smallint', 'preserve rows'),
  ('service_group_open_close_tmp', 'service_group_id bigint primary key, err_msg varchar(4000), result smallint, '
     'processed smallint', 'preserve rows'),
  ('services_open_close_tmp', 'service_id bigint primary key, err_msg varchar(512), result smallint, '
     'processed smallint', 'preserve rows'),
  ('wires_open_close_tmp', 'wire_id bigint primary key, err_msg varchar(512), result smallint, '
     'processed smallint', 'preserve rows'),
  ('i031_renew_cntr_params', 'contract_id bigint, new_contract_id bigint, begin_dt timestamp(0) not null, '
     'srv_begin_dt timestamp(0) not null, srv_end_dt timestamp(0), ident varchar(256) not null', 'preserve rows')
on conflict do nothing;
