-- Default print templates: the rules by which the database picks the template that prints a
-- payment document (client_docs) or a listing (client_doc_lists) for the whole system, a client
-- group, a client, a contract or a service group, with the references the rules point at.
-- The text templates belong to the print centre; here they have only the columns the rules and
-- their editors read, so that the print centre may extend them. The report store is the reports'.

create sequence if not exists doc_templates_seq;
create table if not exists doc_templates (
  doc_template_id bigint primary key default nextval('doc_templates_seq'),
  name            varchar(256) not null,
  -- The bytes of the template's file, in whatever code page it was written.
  body            bytea
);

-- doc_template_params, defined with db/reports/0040_reports_doc_templates.sql, refers to doc_templates.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.doc_template_params'::regclass and conname = 'doc_template_params_doc_template_id_fkey') then
    alter table brovix.doc_template_params add constraint doc_template_params_doc_template_id_fkey foreign key (doc_template_id) references doc_templates on delete cascade;
  end if;
end
$$;

create table if not exists bill_groups (
  bill_group_id bigint primary key,
  name          varchar(256) not null,
  -- A registry's number begins with the code of its document group.
  code varchar(16)
);

-- sign_docs, defined with db/reports/0030_reports_signers.sql, refers to bill_groups.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.sign_docs'::regclass and conname = 'sign_docs_bill_group_id_fkey') then
    alter table brovix.sign_docs add constraint sign_docs_bill_group_id_fkey foreign key (bill_group_id) references bill_groups;
  end if;
end
$$;

create table if not exists doc_print_types (
  doc_print_code varchar(16) primary key,
  service_class  char(1) references service_classes,
  doc_type_id    bigint,
  name           varchar(64) not null,
  remark         varchar(256)
);

create sequence if not exists client_docs_seq;
create table if not exists client_docs (
  client_doc_id   bigint primary key default nextval('client_docs_seq'),
  doc_print_code  varchar(16) not null references doc_print_types,
  report_id       bigint references reports,
  doc_template_id bigint references doc_templates,
  client_group_id bigint references client_groups on delete cascade,
  client_id       bigint references clients on delete cascade,
  contract_id     bigint references client_contracts on delete cascade,
  bill_group_id   bigint references bill_groups,
  oper_code       varchar(16) references operators,
  begin_date      timestamp(0),
  end_date        timestamp(0),
  company_id      bigint references companies,
  company_info_id bigint references company_info,
  -- A rule that names no template would print nothing.
  constraint client_docs_template_ck check (report_id is not null or doc_template_id is not null),
  constraint client_docs_owner_ck check (num_nonnulls(client_group_id, client_id, contract_id) <= 1),
  constraint client_docs_period_ck check (end_date is null or begin_date is null or end_date >= begin_date)
);
create index if not exists client_docs_client_ix on client_docs (client_id);
create index if not exists client_docs_contract_ix on client_docs (contract_id);
create index if not exists client_docs_group_ix on client_docs (client_group_id);

create sequence if not exists client_doc_lists_seq;
create table if not exists client_doc_lists (
  client_doc_list_id bigint primary key default nextval('client_doc_lists_seq'),
  client_group_id    bigint references client_groups on delete cascade,
  client_id          bigint references clients on delete cascade,
  sg_id              bigint references service_groups on delete cascade,
  report_id          bigint not null references reports,
  service_class      char(1) not null references service_classes,
  doc_print_code     varchar(16) not null references doc_print_types,
  sg_type_id         bigint references service_group_types,
  begin_date         timestamp(0),
  end_date           timestamp(0),
  constraint client_doc_lists_owner_ck check (num_nonnulls(client_group_id, client_id, sg_id) <= 1),
  constraint client_doc_lists_period_ck check (end_date is null or begin_date is null or end_date >= begin_date)
);
create index if not exists client_doc_lists_client_ix on client_doc_lists (client_id);
create index if not exists client_doc_lists_sg_ix on client_doc_lists (sg_id);
create index if not exists client_doc_lists_group_ix on client_doc_lists (client_group_id);
