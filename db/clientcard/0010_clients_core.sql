-- Clients, their contracts and the service groups of a contract: the columns the shared core
-- reads (a service group leads to its contract, the contract to its client). The clients
-- program adds the rest of these tables.
create table if not exists clients (
  client_id integer primary key,
  code      varchar(64),
  name      varchar(256) not null
);

-- sign_docs, defined with db/reports/0030_reports_signers.sql, refers to clients.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.sign_docs'::regclass and conname = 'sign_docs_client_id_fkey') then
    alter table brovix.sign_docs add constraint sign_docs_client_id_fkey foreign key (client_id) references clients on delete cascade;
  end if;
end
$$;

-- jt_client_status, defined with db/core/0620_core_job_options.sql, refers to clients.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_client_status'::regclass and conname = 'jt_client_status_client_id_fkey') then
    alter table brovix.jt_client_status add constraint jt_client_status_client_id_fkey foreign key (client_id) references clients on delete cascade;
  end if;
end
$$;

create table if not exists client_contracts (
  contract_id integer primary key,
  client_id   integer not null references clients,
  name        varchar(256)
);

-- sign_docs, defined with db/reports/0030_reports_signers.sql, refers to client_contracts.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.sign_docs'::regclass and conname = 'sign_docs_contract_id_fkey') then
    alter table brovix.sign_docs add constraint sign_docs_contract_id_fkey foreign key (contract_id) references client_contracts on delete cascade;
  end if;
end
$$;
create index if not exists client_contracts_client_ix on client_contracts (client_id);

create table if not exists service_groups (
  service_group_id integer primary key,
  contract_id      integer not null references client_contracts,
  name             varchar(256)
);

-- jt_clist_send_mail, defined with db/core/0700_core_file_jobs.sql, refers to service_groups.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_clist_send_mail'::regclass and conname = 'jt_clist_send_mail_service_group_id_fkey') then
    alter table brovix.jt_clist_send_mail add constraint jt_clist_send_mail_service_group_id_fkey foreign key (service_group_id) references service_groups on delete cascade;
  end if;
end
$$;
create index if not exists service_groups_contract_ix on service_groups (contract_id);
