-- The client objects: a client owns contracts, a contract owns service groups, a service group
-- owns services and resources (client_wires); a resource may depend on a parent resource; a
-- client's balance accounts hold the money. The shared core made the first three tables with the
-- columns it reads; here they get 64-bit ids and the rest of their columns.
-- Open ends are null; a period never ends before it begins. A service group that is deleted
-- takes its services with it (their locks and links follow them) and frees its resources
-- (db/272); sub-groups and history hold it back (db/272, db/310). A deleted contract leaves its
-- balance accounts without a contract.

create sequence if not exists clients_seq;
create sequence if not exists client_contracts_seq;
create sequence if not exists service_groups_seq;
create sequence if not exists services_seq;
create sequence if not exists client_wires_seq;
create sequence if not exists accounts_seq;

do $$
begin
  if (select pg_catalog.format_type(a.atttypid, a.atttypmod) from pg_catalog.pg_attribute a where a.attrelid = 'service_groups'::regclass and a.attname = 'service_group_id') <> 'bigint' then
    alter table service_groups alter column service_group_id type bigint;
  end if;
end
$$;
do $$
begin
  if (select pg_catalog.format_type(a.atttypid, a.atttypmod) from pg_catalog.pg_attribute a where a.attrelid = 'service_groups'::regclass and a.attname = 'contract_id') <> 'bigint' then
    alter table service_groups alter column contract_id type bigint;
  end if;
end
$$;
do $$
begin
  if (select pg_catalog.format_type(a.atttypid, a.atttypmod) from pg_catalog.pg_attribute a where a.attrelid = 'client_contracts'::regclass and a.attname = 'contract_id') <> 'bigint' then
    alter table client_contracts alter column contract_id type bigint;
  end if;
end
$$;
do $$
begin
  if (select pg_catalog.format_type(a.atttypid, a.atttypmod) from pg_catalog.pg_attribute a where a.attrelid = 'client_contracts'::regclass and a.attname = 'client_id') <> 'bigint' then
    alter table client_contracts alter column client_id type bigint;
  end if;
end
$$;
do $$
begin
  if (select pg_catalog.format_type(a.atttypid, a.atttypmod) from pg_catalog.pg_attribute a where a.attrelid = 'clients'::regclass and a.attname = 'client_id') <> 'bigint' then
    alter table clients alter column client_id type bigint;
  end if;
end
$$;

-- The contract's number is stored as "ident" (the container calls it name).
do $$
begin
  if exists (select 1 from pg_catalog.pg_attribute a where a.attrelid = 'client_contracts'::regclass and a.attname = 'name' and not a.attisdropped) then
    alter table client_contracts rename column name to ident;
  end if;
end
$$;

alter table clients add column if not exists known_building_id    bigint references known_buildings,
  add column if not exists export_code          varchar(64),
  add column if not exists physical             smallint not null default 0 check (physical in (0, 1)),
  add column if not exists state_id             bigint references client_state_types,
  add column if not exists private              smallint not null default 0 check (private in (0, 1)),
  add column if not exists activity_id          bigint references client_activity_types,
  add column if not exists client_group_id      bigint references client_groups,
  add column if not exists legal_address_str    varchar(1000),
  add column if not exists legal_address_fmt    varchar(1000),
  add column if not exists postal_address_str   varchar(1000),
  add column if not exists postal_address_fmt   varchar(1000),
  add column if not exists delivery_address_str varchar(1000),
  add column if not exists delivery_address_fmt varchar(1000),
  add column if not exists remark               varchar(1000),
  add column if not exists app                  char(1),
  add column if not exists resident             smallint not null default 1 check (resident in (0, 1)),
  add column if not exists can_use_info         smallint not null default 0 check (can_use_info in (0, 1)),
  add column if not exists country_id           bigint references countries,
  add column if not exists payment_scheme       bigint,
  add column if not exists manager_id           bigint references personal,
  add column if not exists client_type_id       bigint references client_types,
  add column if not exists prev_client_id       bigint references clients,
  add column if not exists begin_dt             timestamp(0),
  add column if not exists end_dt               timestamp(0),
  add column if not exists inn                  varchar(32),
  add column if not exists client_form_id       bigint references client_forms,
  add column if not exists company_id           bigint references companies,
  add column if not exists company_info_id      bigint references company_info,
  add column if not exists create_dt            timestamp(0) not null default localtimestamp(0),
  add column if not exists owner                bigint,
  add column if not exists changed              timestamp(0),
  add column if not exists changer              bigint;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'clients'::regclass and k.conname = 'clients_period_ck') then
    alter table clients add constraint clients_period_ck check (end_dt is null or begin_dt is null or end_dt >= begin_dt);
  end if;
end
$$;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'clients'::regclass and k.conname = 'clients_prev_ck') then
    alter table clients add constraint clients_prev_ck check (prev_client_id is distinct from client_id);
  end if;
end
$$;
alter table clients alter column client_id set default nextval('clients_seq');

-- A sub-contract names its main contract in par_contract_id; a main contract has none.
alter table client_contracts add column if not exists par_contract_id           bigint references client_contracts,
  add column if not exists export_code               varchar(64),
  add column if not exists begin_dt                  timestamp(0) not null default localtimestamp(0)::date,
  add column if not exists end_dt                    timestamp(0),
  add column if not exists done_dt                   timestamp(0),
  add column if not exists oper_code                 varchar(16) references operators,
  add column if not exists contract_state_id         bigint not null default 6 references contract_state_types,
  add column if not exists manager_id                bigint references personal,
  add column if not exists economist_id              bigint references personal,
  add column if not exists remark                    varchar(1000),
  add column if not exists contract_no               varchar(64),
  add column if not exists contract_type_id          bigint references contract_types,
  add column if not exists known_building_id         bigint references known_buildings,
  add column if not exists city_id                   bigint,
  add column if not exists contract_activity_type_id bigint references contract_activity_types,
  add column if not exists create_dt                 timestamp(0) not null default localtimestamp(0),
  add column if not exists owner                     bigint,
  add column if not exists changed                   timestamp(0),
  add column if not exists changer                   bigint,
  add column if not exists company_id                bigint references companies,
  add column if not exists company_info_id           bigint references company_info;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'client_contracts'::regclass and k.conname = 'client_contracts_period_ck') then
    alter table client_contracts add constraint client_contracts_period_ck check (end_dt is null or end_dt >= begin_dt);
  end if;
end
$$;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'client_contracts'::regclass and k.conname = 'client_contracts_parent_ck') then
    alter table client_contracts add constraint client_contracts_parent_ck check (par_contract_id is distinct from contract_id);
  end if;
end
$$;
alter table client_contracts alter column ident set not null;
alter table client_contracts alter column contract_id set default nextval('client_contracts_seq');
create index if not exists client_contracts_par_ix on client_contracts (par_contract_id);

-- inner_par_service_group_id is the enclosing group of a sub-group; par_service_group_id a
-- parent group of another kind.
alter table service_groups add column if not exists par_service_group_id       bigint references service_groups on delete set null,
  add column if not exists inner_par_service_group_id bigint references service_groups on delete cascade,
  add column if not exists service_class              char(1) references service_classes,
  add column if not exists known_building_id          bigint references known_buildings,
  add column if not exists address_id                 bigint,
  add column if not exists zone_group_id              bigint references zone_groups,
  add column if not exists begin_dt                   timestamp(0) not null default localtimestamp(0)::date,
  add column if not exists end_dt                     timestamp(0),
  add column if not exists service_group_type_id      bigint references service_group_types,
  add column if not exists client_group_id            bigint references client_groups,
  add column if not exists payment_scheme             bigint,
  add column if not exists remark                     varchar(1000),
  add column if not exists account_id                 bigint,
  add column if not exists create_dt                  timestamp(0) not null default localtimestamp(0),
  add column if not exists owner                      bigint,
  add column if not exists changed                    timestamp(0),
  add column if not exists changer                    bigint,
  add column if not exists company_id                 bigint references companies,
  add column if not exists company_info_id            bigint references company_info;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'service_groups'::regclass and k.conname = 'service_groups_period_ck') then
    alter table service_groups add constraint service_groups_period_ck check (end_dt is null or end_dt >= begin_dt);
  end if;
end
$$;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'service_groups'::regclass and k.conname = 'service_groups_inner_ck') then
    alter table service_groups add constraint service_groups_inner_ck check (inner_par_service_group_id is distinct from service_group_id);
  end if;
end
$$;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'service_groups'::regclass and k.conname = 'service_groups_par_ck') then
    alter table service_groups add constraint service_groups_par_ck check (par_service_group_id is distinct from service_group_id);
  end if;
end
$$;
alter table service_groups alter column name set not null;
alter table service_groups alter column service_group_id set default nextval('service_groups_seq');
create index if not exists service_groups_inner_par_ix on service_groups (inner_par_service_group_id);

-- A balance account of a client, optionally tied to one contract. Money is exact.
create table if not exists accounts (
  account_id         bigint primary key default nextval('accounts_seq'),
  client_id          bigint not null references clients,
  contract_id        bigint references client_contracts on delete set null,
  account_cat        char(1) references account_cats,
  account_type       char(1) references account_types,
  name               varchar(256),
  remark             varchar(1000),
  oper_code          varchar(16) references operators,
  balance_dt         timestamp(0),
  currency           varchar(3) not null references currencies,
  balance            numeric not null default 0,
  skip_ra_this_month char(1),
  promise_dt         timestamp(0),
  promise_sum        numeric,
  chk_balance        smallint not null default 0 check (chk_balance in (0, 1)),
  val_limit          numeric,
  dur_limit          numeric,
  qty_limit          numeric,
  lock_all_accounts  smallint not null default 0 check (lock_all_accounts in (0, 1)),
  update_dt          timestamp(0),
  create_dt          timestamp(0) not null default localtimestamp(0),
  owner              bigint,
  changed            timestamp(0),
  changer            bigint,
  company_id         bigint references companies,
  company_info_id    bigint references company_info,
  check (promise_sum is null or promise_sum >= 0)
);
create index if not exists accounts_client_ix on accounts (client_id);
create index if not exists accounts_contract_ix on accounts (contract_id);
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'service_groups'::regclass and k.conname = 'service_groups_account_fk') then
    alter table service_groups add constraint service_groups_account_fk foreign key (account_id) references accounts;
  end if;
end
$$;

-- A priced item of a service group. table_id and subtable_id name its plan (group and plan).
create table if not exists services (
  service_id          bigint primary key default nextval('services_seq'),
  service_group_id    bigint not null references service_groups on delete cascade,
  service_type_id     bigint not null references service_types,
  begin_dt            timestamp(0) not null default localtimestamp(0)::date,
  end_dt              timestamp(0),
  table_id            bigint,
  subtable_id         bigint,
  is_active           smallint not null default 1 check (is_active in (0, 1)),
  remark              varchar(1024),
  currency            varchar(3) not null references currencies,
  service_no          bigint,
  qty                 numeric,
  add_qty             numeric,
  dep_service_id      bigint references services on delete set null,
  entry_type_id       bigint,
  sort_order          bigint,
  use_bill_entry_name smallint not null default 0 check (use_bill_entry_name in (0, 1)),
  bill_entry_name     varchar(128),
  aux_contract_id     bigint references client_contracts on delete set null,
  price_cft           numeric not null default 1,
  create_dt           timestamp(0) not null default localtimestamp(0),
  owner               bigint,
  changed             timestamp(0),
  changer             bigint,
  check (end_dt is null or end_dt >= begin_dt),
  check (dep_service_id is distinct from service_id)
);
create index if not exists services_service_group_ix on services (service_group_id);

-- A resource of the network ("wire"); without a service group it is free.
create table if not exists client_wires (
  wire_id            bigint primary key default nextval('client_wires_seq'),
  service_group_id   bigint references service_groups,
  account_id         bigint references accounts,
  name               varchar(256) not null,
  source_id          bigint not null references sources,
  wire_type          char(1) not null references wire_types,
  wire_subtype_id    bigint references wire_subtypes,
  begin_dt           timestamp(0) not null default localtimestamp(0)::date,
  end_dt             timestamp(0),
  no_ext             smallint not null default 0 check (no_ext in (0, 1)),
  remark             varchar(1000),
  hrdw_link          bigint,
  prev_wire_id       bigint references client_wires,
  wire_qty           numeric,
  state_id           char(1) not null references wire_type_states,
  state_begin_dt     timestamp(0) not null default localtimestamp(0),
  gen_log_id         bigint,
  wire_operator_id   bigint references wire_operators,
  is_transit         smallint not null default 0 check (is_transit in (0, 1)),
  is_hidden          smallint not null default 0 check (is_hidden in (0, 1)),
  hidden_until       timestamp(0),
  manager_id         bigint references personal,
  is_beautiful       smallint not null default 0 check (is_beautiful in (0, 1)),
  reserved_client_id bigint references clients,
  acl_template_id    bigint,
  company_id         bigint references companies,
  company_info_id    bigint references company_info,
  create_dt          timestamp(0) not null default localtimestamp(0),
  owner              bigint,
  changed            timestamp(0),
  changer            bigint,
  check (end_dt is null or end_dt >= begin_dt),
  check (prev_wire_id is distinct from wire_id)
);

-- jt_add_wires, defined with db/core/0700_core_file_jobs.sql, refers to client_wires.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_add_wires'::regclass and conname = 'jt_add_wires_wire_id_fkey') then
    alter table brovix.jt_add_wires add constraint jt_add_wires_wire_id_fkey foreign key (wire_id) references client_wires on delete cascade;
  end if;
end
$$;
create index if not exists client_wires_service_group_ix on client_wires (service_group_id);

-- One row per dependent resource and its parent.
create table if not exists client_wires_deps (
  wire_id     bigint not null references client_wires on delete cascade,
  par_wire_id bigint not null references client_wires on delete cascade,
  primary key (wire_id, par_wire_id),
  check (wire_id <> par_wire_id)
);
create index if not exists client_wires_deps_par_ix on client_wires_deps (par_wire_id);

-- Partitioning groups of the administration program.
create table if not exists part_groups (
  part_group_id  bigint primary key,
  code           varchar(32) not null unique,
  name           varchar(256) not null,
  space_prefix   varchar(64),
  table_inc_size varchar(32),
  index_inc_size varchar(32),
  create_dt      timestamp(0) not null default localtimestamp(0),
  owner          bigint,
  changed        timestamp(0),
  changer        bigint
);
