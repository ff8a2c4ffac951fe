-- What the client search and the HTML client card read besides the client objects: the
-- additional group memberships, contact persons and contacts, client and contract parameters,
-- the parameters of service groups and resources, number and address ranges of resources,
-- complaints, notes, the administrators' custom filters of the client list, and the few columns
-- the search reads on tables made elsewhere.

create table if not exists clients_groups_belongs (
  client_id       bigint not null references clients on delete cascade,
  client_group_id bigint not null references client_groups on delete cascade,
  primary key (client_id, client_group_id)
);
create index if not exists clients_groups_belongs_group_ix on clients_groups_belongs (client_group_id);

create sequence if not exists contact_persons_seq;
create table if not exists contact_persons (
  person_id  bigint primary key default nextval('contact_persons_seq'),
  client_id  bigint not null references clients on delete cascade,
  last_name  varchar(128) not null,
  first_name varchar(128),
  sec_name   varchar(128),
  position   varchar(256)
);
create index if not exists contact_persons_client_ix on contact_persons (client_id);

-- Contacts and parameters are values of parameter types (phones, e-mail, passport...).
create table if not exists person_contacts (
  person_id  bigint not null references contact_persons on delete cascade,
  param_code varchar(64) not null references parameter_types,
  value      varchar(4000) not null,
  primary key (person_id, param_code, value)
);

create table if not exists client_contacts (
  client_id  bigint not null references clients on delete cascade,
  param_code varchar(64) not null references parameter_types,
  value      varchar(4000) not null,
  primary key (client_id, param_code, value)
);

create table if not exists client_params (
  client_id  bigint not null references clients on delete cascade,
  param_code varchar(64) not null references parameter_types,
  value      varchar(4000) not null,
  primary key (client_id, param_code)
);
create index if not exists client_params_code_ix on client_params (param_code);

create table if not exists contract_params (
  contract_id bigint not null references client_contracts on delete cascade,
  param_code  varchar(64) not null references parameter_types,
  value       varchar(4000) not null,
  primary key (contract_id, param_code)
);

create table if not exists service_group_params (
  service_group_id bigint not null references service_groups on delete cascade,
  param_code       varchar(64) not null references parameter_types,
  value            varchar(4000) not null,
  primary key (service_group_id, param_code)
);

-- The parameters of resources (client_wire_params) come with the client objects' model.

-- A resource that stands for a range (a block of numbers, a subnet): the range as numbers.
create table if not exists client_wires_ext (
  wire_id    bigint primary key references client_wires on delete cascade,
  range_from numeric not null,
  range_to   numeric not null,
  check (range_to >= range_from)
);
create index if not exists client_wires_ext_range_ix on client_wires_ext (range_from, range_to);

create sequence if not exists complaints_seq;
create table if not exists complaints (
  complaint_id bigint primary key default nextval('complaints_seq'),
  client_id    bigint not null references clients on delete cascade,
  create_dt    timestamp(0) not null default localtimestamp(0),
  subject      varchar(1000)
);
create index if not exists complaints_client_ix on complaints (client_id);

-- Notes of clients, contact persons and contracts: link_name names the table, link_id the row.
create table if not exists note_categories (
  note_category_id bigint primary key,
  name             varchar(256) not null,
  -- Notes carry a reminder (when and whom to remind, when it was shown), a company and branch;
  -- their categories a colour and a kind.
  color bigint,
  type bigint
);
create sequence if not exists notes_seq;
create table if not exists notes (
  note_id          bigint primary key default nextval('notes_seq'),
  link_name        varchar(32) not null check (link_name in ('CLIENTS', 'CONTACT_PERSONS', 'CLIENT_CONTRACTS')),
  link_id          bigint not null,
  note_category_id bigint references note_categories,
  body             varchar(4000) not null,
  is_public        smallint not null default 1 check (is_public in (0, 1)),
  create_dt        timestamp(0) not null default localtimestamp(0),
  owner            bigint,
  alert_dt           timestamp(0),
  alert_target       bigint,
  alert_evaluated_dt timestamp(0),
  company_id         bigint,
  company_info_id    bigint
);
create index if not exists notes_link_ix on notes (link_name, link_id);

-- Filters of the client list written by the administrators against the alias c (clients).
create table if not exists bxclients_custom_filter (
  filter_id       bigint primary key,
  name            varchar(256) not null,
  where_condition varchar(4000) not null
);
revoke insert, update, delete on bxclients_custom_filter from brovix_staff;

-- The company row the print version of the card signs for.
alter table company_info
  add column if not exists is_default smallint not null default 0 check (is_default in (0, 1)),
  add column if not exists ceo_name varchar(256);

-- The oldest ancestors of the clients a hierarchy search matched.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('clients_temp', 'client_id bigint', 'preserve rows')
on conflict do nothing;
