create schema if not exists bvx_billing authorization brovix_owner;
grant usage on schema bvx_billing to brovix_staff;

-- One field of a protocol: its column (delimited) or its start and length (fixed width).
create table if not exists protocol_fields (
  protocol   char(1) not null references protocols on delete cascade,
  field_code varchar(16) not null check (field_code in ('wire', 'phone', 'call_dt', 'value', 'call_type', 'ext_in', 'ext_out', 'hwa', 'flags', 'duration')),
  col_no     integer check (col_no > 0),
  start_pos  integer check (start_pos > 0),
  len        integer check (len > 0),
  primary key (protocol, field_code)
);

-- Loaded files. A file is known by its source and the digest of its text, whatever its name.
create sequence if not exists file_sources_seq;
create table if not exists file_sources (
  file_id      bigint primary key default nextval('file_sources_seq'),
  source_id    bigint not null references sources,
  file_name    varchar(512) not null,
  file_hash    varchar(32) not null,
  state        varchar(8) not null default 'loaded' check (state in ('loaded', 'undone')),
  loaded_dt    timestamp(0) not null default localtimestamp(0),
  loaded_by    varchar(64) not null default session_user,
  undone_dt    timestamp(0),
  total_rec    bigint not null default 0,
  staged_rec   bigint not null default 0,
  rated_rec    bigint not null default 0,
  unknown_rec  bigint not null default 0,
  broken_rec   bigint not null default 0,
  deleted_rec  bigint not null default 0,
  beg_dt       timestamp(0),
  end_dt       timestamp(0),
  check (least(staged_rec, rated_rec, unknown_rec, broken_rec, deleted_rec) >= 0),
  check (total_rec = staged_rec + rated_rec + unknown_rec + broken_rec + deleted_rec),
  -- Flow files as the collector registers them: the period they cover and the counts of their
  -- records (processed, of which successful, ignored).
  processed bigint not null default 0,
  success   bigint not null default 0,
  ignored   bigint not null default 0
);

-- file_job_history, defined with db/core/0700_core_file_jobs.sql, refers to file_sources.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.file_job_history'::regclass and conname = 'file_job_history_file_id_fkey') then
    alter table brovix.file_job_history add constraint file_job_history_file_id_fkey foreign key (file_id) references file_sources on delete cascade;
  end if;
end
$$;

-- jt_f_unknown, defined with db/core/0700_core_file_jobs.sql, refers to file_sources.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_f_unknown'::regclass and conname = 'jt_f_unknown_file_id_fkey') then
    alter table brovix.jt_f_unknown add constraint jt_f_unknown_file_id_fkey foreign key (file_id) references file_sources on delete cascade;
  end if;
end
$$;

-- jt_f_rebill, defined with db/core/0700_core_file_jobs.sql, refers to file_sources.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_f_rebill'::regclass and conname = 'jt_f_rebill_file_id_fkey') then
    alter table brovix.jt_f_rebill add constraint jt_f_rebill_file_id_fkey foreign key (file_id) references file_sources on delete cascade;
  end if;
end
$$;

-- jt_reload_stat_nf, defined with db/core/0700_core_file_jobs.sql, refers to file_sources.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_reload_stat_nf'::regclass and conname = 'jt_reload_stat_nf_file_id_fkey') then
    alter table brovix.jt_reload_stat_nf add constraint jt_reload_stat_nf_file_id_fkey foreign key (file_id) references file_sources on delete cascade;
  end if;
end
$$;

-- jt_reload_k4, defined with db/core/0700_core_file_jobs.sql, refers to file_sources.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_reload_k4'::regclass and conname = 'jt_reload_k4_file_id_fkey') then
    alter table brovix.jt_reload_k4 add constraint jt_reload_k4_file_id_fkey foreign key (file_id) references file_sources on delete cascade;
  end if;
end
$$;
create unique index if not exists file_sources_loaded_ux on file_sources (source_id, file_hash) where state = 'loaded';

-- The lines of a file as COPY puts them, under the load id of bvx_billing.begin_load.
create sequence if not exists bvx_billing.file_lines_seq;
create unlogged table if not exists bvx_billing.file_lines (
  load_id bigint not null default nullif(current_setting('bvx.load_id', true), '')::bigint,
  line_no bigint not null default nextval('bvx_billing.file_lines_seq'),
  raw     text
);
create index if not exists file_lines_ix on bvx_billing.file_lines (load_id, line_no);
grant insert on bvx_billing.file_lines to brovix_staff;
grant usage on sequence bvx_billing.file_lines_seq to brovix_staff;

-- The loads open in a session, by its backend and start: lines may go only to one's own load.
create table if not exists bvx_billing.open_loads (
  load_id       bigint primary key,
  backend_pid   integer not null,
  backend_start timestamptz not null,
  login         name not null
);
revoke all on bvx_billing.open_loads from public, brovix_staff;

-- A new load id, owned by the calling session.
create or replace function bvx_billing.claim_load()
returns bigint
language sql security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
  insert into bvx_billing.open_loads (load_id, backend_pid, backend_start, login)
  select nextval('brovix.file_sources_seq'), pg_backend_pid(), a.backend_start, session_user
    from pg_stat_get_activity(pg_backend_pid()) a
  returning load_id
$$;
revoke execute on function bvx_billing.claim_load() from public;
grant execute on function bvx_billing.claim_load() to brovix_staff;

-- Whether every load of a_ids was opened by this session.
create or replace function bvx_billing.own_loads(a_ids bigint[])
returns boolean
language sql stable security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
  select not exists (select 1 from unnest(a_ids) x(id)
                      where x.id is null
                         or not exists (select 1 from bvx_billing.open_loads o, pg_stat_get_activity(pg_backend_pid()) a
                                         where o.load_id = x.id and o.backend_pid = pg_backend_pid()
                                           and o.backend_start = a.backend_start and o.login = session_user))
$$;
revoke execute on function bvx_billing.own_loads(bigint[]) from public;
grant execute on function bvx_billing.own_loads(bigint[]) to brovix_staff;

-- One check per statement (COPY of a whole file included) over the lines it added; run with
-- the statement's rights, so that the owner's routines (which make loads of their own) pass.
create or replace function bvx_billing.file_lines_guard()
returns trigger
language plpgsql
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  if not pg_has_role(current_user, 'brovix_staff', 'MEMBER') or pg_has_role(current_user, 'brovix_owner', 'MEMBER') then
    return null;
  end if;
  if not bvx_billing.own_loads(array(select distinct l.load_id from new_lines l)) then
    raise exception 'Строки можно добавить только в загрузку, открытую в этом сеансе' using errcode = '42501';
  end if;
  return null;
end
$$;
drop trigger if exists file_lines_guard on bvx_billing.file_lines;
create or replace trigger file_lines_guard after insert on bvx_billing.file_lines referencing new table as new_lines
  for each statement execute function bvx_billing.file_lines_guard();

-- The primary data of the loaded files: their lines as they came, so that a file can be processed
-- again from what the source delivered. Kept in chunks of lines (line_from numbers the first of
-- the chunk, from 1): a row, an index entry and a key check per line would cost a file's load
-- more than reading it.
create table if not exists file_raw_lines (
  file_id   bigint not null references file_sources on delete cascade,
  line_from bigint not null,
  lines     text[] not null,
  primary key (file_id, line_from)
);

-- Read records waiting for the rating.
create sequence if not exists staged_calls_seq;
create table if not exists staged_calls (
  staged_id     bigint primary key default nextval('staged_calls_seq'),
  file_id       bigint references file_sources,
  line_no       bigint,
  source_id     bigint not null references sources,
  service_class char(1) not null,
  wire          varchar(256) not null,
  phone         varchar(64),
  call_dt       timestamp(0) not null,
  value         numeric not null,
  call_type     char(1),
  -- What the source told beside the number, carried to the rated or unrated record.
  ext_in        varchar(64),
  ext_out       varchar(64),
  hwa           varchar(64),
  flags         varchar(32),
  -- How long the source collected the record (seconds; null: not told).
  duration      numeric check (duration >= 0)
);
-- The rating takes the records of a class by bucket, a hash of the resource's name
-- (hashtext(wire) & 63, bvx_billing.rate_in_buckets): sessions rating at once hold buckets of their own, so that each
-- resource's records and statistics rows are worked by one of them.
drop index if exists staged_calls_class_ix;
create index if not exists staged_calls_bucket_ix on staged_calls (service_class, (hashtext(wire::text) & 63), staged_id);
create index if not exists staged_calls_file_ix on staged_calls (file_id);
create index if not exists billing_calls_srv_dt_ix on billing_calls (service_id, call_dt);
create index if not exists billing_calls_phone_dt_ix on billing_calls ((phone collate "C"), call_dt);
create index if not exists billing_calls_zone_dt_ix on billing_calls (zone_id, call_dt);
create index if not exists billing_calls_pc_ix on billing_calls (phone_code_id);
drop index if exists billing_calls_rebill_ix;
create index if not exists billing_calls_rebill_bucket_ix on billing_calls ((hashtext(wire::text) & 63), call_id)
  where need_rebill = 1;
create index if not exists billing_calls_file_ix on billing_calls (file_id);
-- The rating finds a record's resource by its source and name.
create index if not exists client_wires_source_name_ix on client_wires (source_id, name);
create index if not exists billing_calls_key_ix on billing_calls (source_id, wire, call_dt);

-- Records without a price, with the reason. A mark sends them to the next UNKNOWN run.
create sequence if not exists unknown_calls_seq;
create table if not exists unknown_calls (
  unknown_id    bigint not null default nextval('unknown_calls_seq'),
  call_dt       timestamp(0) not null,
  file_id       bigint,
  line_no       bigint,
  source_id     bigint not null,
  service_class char(1) not null,
  wire          varchar(256) not null,
  phone         varchar(64),
  value         numeric not null,
  call_type     char(1),
  service_id    bigint,
  reason        varchar(256) not null,
  is_marked     smallint not null default 0 check (is_marked in (0, 1)),
  tries         integer not null default 1,
  first_dt      timestamp(0) not null default localtimestamp(0),
  last_dt       timestamp(0) not null default localtimestamp(0),
  ext_in        varchar(64),
  ext_out       varchar(64),
  hwa           varchar(64),
  flags         varchar(32),
  duration      numeric check (duration >= 0),
  -- Marked for deletion: kept until someone deletes it.
  is_deleted    smallint not null default 0 check (is_deleted in (0, 1)),
  primary key (unknown_id, call_dt)
) partition by range (call_dt);
create table if not exists unknown_calls_default partition of unknown_calls default;
-- How far the rating got with a record: its resource, the plan of its service and the destination
-- code found (null where it did not get there); the viewer names them.
alter table unknown_calls
  add column if not exists wire_id        bigint,
  add column if not exists tariff_plan_id bigint,
  add column if not exists phone_code_id  bigint;
drop index if exists unknown_calls_marked_ix;
create index if not exists unknown_calls_marked_bucket_ix on unknown_calls (service_class, (hashtext(wire::text) & 63), unknown_id)
  where is_marked = 1;
create index if not exists unknown_calls_file_ix on unknown_calls (file_id);
create index if not exists unknown_calls_key_ix on unknown_calls (source_id, wire, call_dt);

-- Lines that could not be read, or repeat a record already loaded: the line and the error.
-- By the month of loading: a broken line may have no time of its own.
create sequence if not exists broken_calls_seq;
create table if not exists broken_calls (
  broken_id     bigint not null default nextval('broken_calls_seq'),
  load_dt       timestamp(0) not null default localtimestamp(0),
  file_id       bigint,
  line_no       bigint,
  source_id     bigint not null,
  service_class char(1) not null,
  raw           text,
  errmsg        varchar(256) not null,
  -- What could be cut from the line by its protocol (a field too long is kept whole: it may be
  -- why the line is broken); null where the line gave nothing readable.
  call_dt       timestamp(0),
  wire          text,
  phone         text,
  value         numeric,
  call_type     text,
  ext_in        text,
  ext_out       text,
  hwa           text,
  flags         text,
  duration      numeric,
  primary key (broken_id, load_dt)
) partition by range (load_dt);
create table if not exists broken_calls_default partition of broken_calls default;
create index if not exists broken_calls_file_ix on broken_calls (file_id);
-- The direction of the record's call type (the class of an internet record) and when the record
-- was last written: at loading, then at each correction.
alter table broken_calls
  add column if not exists direction char(1),
  add column if not exists last_dt   timestamp(0);

-- What the rated records of a service and resource add up to in a month (call_dt is the month;
-- the resources pane reads it for a resource's recent traffic).
create table if not exists billing_stat (
  call_dt    timestamp(0) not null,
  service_id bigint not null,
  wire_id    bigint not null default 0,
  call_qty   bigint not null default 0,
  value_sum  numeric not null default 0,
  cost_sum   numeric not null default 0,
  primary key (service_id, call_dt, wire_id),
  -- When the usage records of a service were registered: the rating statistics remember when a
  -- month's row was first made and last changed, so that an operation of the service journal can
  -- show the period its calls were registered in. An operation standing for registered calls is
  -- kept by the journal's delete unless it is a test one or nothing was charged for it.
  first_reg_dt timestamp(0),
  last_reg_dt  timestamp(0)
);
create index if not exists billing_stat_wire_ix on billing_stat (wire_id, call_dt);
-- Every rating batch adds to the rows of its months: room on their pages keeps those updates on the
-- page, with no new index entries.
alter table billing_stat set (fillfactor = 50);

-- Calls queued for rating again or for deletion.
create table if not exists jt_rebill_calls (
  company_id bigint not null default 0,
  call_id    bigint not null,
  call_dt    timestamp(0) not null,
  primary key (call_id, call_dt),
  -- ---------------------------------------------------------------------------------------------
  -- A selection's rows carry the id of the selection that queued them: rows queued for deletion
  -- whose start the user then declined are taken out again, and only those.
  queue_id bigint
);
-- The queued call's bucket (hashtext(wire) & 63, bvx_billing.rate_in_buckets), where the queuing
-- knew it: a batch takes the queued calls of its buckets by the index, not the whole queue (a
-- re-rating of many services queues hundreds of thousands). A row without one is every batch's
-- to look at.
alter table jt_rebill_calls add column if not exists bucket smallint;
create index if not exists jt_rebill_calls_bucket_ix on jt_rebill_calls (bucket);
create table if not exists jt_del_calls (
  company_id bigint not null default 0,
  call_id    bigint not null,
  call_dt    timestamp(0) not null,
  primary key (call_id, call_dt),
  queue_id bigint
);

-- Working rows of one rating pass.
create unlogged table if not exists billing_rate_work (
  batch_id        bigint not null,
  rec_id          bigint not null,
  file_id         bigint,
  line_no         bigint,
  source_id       bigint,
  service_class   char(1),
  wire            varchar(256),
  phone           varchar(64),
  call_dt         timestamp(0),
  value           numeric,
  call_type       char(1),
  wire_id         bigint,
  service_id      bigint,
  currency        varchar(3),
  tariff_plan_id  bigint,
  rated_plan_id   bigint,
  tariff_table_id bigint,
  zone_id         bigint,
  phone_code_id   bigint,
  rated_value     numeric,
  cost            numeric,
  reason          varchar(256),
  full_cost       numeric,
  -- A plan group that switches plans by statistics: the group, the start of the statistics
  -- period the record falls in and the value collected in it before the batch.
  plan_group_id   bigint,
  stat_from_dt    timestamp(0),
  stat_value      numeric,
  ext_in          varchar(64),
  ext_out         varchar(64),
  hwa             varchar(64),
  flags           varchar(32),
  duration        numeric,
  primary key (batch_id, rec_id)
);
-- Each work row is written once, whole: full pages.
alter table billing_rate_work reset (fillfactor);
create sequence if not exists billing_rate_batch_seq;

-- Month partitions of the record tables: the months from a_lo to a_hi get a partition of their
-- own; rows of such a month that wait in the default partition move into it.
create or replace procedure bvx_billing.ensure_months(a_table varchar, a_lo timestamp, a_hi timestamp)
language plpgsql
as $$
declare
  v_col text;
  v_month timestamp;
  v_part text;
begin
  if a_table not in ('billing_calls', 'unknown_calls', 'broken_calls') then
    perform raise_application_error(-20550, 'Таблица ' || coalesce(a_table, '') || ' не делится по месяцам');
  end if;
  if a_lo is null or a_hi is null then
    return;
  end if;
  v_col := case a_table when 'broken_calls' then 'load_dt' else 'call_dt' end;
  v_month := date_trunc('month', a_lo);
  while v_month <= a_hi loop
    v_part := a_table || '_p' || to_char(v_month, 'YYYYMM');
    if to_regclass('brovix.' || v_part) is null then
      perform pg_advisory_xact_lock(hashtext('bvx_billing.ensure_months'));
      if to_regclass('brovix.' || v_part) is null then
        execute format('create table brovix.%I (like brovix.%I including defaults including constraints)',
                       v_part, a_table);
        execute format('with moved as (delete from brovix.%I where %I >= $1 and %I < $2 returning *) '
                       'insert into brovix.%I select * from moved', a_table || '_default', v_col, v_col, v_part)
          using v_month, v_month + interval '1 month';
        execute format('alter table brovix.%I attach partition brovix.%I for values from (%L) to (%L)',
                       a_table, v_part, v_month, v_month + interval '1 month');
      end if;
    end if;
    v_month := v_month + interval '1 month';
  end loop;
end
$$;
revoke execute on procedure bvx_billing.ensure_months(varchar, timestamp, timestamp) from public, brovix_staff;

-- A time as the protocols write it, "YYYY-MM-DD HH:MI:SS" or "DD.MM.YYYY HH:MI:SS" (a "T" may
-- stand for the space); null when the text is not such a time or not a real date. PL/pgSQL keeps
-- its plan for the session (a file's million lines would otherwise plan it a million times), and
-- a pattern test with the parts read by position costs less than capturing them.
create or replace function bvx_billing.parse_dt(a_text text)
returns timestamp
language plpgsql immutable
as $$
declare
  t text := btrim(a_text);
  m int;
  d int;
begin
  if t ~ '^\d{2}\.\d{2}\.\d{4}[ T]\d{2}:\d{2}:\d{2}$' then
    t := substr(t, 7, 4) || '-' || substr(t, 4, 2) || '-' || substr(t, 1, 2) || substr(t, 11);
  elsif t !~ '^\d{4}-\d{2}-\d{2}[ T]\d{2}:\d{2}:\d{2}$' then
    return null;
  end if;
  m := substr(t, 6, 2)::int;
  d := substr(t, 9, 2)::int;
  if substr(t, 1, 4)::int < 1 or m not between 1 and 12 or substr(t, 12, 2)::int > 23 or substr(t, 15, 2)::int > 59
     or substr(t, 18, 2)::int > 59 or d < 1
     or d > extract(day from make_date(substr(t, 1, 4)::int, m, 1) + interval '1 month - 1 day') then
    return null;
  end if;
  return make_timestamp(substr(t, 1, 4)::int, m, d, substr(t, 12, 2)::int, substr(t, 15, 2)::int,
                        substr(t, 18, 2)::int);
end
$$;

-- The fields of one line by the protocol: delimited by column number or fixed by position.
create or replace function bvx_billing.field(a_raw text, a_format char, a_delim varchar, a_col bigint,
                                             a_start bigint, a_len bigint)
returns text
language sql immutable
as $$
  select nullif(btrim(case when a_format = 'F' then substr(a_raw, a_start::int, a_len::int)
                           else split_part(a_raw, a_delim, a_col::int) end), '')
$$;

-- The session's tables of a batch being priced: its records (filled by the caller) and what the
-- look-ups find. Private to the session, so that parallel runs neither share nor wait on them,
-- and analysed per batch, so that the joins are planned for the batch's size.
create or replace procedure bvx_billing.prepare_rate_recs()
language plpgsql
as $$
begin
  if not brovix.bvx_open_temp_table('billing_rate_recs') then
    truncate pg_temp.billing_rate_recs;
  end if;
  if not brovix.bvx_open_temp_table('billing_rate_found') then
    truncate pg_temp.billing_rate_found;
  end if;
  if not brovix.bvx_open_temp_table('billing_rate_names') then
    truncate pg_temp.billing_rate_names;
  end if;
  if not brovix.bvx_open_temp_table('billing_rate_rest') then
    truncate pg_temp.billing_rate_rest;
  end if;
end
$$;
revoke execute on procedure bvx_billing.prepare_rate_recs() from public, brovix_staff;

-- The records of pg_temp.billing_rate_recs listed in pg_temp.billing_rate_rest, which
-- bvx_billing.find_recs did not find by their resource's name alone, each step over them as a set, into pg_temp.billing_rate_found and
-- pg_temp.tariff_rate_recs.
create or replace procedure bvx_billing.price_rest()
language plpgsql
-- As bvx_billing.find_recs: hash joins over whole sets, planned without compiling.
set jit = off
set enable_nestloop = off
set work_mem = '256MB'
as $$
begin
  -- Each step over the rest of the batch: the resource in force at the record's time (the latest
  -- begun), its group's first service of the class accounted by plans, the plan of the
  -- service's plan group in force (the latest begun).
  with recs as materialized (
    select w.rec_id, w.source_id, w.wire, w.call_dt, w.service_class, w.phone, w.value
      from pg_temp.billing_rate_rest x join pg_temp.billing_rate_recs w on w.rec_id = x.rec_id),
  -- Number blocks: resources named "first-last", two digit strings of one length; a record's
  -- number of that length between them belongs to the block.
  blocks as materialized (
    select b.wire_id, b.service_group_id, b.source_id, b.begin_dt, b.end_dt, b.lo, b.hi
      from (select c.wire_id, c.service_group_id, c.source_id, c.begin_dt, c.end_dt,
                   btrim(split_part(c.name, '-', 1)) as lo, btrim(split_part(c.name, '-', 2)) as hi
              from brovix.client_wires c
             where c.source_id in (select distinct x.source_id from recs x)
               and c.name like '%-%' and c.service_group_id is not null
               and c.name ~ '^\s*\d+\s*-\s*\d+\s*$') b
     where length(b.lo) = length(b.hi) and b.lo <= b.hi),
  -- A resource of the record's own name before a block that holds it, then the latest begun.
  wires as materialized (
    select distinct on (m.rec_id) m.rec_id, m.wire_id, m.service_group_id, m.call_dt, m.service_class
      from (select r.rec_id, c.wire_id, c.service_group_id, c.begin_dt, 0 as in_block, r.call_dt, r.service_class
              from recs r
              join brovix.client_wires c on c.source_id = r.source_id and c.name = r.wire
             where c.begin_dt <= r.call_dt and (c.end_dt is null or c.end_dt > r.call_dt)
               and c.service_group_id is not null
            union all
            select r.rec_id, b.wire_id, b.service_group_id, b.begin_dt, 1, r.call_dt, r.service_class
              from recs r
              join blocks b on b.source_id = r.source_id and length(b.lo) = length(r.wire)
             where (r.wire collate "C") between (b.lo collate "C") and (b.hi collate "C") and r.wire ~ '^\d+$'
               and b.begin_dt <= r.call_dt and (b.end_dt is null or b.end_dt > r.call_dt)) m
     order by m.rec_id, m.in_block, m.begin_dt desc, m.wire_id),
  group_services as materialized (
    select s.service_id, s.service_group_id, s.table_id, s.subtable_id, s.begin_dt, s.end_dt, st.service_class,
           s.service_type_id, st.accounting_type
      from brovix.services s
      join brovix.service_types st on st.service_type_id = s.service_type_id
      join brovix.accounting_types a on a.accounting_type = st.accounting_type
     where upper(a.table_name) = 'TARIFF_PLANS' and s.is_active = 1
       and s.service_group_id in (select x.service_group_id from wires x)),
  srv as materialized (
    select distinct on (x.rec_id) x.rec_id, x.service_group_id, g.service_id, g.table_id, g.subtable_id,
           g.service_type_id, g.accounting_type
      from wires x
      join group_services g on g.service_group_id = x.service_group_id and g.service_class = x.service_class
     where g.begin_dt <= x.call_dt and (g.end_dt is null or g.end_dt >= x.call_dt)
     order by x.rec_id, g.service_id),
  -- The package detail of a service without a plan group (bvx_tar_pack.plan_source).
  pkg as materialized (
    select v.rec_id, k.group_id as table_id, k.plan_id as subtable_id
      from srv v
      join recs r on r.rec_id = v.rec_id
      cross join lateral bvx_tar_pack.plan_source(v.service_group_id, v.service_type_id, v.accounting_type, null, null,
                                                  r.call_dt) k
     where coalesce(v.table_id, 0) = 0),
  plan_src as materialized (
    select v.rec_id, v.service_group_id, coalesce(nullif(v.table_id, 0), k.table_id) as group_id,
           case when coalesce(v.table_id, 0) <> 0 then v.subtable_id else k.subtable_id end as plan_id
      from srv v left join pkg k on k.rec_id = v.rec_id),
  -- The statistics period of a switching group and the value of the service group's row of it.
  stat_period as materialized (
    select v.rec_id, v.group_id, v.service_group_id,
           date_trunc(case g.period when 'D' then 'day' when 'W' then 'week' else 'month' end, r.call_dt) as from_dt
      from plan_src v
      join recs r on r.rec_id = v.rec_id
      join brovix.tariff_plan_groups g on g.tariff_plan_group_id = v.group_id
     where nullif(btrim(g.period), '') is not null),
  stat as materialized (
    select distinct on (p.rec_id) p.rec_id, p.group_id, p.from_dt, coalesce(t.sum, 0) as stat_value
      from stat_period p
      left join brovix.tgroup_stats t on t.tariff_plan_group_id = p.group_id and t.service_group_id = p.service_group_id
                                     and t.from_dt = p.from_dt and t.wire_id is null
     order by p.rec_id, t.create_dt desc nulls last),
  plans as materialized (
    select distinct on (v.rec_id) v.rec_id, p.tariff_plan_id, p.currency
      from plan_src v
      join recs r on r.rec_id = v.rec_id
      left join stat st on st.rec_id = v.rec_id
      join brovix.tariff_groups tg on tg.tariff_plan_group_id = v.group_id
                                  and (coalesce(v.plan_id, 0) = 0 or tg.tariff_plan_id = v.plan_id)
      join brovix.tariff_plans p on p.tariff_plan_id = tg.tariff_plan_id
     where tg.begin_dt <= r.call_dt and (tg.end_dt is null or tg.end_dt > r.call_dt)
       and (st.rec_id is null
            or ((tg.value_from is null or st.stat_value >= tg.value_from)
                and (tg.value_to is null or st.stat_value < tg.value_to)))
     order by v.rec_id, tg.begin_dt desc, tg.value_from desc nulls last, tg.tariff_plan_id),
  found as (
    insert into pg_temp.billing_rate_found (rec_id, wire_id, service_id, service_group_id, currency, tariff_plan_id,
                                            plan_group_id, stat_from_dt, stat_value, reason)
    select r.rec_id, x.wire_id, v.service_id, v.service_group_id, pl.currency, pl.tariff_plan_id, st.group_id,
           st.from_dt, st.stat_value,
           case when x.rec_id is null then 'Ресурс не найден у источника'
                when v.rec_id is null then 'У ресурса нет услуги, тарифицируемой по плану'
                when pl.rec_id is null then 'У услуги нет тарифного плана на дату записи' end
      from recs r
      left join wires x on x.rec_id = r.rec_id
      left join srv v on v.rec_id = r.rec_id
      left join plans pl on pl.rec_id = r.rec_id
      left join stat st on st.rec_id = r.rec_id
    returning rec_id, tariff_plan_id, stat_value, service_group_id, service_id, reason)
  insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, stat_value, service_group_id,
                                        service_id)
  select f.rec_id, f.tariff_plan_id, r.phone, r.call_dt, r.value, coalesce(f.stat_value, 0), f.service_group_id,
         f.service_id
    from found f join recs r on r.rec_id = f.rec_id
   where f.reason is null;
end
$$;
revoke execute on procedure bvx_billing.price_rest() from public, brovix_staff;

-- Finds for the records of pg_temp.billing_rate_recs (bvx_billing.prepare_rate_recs, filled by
-- the caller) what prices them, into pg_temp.billing_rate_names (by resource name, for the
-- records found by their name alone), pg_temp.billing_rate_found (by record, for the others) and
-- pg_temp.tariff_rate_recs (priced by bvx_tariff.rate_recs, read by bvx_billing.store_priced and
-- the REBILL's re-pricing):
-- the resource of the source at the
-- record's time, its group's service of the class accounted by tariff plans, the plan of the
-- service's plan group in force (a service without a plan group takes the group, and maybe the
-- plan, from the detail of its group's package in force for its type), then the plan's rows
-- (bvx_tariff.rate_recs). A group that switches plans by statistics (it has a statistics period)
-- gives the plan whose value range holds the value its service group collected in the record's
-- period so far, and that value goes to the rows' value ranges. A record without a price gets
-- the reason and no cost.
create or replace procedure bvx_billing.find_recs()
language plpgsql
-- Hash joins over whole batches: compiling the plan costs more than it saves, and the work
-- table's statistics never know the batch's size, so that a nested loop would be quadratic.
set jit = off
set enable_nestloop = off
set work_mem = '256MB'
as $$
declare
  v_lo timestamp;
  v_hi timestamp;
  v_rest bigint;
begin
  -- Only the columns the joins are planned on: the others' statistics cost as much again.
  analyze pg_temp.billing_rate_recs (rec_id, source_id, wire, service_class);
  -- The session's own records of the tariff rating: each record found goes into them in the
  -- statement that finds it.
  call bvx_tariff.prepare_rate_recs();
  -- Most resources have one resource row, one service and one plan over the batch's whole time:
  -- those are found once per resource name, not once per record, and joined to the records by
  -- hash. Only where a step has several candidates in the batch's time, or one that begins or
  -- ends in it, a package or a switching group, do the records go the way below.
  select min(r.call_dt), max(r.call_dt) into v_lo, v_hi from pg_temp.billing_rate_recs r;
  with names as (
    select distinct r.source_id, r.wire, r.service_class from pg_temp.billing_rate_recs r),
  nw as (
    select n.source_id, n.wire, n.service_class, min(c.wire_id) as wire_id,
           min(c.service_group_id) as service_group_id
      from names n
      join brovix.client_wires c on c.source_id = n.source_id and c.name = n.wire
     where c.service_group_id is not null and c.begin_dt <= v_hi and (c.end_dt is null or c.end_dt > v_lo)
     group by 1, 2, 3
    having count(*) = 1 and bool_and(c.begin_dt <= v_lo and (c.end_dt is null or c.end_dt > v_hi))),
  ns as (
    select w.source_id, w.wire, w.service_class, w.wire_id, w.service_group_id, min(s.service_id) as service_id,
           min(s.table_id) as group_id, min(s.subtable_id) as plan_id
      from nw w
      join brovix.services s on s.service_group_id = w.service_group_id
      join brovix.service_types st on st.service_type_id = s.service_type_id and st.service_class = w.service_class
      join brovix.accounting_types a on a.accounting_type = st.accounting_type
     where upper(a.table_name) = 'TARIFF_PLANS' and s.is_active = 1
       and s.begin_dt <= v_hi and (s.end_dt is null or s.end_dt >= v_lo)
     group by 1, 2, 3, 4, 5
    having count(*) = 1 and bool_and(s.begin_dt <= v_lo and (s.end_dt is null or s.end_dt >= v_hi))),
  np as (
    select v.source_id, v.wire, v.service_class, v.wire_id, v.service_group_id, v.service_id,
           min(tg.tariff_plan_id) as tariff_plan_id, min(p.currency) as currency
      from ns v
      join brovix.tariff_plan_groups g on g.tariff_plan_group_id = v.group_id
      join brovix.tariff_groups tg on tg.tariff_plan_group_id = v.group_id
                                  and (coalesce(v.plan_id, 0) = 0 or tg.tariff_plan_id = v.plan_id)
      join brovix.tariff_plans p on p.tariff_plan_id = tg.tariff_plan_id
     where coalesce(v.group_id, 0) <> 0 and nullif(btrim(g.period), '') is null
       and tg.begin_dt <= v_hi and (tg.end_dt is null or tg.end_dt > v_lo)
     group by 1, 2, 3, 4, 5, 6
    having count(*) = 1 and bool_and(tg.begin_dt <= v_lo and (tg.end_dt is null or tg.end_dt > v_hi))),
  -- The names found are kept once each, not once per record: the storing joins them to the
  -- records by hash.
  found_names as (
    insert into pg_temp.billing_rate_names (source_id, wire, service_class, wire_id, service_id, service_group_id,
                                            currency, tariff_plan_id)
    select p.source_id, p.wire, p.service_class, p.wire_id, p.service_id, p.service_group_id, p.currency,
           p.tariff_plan_id
      from np p),
  -- One pass over the records: those found go to the tariff rating, the others are listed for
  -- the way below.
  hit as materialized (
    select r.rec_id, r.phone, r.call_dt, r.value, p.source_id is not null as found, p.service_id,
           p.service_group_id, p.tariff_plan_id
      from pg_temp.billing_rate_recs r
      left join np p on p.source_id = r.source_id and p.wire = r.wire and p.service_class = r.service_class),
  rated as (
    insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, stat_value, service_group_id,
                                          service_id)
    select h.rec_id, h.tariff_plan_id, h.phone, h.call_dt, h.value, 0, h.service_group_id, h.service_id
      from hit h where h.found)
  insert into pg_temp.billing_rate_rest (rec_id)
  select h.rec_id from hit h where not h.found;
  get diagnostics v_rest = row_count;
  analyze pg_temp.billing_rate_names;
  if v_rest > 0 then
    call bvx_billing.price_rest();
    analyze pg_temp.billing_rate_found (rec_id);
  end if;
end
$$;
revoke execute on procedure bvx_billing.find_recs() from public, brovix_staff;

-- The loaded file's records are rated as BILLING rates them (bvx_billing.store_priced).
drop procedure if exists bvx_billing.rate_work(bigint);

-- Adds what the priced records of a batch bring to the statistics (a_sign -1 takes it away).
create or replace procedure bvx_billing.add_stat(a_batch_id bigint, a_sign bigint)
language sql
as $$
  insert into brovix.billing_stat as b (service_id, call_dt, wire_id, call_qty, value_sum, cost_sum)
  select w.service_id, date_trunc('month', w.call_dt), coalesce(w.wire_id, 0), a_sign * count(*),
         a_sign * sum(w.value), a_sign * sum(w.cost)
    from brovix.billing_rate_work w
   where w.batch_id = a_batch_id and w.cost is not null
   group by 1, 2, 3
   -- Every session takes the rows in the order of their key: two batches that share keys wait, never deadlock.
   order by 1, 2, 3
  on conflict (service_id, call_dt, wire_id) do update
     set call_qty = b.call_qty + excluded.call_qty, value_sum = b.value_sum + excluded.value_sum,
         cost_sum = b.cost_sum + excluded.cost_sum
$$;
revoke execute on procedure bvx_billing.add_stat(bigint, bigint) from public, brovix_staff;

-- Adds a_value, priced records of switching plan group a_group_id in the statistics period from
-- a_from_dt (a_period 'D', 'W' or a month), to the statistics of service group a_sgroup_id (a row
-- made at the period's start when there is none, with the plan a_plan_id the records were priced
-- by), then lets the rows choose their plan again: a row whose plan changes is marked for re-rating.
create or replace procedure bvx_billing.add_tg_value(a_group_id bigint, a_sgroup_id bigint, a_from_dt timestamp,
                                                     a_period varchar, a_value numeric, a_plan_id bigint)
language plpgsql
as $$
begin
  update brovix.tgroup_stats t set sum = coalesce(t.sum, 0) + a_value
   where (t.tariff_plan_group_id, t.service_group_id, t.create_dt) =
         (select x.tariff_plan_group_id, x.service_group_id, x.create_dt from brovix.tgroup_stats x
           where x.tariff_plan_group_id = a_group_id and x.service_group_id = a_sgroup_id
             and x.from_dt = a_from_dt and x.wire_id is null
           order by x.create_dt desc limit 1);
  if not found then
    -- The plan the batch priced by: the recount marks the row only when the value moved past it.
    insert into brovix.tgroup_stats (tariff_plan_group_id, service_group_id, create_dt, from_dt, to_dt, sum,
                                     tariff_plan_id)
    values (a_group_id, a_sgroup_id, a_from_dt, a_from_dt,
            a_from_dt + case a_period when 'D' then interval '1 day' when 'W' then interval '7 days'
                                      else interval '1 month' end - interval '1 second', a_value, a_plan_id);
  end if;
  call bvx_tg_stat.recount_tg_stat(a_from_dt, a_sgroup_id, null);
end
$$;
revoke execute on procedure bvx_billing.add_tg_value(bigint, bigint, timestamp, varchar, numeric, bigint) from public, brovix_staff;

-- Moves the counts of files from one state to another, given as parallel arrays of (file, from,
-- to, quantity), so that each file's counters change in one statement and keep adding up.
create or replace procedure bvx_billing.move_counts(a_file_ids bigint[], a_from text[], a_to text[], a_qty bigint[])
language sql
as $$
  -- The files' rows in the order of their ids, as every session takes them.
  select 1 from brovix.file_sources f
   where f.file_id = any (a_file_ids) order by f.file_id for no key update;
  update brovix.file_sources f
     set staged_rec  = f.staged_rec  + d.staged, rated_rec = f.rated_rec + d.rated,
         unknown_rec = f.unknown_rec + d.unknown, broken_rec = f.broken_rec + d.broken,
         deleted_rec = f.deleted_rec + d.deleted
    from (select m.file_id,
                 sum(case when m.t = 'staged' then m.q when m.f = 'staged' then -m.q else 0 end) as staged,
                 sum(case when m.t = 'rated' then m.q when m.f = 'rated' then -m.q else 0 end) as rated,
                 sum(case when m.t = 'unknown' then m.q when m.f = 'unknown' then -m.q else 0 end) as unknown,
                 sum(case when m.t = 'broken' then m.q when m.f = 'broken' then -m.q else 0 end) as broken,
                 sum(case when m.t = 'deleted' then m.q when m.f = 'deleted' then -m.q else 0 end) as deleted
            from unnest(a_file_ids, a_from, a_to, a_qty) m(file_id, f, t, q)
           where m.file_id is not null and m.f <> m.t
           group by m.file_id) d
   where f.file_id = d.file_id
$$;
revoke execute on procedure bvx_billing.move_counts(bigint[], text[], text[], bigint[]) from public, brovix_staff;

-- The sources whose records a job run for a company works: those of the company and those that
-- name no company; null (every source) for company 0, a run for the whole base.
create or replace function bvx_billing.company_sources(a_company_id bigint)
returns bigint[]
language sql stable
as $$
  select case when coalesce(a_company_id, 0) <> 0 then
    array(select s.source_id from brovix.sources s
           where coalesce(s.company_id, 0) in (0, a_company_id)) end
$$;

-- Rates up to a_limit staged records of a class (those of every class with null) of the
-- company's sources; other runs skip the rows this one holds. Returns the number taken.
create or replace function bvx_billing.rate_staged(a_class char, a_limit bigint default 500000,
                                                   a_company_id bigint default 0)
returns bigint
language sql
as $$
  select bvx_billing.rate_staged_rows(a_class, bvx_billing.company_sources(a_company_id), null, null, a_limit)
$$;
revoke execute on function bvx_billing.rate_staged(char, bigint, bigint) from public, brovix_staff;

-- Rates up to a_limit staged records of a class (every class with null) of the sources a_src
-- (all with null), of the files a_file_ids and the buckets a_buckets (bvx_billing.rate_in_buckets)
-- when given; rows another session holds are skipped. Returns the number taken.
create or replace function bvx_billing.rate_staged_rows(a_class char, a_src bigint[], a_file_ids bigint[],
                                                        a_buckets integer[], a_limit bigint)
returns bigint
language plpgsql
-- The taken ids of a whole batch are hashed in memory, not in spilled batches.
set jit = off
set work_mem = '256MB'
as $$
declare
  v_n bigint;
begin
  call bvx_billing.prepare_rate_recs();
  -- Straight into the session's records, stored from there as they are priced. Planned for
  -- each batch's own buckets and limit: a plan kept for the session walked the whole table in
  -- the order of the ids for the few buckets of a small batch, where the buckets' index finds them.
  -- The rows locked are deleted where they lie (a staged row is never updated, and a locked one
  -- cannot move): a join back by id scanned and hashed the table once more.
  execute $q$
  with taken as (
    delete from brovix.staged_calls s
     where s.ctid = any (array(select x.ctid from brovix.staged_calls x
                                where ($1 is null or x.service_class = $1)
                                  and ($2 is null or (hashtext(x.wire::text) & 63) = any ($2))
                                  and ($3 is null or x.source_id = any ($3))
                                  and ($4 is null or x.file_id = any ($4))
                                order by x.staged_id limit $5
                                  for update skip locked))
    returning s.*)
  insert into pg_temp.billing_rate_recs (rec_id, file_id, line_no, source_id, service_class, wire, phone, call_dt,
                                         value, call_type, ext_in, ext_out, hwa, flags, duration)
  select t.staged_id, t.file_id, t.line_no, t.source_id, t.service_class, t.wire, t.phone, t.call_dt, t.value,
         t.call_type, t.ext_in, t.ext_out, t.hwa, t.flags, t.duration
    from taken t$q$
  using a_class, a_buckets, a_src, a_file_ids, a_limit;
  get diagnostics v_n = row_count;
  if v_n > 0 then
    call bvx_billing.find_recs();
    call bvx_billing.store_priced('staged');
  end if;
  return v_n;
end
$$;
revoke execute on function bvx_billing.rate_staged_rows(char, bigint[], bigint[], integer[], bigint) from public, brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Загруженные файлы записей об услугах', 'file_sources', 'CEDB', 'Тарификация'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'file_sources');
