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

create or replace function bvx_billing.file_history(a_file_id bigint)
returns table (done_dt timestamp(0), jt_code varchar, done_by varchar, counts_before varchar, counts_after varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select h.done_dt, h.jt_code, h.done_by, h.counts_before, h.counts_after
    from file_job_history h where h.file_id = a_file_id order by h.file_job_history_id desc
$$;
grant execute on function bvx_billing.file_history(bigint) to brovix_staff;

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

-- The resources of the newest FREBILL request, which its dialog offers again.
create or replace function bvx_billing.last_rebill_wires()
returns table (wire_id bigint)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select w.wire_id from jt_add_wires w
   where w.request_id = (select max(x.request_id) from jt_add_wires x) order by 1
$$;
grant execute on function bvx_billing.last_rebill_wires() to brovix_staff;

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

-- The first day of a month given as "yymm"; raises on anything else.
create or replace function bvx_billing.yymm_month(a_text varchar)
returns timestamp
language plpgsql immutable
as $$
begin
  if a_text !~ '^\d{2}(0[1-9]|1[0-2])$' then
    perform raise_application_error(-20996, 'Неверный месяц: ' || coalesce(a_text, ''));
  end if;
  return make_date(2000 + left(a_text, 2)::int, right(a_text, 2)::int, 1)::timestamp;
end
$$;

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
