-- Bills made from document entries, the numerators that number bills and contracts, and the web
-- users whose passwords the clients program resets.

create table if not exists doc_types (
  doc_type_id bigint primary key,
  name        varchar(256) not null
);

-- jt_make_bills, defined with db/core/0490_core_billing_job_params.sql, refers to doc_types.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_make_bills'::regclass and conname = 'jt_make_bills_doc_type_id_fkey') then
    alter table brovix.jt_make_bills add constraint jt_make_bills_doc_type_id_fkey foreign key (doc_type_id) references doc_types;
  end if;
end
$$;

-- sign_docs, defined with db/reports/0030_reports_signers.sql, refers to doc_types.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.sign_docs'::regclass and conname = 'sign_docs_doc_type_id_fkey') then
    alter table brovix.sign_docs add constraint sign_docs_doc_type_id_fkey foreign key (doc_type_id) references doc_types;
  end if;
end
$$;

-- client_documents, defined with db/clientcard/0460_clientcard_client_files.sql, refers to doc_types.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.client_documents'::regclass and conname = 'client_documents_doc_type_id_fkey') then
    alter table brovix.client_documents add constraint client_documents_doc_type_id_fkey foreign key (doc_type_id) references doc_types;
  end if;
end
$$;

-- A numerator gives the next number of one kind of object: obj_type 1 contracts, 2 bills (of
-- one document type, or of every type when doc_type_id is null).
create table if not exists numerators (
  numerator_id bigint primary key,
  obj_type     bigint not null check (obj_type in (1, 2)),
  doc_type_id  bigint references doc_types,
  prefix       varchar(32) not null default '',
  last_value   bigint not null default 0 check (last_value >= 0)
);

-- numerator_last_values, defined with db/core/0670_core_numerators.sql, refers to numerators.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.numerator_last_values'::regclass and conname = 'numerator_last_values_numerator_id_fkey') then
    alter table brovix.numerator_last_values add constraint numerator_last_values_numerator_id_fkey foreign key (numerator_id) references numerators on delete cascade;
  end if;
end
$$;
-- Which numerators may be active side by side: db/bills/0480_bills_numerators.sql.

create sequence if not exists bills_seq;
-- One bill per service group, document type and period.
create table if not exists bills (
  bill_id          bigint primary key default nextval('bills_seq'),
  contract_id      bigint not null references client_contracts,
  service_group_id bigint not null references service_groups,
  doc_type_id      bigint not null references doc_types,
  begin_date       timestamp(0) not null,
  end_date         timestamp(0) not null,
  bill_date        timestamp(0) not null,
  total_sum        numeric not null default 0,
  bill_number      varchar(64),
  bill_group_id    bigint,
  oper_code        varchar(16),
  create_dt        timestamp(0) not null default localtimestamp(0),
  check (end_date >= begin_date),
  unique (service_group_id, doc_type_id, begin_date, end_date),
  -- The base text of a payment document ("за услуги связи за март") and its client.
  bill_base varchar(1000)
);

-- jt_bills_send_mail, defined with db/core/0700_core_file_jobs.sql, refers to bills.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_bills_send_mail'::regclass and conname = 'jt_bills_send_mail_bill_id_fkey') then
    alter table brovix.jt_bills_send_mail add constraint jt_bills_send_mail_bill_id_fkey foreign key (bill_id) references bills on delete cascade;
  end if;
end
$$;
create unique index if not exists bills_num_ux on bills (doc_type_id, bill_number);

-- What a service group owes: each entry goes into one bill of its document type.
create sequence if not exists doc_entries_seq;
create table if not exists doc_entries (
  doc_entry_id     bigint primary key default nextval('doc_entries_seq'),
  service_group_id bigint not null references service_groups,
  service_id       bigint references services,
  doc_type_id      bigint not null references doc_types,
  entry_dt         timestamp(0) not null,
  amount           numeric not null,
  name             varchar(256),
  bill_id          bigint references bills
);
create index if not exists doc_entries_group_ix on doc_entries (service_group_id, doc_type_id, entry_dt);

-- The bills a run made (bills_tmp_r) and those shown afterwards (bills_tmp).
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('bills_tmp_r', 'bill_id bigint', 'preserve rows'),
  ('bills_tmp', 'bill_id bigint', 'preserve rows')
on conflict do nothing;
create schema if not exists bvx_numerate authorization brovix_owner;
grant usage on schema bvx_numerate to brovix_staff;

-- The next number of a kind, bvx_numerate.next_number, comes with the numerators' rules
-- (db/bills/0480_bills_numerators.sql).

-- A bill's number: bills are written by routines only, after the right to edit them.
create or replace procedure bvx_numerate.number_bill(a_bill_id bigint, a_doc_type_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('bills', 'E');
  -- The numerator is the one whose selection fits the document (db/994_numerators.sql).
  update bills set bill_number = bvx_numerate.next_bill_number(a_bill_id) where bill_id = a_bill_id;
end
$$;

-- Numbers one object: a_obj_type 1 a contract, 2 a bill. With a_only_empty 1 an object that has
-- a number keeps it.
create or replace procedure bvx_numerate.numerate_obj(a_obj_id bigint, a_obj_type bigint, a_only_empty bigint default 0)
language plpgsql
as $$
declare
  v_doc_type bigint;
  v_num varchar;
begin
  if a_obj_type = 1 then
    select contract_no into v_num from client_contracts where contract_id = a_obj_id for update;
    if not found then
      perform raise_application_error(-20102, 'Договор ' || coalesce(a_obj_id::text, '') || ' не найден');
    end if;
    if coalesce(a_only_empty, 0) = 1 and v_num is not null then
      return;
    end if;
    update client_contracts c set contract_no = bvx_numerate.next_contract_number(c) where c.contract_id = a_obj_id;
  elsif a_obj_type = 2 then
    select doc_type_id, bill_number into v_doc_type, v_num from bills where bill_id = a_obj_id for update;
    if not found then
      perform raise_application_error(-20102, 'Документ ' || coalesce(a_obj_id::text, '') || ' не найден');
    end if;
    if coalesce(a_only_empty, 0) = 1 and v_num is not null then
      return;
    end if;
    call bvx_numerate.number_bill(a_obj_id, v_doc_type);
  else
    perform raise_application_error(-20103, 'Неизвестный вид объекта нумерации: ' || coalesce(a_obj_type::text, ''));
  end if;
end
$$;

-- Numbers the documents listed in bills_tmp (a_obj_type 0: documents), in the order of their
-- date of issue and id. a_renumerate 1: numbered documents get a new number, else they keep
-- theirs; a_num_if_empty 1: documents with a zero total are numbered too, else they stay without.
create or replace procedure bvx_numerate.numerate_objects(a_obj_type bigint, a_renumerate bigint default 0,
                                               a_num_if_empty bigint default 0)
language plpgsql
as $$
declare
  b record;
begin
  if coalesce(a_obj_type, 0) <> 0 then
    perform raise_application_error(-20103, 'Неизвестный вид объекта нумерации: ' || a_obj_type::text);
  end if;
  perform bvx_rights.check('bills', 'E');
  call brovix.bvx_create_temp_tables();
  for b in select x.bill_id
             from bills x
            where x.bill_id in (select t.bill_id from bills_tmp t)
              and (coalesce(a_num_if_empty, 0) = 1 or x.total_sum <> 0)
            order by x.bill_date, x.bill_id loop
    call bvx_numerate.numerate_obj(b.bill_id, 2, case when coalesce(a_renumerate, 0) = 1 then 0 else 1 end);
  end loop;
end
$$;

create schema if not exists bvx_bill authorization brovix_owner;
grant usage on schema bvx_bill to brovix_staff;
