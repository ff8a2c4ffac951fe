-- AOT analytics: prices of a client's targets ("C") or of a supplier's tariff ("S") set against
-- an LCR table. A table's lines hold a code, a price (tariff) and a volume in minutes; the
-- calculation finds, by the longest prefix in the LCR table, the cheapest route (rate1, oper1)
-- and the dearest (rate2, oper2) of each code, and adds the LCR's codes not typed in. Incomes and
-- economies are computed exactly in the database. Files of targets or tariffs are imported and
-- processed into tables.

create sequence if not exists aot_tables_seq;
create sequence if not exists aot_files_seq;
create sequence if not exists aot_file_lines_seq;

create table if not exists aot_codes (
  aot_code char(1) primary key,
  name     varchar(256) not null
);
insert into aot_codes (aot_code, name) values
  ('C', 'Анализ таргетов клиентов'), ('S', 'Анализ тарифов поставщиков')
on conflict do nothing;

create table if not exists aot_tables (
  aot_table_id bigint primary key default nextval('aot_tables_seq'),
  aot_table_dt date not null default current_date,
  aot_code     char(1) not null references aot_codes,
  name         varchar(256) not null,
  remark       varchar(1000),
  currency     varchar(3) not null references currencies,
  -- an LCR table an analysis uses cannot be deleted
  lcr_table_id bigint references lcr_tables,
  create_dt    timestamp(0) not null default localtimestamp(0),
  process_dt   timestamp(0),
  process_time bigint,
  owner        bigint
);
create index if not exists aot_tables_dt_ix on aot_tables (aot_table_dt);
create index if not exists aot_tables_lcr_ix on aot_tables (lcr_table_id);

-- One line per code: a code typed twice is refused.
create table if not exists aot_table_lines (
  aot_table_id            bigint not null references aot_tables on delete cascade,
  full_phone_code         varchar(64) not null check (full_phone_code ~ '^[0-9]{1,64}$'),
  tariff                  numeric,
  duration                numeric,
  is_added_when_processed smallint not null default 0 check (is_added_when_processed in (0, 1)),
  oper1                   varchar(16),
  rate1                   numeric,
  oper2                   varchar(16),
  rate2                   numeric,
  primary key (aot_table_id, full_phone_code)
);

create table if not exists aot_files (
  aot_file_id   bigint primary key default nextval('aot_files_seq'),
  process_state varchar(1) not null default ' ',
  create_dt     timestamp(0) not null default localtimestamp(0),
  process_dt    timestamp(0),
  file_name     varchar(256) not null,
  oper_name     varchar(256),
  currency      varchar(3) not null references currencies,
  aot_code      char(1) not null references aot_codes,
  aot_table_id  bigint references aot_tables on delete set null,
  cnt           integer not null default 0,
  skp_cnt       integer,
  err_cnt       integer,
  process_msg   varchar(4000),
  owner         bigint
);
create index if not exists aot_files_dt_ix on aot_files (create_dt);

create table if not exists aot_file_lines (
  aot_file_line_id bigint primary key default nextval('aot_file_lines_seq'),
  aot_file_id      bigint not null references aot_files on delete cascade,
  file_line_no     integer,
  -- ' ' not processed, 'E' error, 'P' processed
  process_state    char(1) not null default ' ',
  area_name        varchar(256),
  codes            text,
  child_codes      text,
  price            numeric,
  duration         numeric,
  cli              varchar(64),
  flags            varchar(256),
  remark           varchar(1000),
  process_msg      varchar(1000)
);
create index if not exists aot_file_lines_file_ix on aot_file_lines (aot_file_id, aot_file_line_id);

grant select on aot_codes, aot_tables, aot_table_lines, aot_files, aot_file_lines to brovix_staff;
revoke insert, update, delete on aot_codes, aot_tables, aot_table_lines, aot_files, aot_file_lines from brovix_staff;

-- The results with their incomes (C) and economy (S), exact.
create or replace view aot_table_results as
select l.aot_table_id, l.full_phone_code, l.tariff, l.duration, l.is_added_when_processed, l.oper1, l.rate1, l.oper2,
       l.rate2, (l.tariff - l.rate1) * l.duration min_income, (l.tariff - l.rate2) * l.duration max_income,
       (l.rate1 - l.tariff) * l.duration economy
  from aot_table_lines l;
grant select on aot_table_results to brovix_staff;
