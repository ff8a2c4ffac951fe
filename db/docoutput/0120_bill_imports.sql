-- Files of payment documents prepared elsewhere: each loaded file and its lines are kept, and the
-- database turns the lines into documents by the processing procedure of the file's import
-- method. Staff load and process files only through bvx_import_bills; the tables are read-only
-- to them. A method's procedure is looked up among the procedures of schema bvx_imp_methods
-- (one bigint argument, the line): a name in the table never becomes SQL of its own.
set search_path = brovix, oracle, pg_catalog;

create sequence if not exists imp_bill_codes_seq;
create table if not exists imp_bill_codes (
  imp_bill_code_id bigint primary key default nextval('imp_bill_codes_seq'),
  name             varchar(128) not null,
  code             varchar(32),
  bill_group_id    bigint,
  currency         varchar(3) references currencies,
  remark           varchar(256),
  p_method         varchar(128),
  -- The type of the documents made when a line names none.
  doc_type_id      bigint references doc_types
);

create sequence if not exists imp_bill_files_seq;
create table if not exists imp_bill_files (
  imp_bill_file_id bigint primary key default nextval('imp_bill_files_seq'),
  process_state    char(1) not null default ' ',
  create_dt        timestamp(0) not null default localtimestamp(0),
  imp_bill_code_id bigint not null references imp_bill_codes,
  file_name        varchar(256) not null,
  file_dt          timestamp(0),
  cnt              bigint not null default 0,
  skp_cnt          bigint not null default 0,
  err_cnt          bigint not null default 0,
  del_cnt          bigint not null default 0,
  process_msg      varchar(4000),
  process_dt       timestamp(0),
  personal_id      bigint
);
create index if not exists imp_bill_files_dt_ix on imp_bill_files (create_dt);

create sequence if not exists imp_bill_file_lines_seq;
create table if not exists imp_bill_file_lines (
  imp_bill_file_line_id bigint primary key default nextval('imp_bill_file_lines_seq'),
  imp_bill_file_id      bigint not null references imp_bill_files on delete cascade,
  process_state         char(1) not null default ' ',
  process_msg           varchar(4000),
  del_cnt               bigint not null default 0,
  client_id             bigint,
  contract_id           bigint,
  account_id            bigint,
  -- What processing made of the line; a document deleted by hand leaves them null.
  bill_id               bigint references bills on delete set null,
  doc_entry_id          bigint references doc_entries on delete set null,
  file_line_no          bigint,
  client_guid           varchar(64),
  client_name           varchar(256),
  client_code           varchar(64),
  contract_guid         varchar(64),
  contract_name         varchar(128),
  contract_code         varchar(64),
  contract_date         timestamp(0),
  bill_dt               timestamp(0),
  bill_begin_dt         timestamp(0),
  bill_end_dt           timestamp(0),
  bill_number           varchar(64),
  invoice_number        varchar(64),
  act_number            varchar(64),
  service_name          varchar(256),
  currency              varchar(3),
  summ_wo_vat           numeric,
  vat_summ              numeric,
  total_summ            numeric,
  be_sum                numeric,
  be_value_sum          numeric,
  be_value_name         varchar(32),
  oper_code             varchar(16),
  bill_type             varchar(64),
  f01 varchar(256), f02 varchar(256), f03 varchar(256), f04 varchar(256), f05 varchar(256),
  f06 varchar(256), f07 varchar(256), f08 varchar(256), f09 varchar(256)
);
create index if not exists imp_bill_file_lines_file_ix on imp_bill_file_lines (imp_bill_file_id, file_line_no);
create index if not exists imp_bill_file_lines_bill_ix on imp_bill_file_lines (bill_id);

revoke insert, update, delete on imp_bill_codes, imp_bill_files, imp_bill_file_lines from brovix_staff;
grant select on imp_bill_codes, imp_bill_files, imp_bill_file_lines to brovix_staff;

create schema if not exists bvx_import_bills authorization brovix_owner;
grant usage on schema bvx_import_bills to brovix_staff;
