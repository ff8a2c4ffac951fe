-- What a file job did to a file: its counts before and after.
create sequence if not exists file_job_history_seq;
create table if not exists file_job_history (
  file_job_history_id bigint primary key default nextval('file_job_history_seq'),
  file_id             bigint not null,
  jt_code             varchar(16) not null,
  done_dt             timestamp(0) not null default localtimestamp(0),
  done_by             varchar(64) not null default session_user,
  counts_before       varchar(128),
  counts_after        varchar(128)
);
create index if not exists file_job_history_file_ix on file_job_history (file_id, file_job_history_id);

-- ---------------------------------------------------------------------------------------------
-- Job tables of the file jobs. A FREBILL request restricts its files to its own resources; a
-- later request never changes the resources of files queued before it.
create table if not exists jt_f_unknown (
  file_id   bigint not null,
  load_type char(1) not null check (load_type in ('u', 'i')),
  primary key (file_id, load_type)
);
create sequence if not exists jt_f_rebill_request_seq;
create table if not exists jt_f_rebill (
  file_id    bigint primary key,
  request_id bigint not null
);
create table if not exists jt_add_wires (
  request_id bigint not null,
  wire_id    bigint not null,
  primary key (request_id, wire_id)
);
create table if not exists jt_reload_stat_nf (
  file_id bigint primary key
);

-- ---------------------------------------------------------------------------------------------
-- Processing a file again from its primary data into a record table for one or two months.
create table if not exists cdr_tables_k4 (
  table_id bigint primary key,
  code     varchar(64) not null unique,
  name     varchar(256) not null
);

create table if not exists jt_reload_k4 (
  file_id    bigint primary key,
  table_id   bigint not null references cdr_tables_k4,
  month_main varchar(4) not null,
  month_add  varchar(4)
);

-- ---------------------------------------------------------------------------------------------
-- Bill mailing: the documents queued here go to the mail queue through the document mailing
-- (jt_send_bills), one mail per client and address.
create table if not exists jt_bills_send_mail (
  bill_id   bigint primary key,
  create_dt timestamp(0) not null default localtimestamp(0)
);

-- ---------------------------------------------------------------------------------------------
-- Listing mailing: one row per service group, period and listing; the job writes the group's
-- calls of the period as a text or CSV file, or has the worker print them as a PDF or by a
-- report template, and queues it to the group's listing address.
create sequence if not exists jt_clist_send_mail_seq;
create table if not exists jt_clist_send_mail (
  jt_clist_send_mail_id bigint primary key default nextval('jt_clist_send_mail_seq'),
  service_group_id      bigint not null,
  begin_dt              timestamp(0) not null,
  end_dt                timestamp(0) not null,
  out_format            varchar(16) not null check (out_format in ('txt', 'csv', 'pdf', 'frx')),
  listing_type          varchar(16) not null,
  call_types            varchar(6),
  out_lang              varchar(8),
  create_dt             timestamp(0) not null default localtimestamp(0),
  period                varchar(2) check (period in ('DD', 'WW', 'MM')),
  next_date             timestamp(0),
  email_to              varchar(128),
  state                 varchar(8) not null default 'new' check (state in ('new', 'error')),
  process_msg           varchar(1000),
  unique nulls not distinct (service_group_id, begin_dt, end_dt, out_format, listing_type, call_types)
);
