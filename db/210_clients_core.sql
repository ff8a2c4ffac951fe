-- Clients, their contracts and the service groups of a contract: the columns the shared core
-- reads (a service group leads to its contract, the contract to its client). The clients
-- program adds the rest of these tables.
create table if not exists clients (
  client_id integer primary key,
  code      varchar(64),
  name      varchar(256) not null
);

create table if not exists client_contracts (
  contract_id integer primary key,
  client_id   integer not null references clients,
  name        varchar(256)
);
create index if not exists client_contracts_client_ix on client_contracts (client_id);

create table if not exists service_groups (
  service_group_id integer primary key,
  contract_id      integer not null references client_contracts,
  name             varchar(256)
);
create index if not exists service_groups_contract_ix on service_groups (contract_id);
