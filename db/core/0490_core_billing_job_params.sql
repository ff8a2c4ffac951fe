-- The parameters of the billing jobs: what the console's dialogs queue for the bill making, the
-- recount of periodic charges, the archiving of calls and the re-rating or deletion of calls and
-- internet records, and the jobs that read them. Every queue has a unique key and takes its rows
-- with ON CONFLICT, so that the same work queued twice, in one session or in two, is queued once.

-- Starting or stopping a job is the console's right to start jobs: the procedure runs as its
-- owner and works the agent's tables, so it checks the caller itself. The unchecked start stays
-- the owner's, under another name, and the checked one takes its place with the same arguments.
revoke execute on procedure bvx_jobs.start_job_unchecked(varchar, boolean, bigint, timestamp, boolean, bigint, bigint,
                                                         varchar) from public, brovix_staff;

-- ---------------------------------------------------------------------------------------------
-- Bills. One row per document type and service group for a period: the same group, type and
-- period queued again is the same work, and BILL makes it once.
create sequence if not exists jt_make_bills_seq;
create table if not exists jt_make_bills (
  jt_make_bill_id  bigint primary key default nextval('jt_make_bills_seq'),
  client_id        bigint,
  contract_id      bigint,
  service_group_id bigint not null,
  doc_type_id      bigint not null,
  from_dt          date not null,
  to_dt            date not null,
  create_dt        date,
  oper_code        varchar(64) not null default 'all',
  numerate         smallint,
  service_types    varchar(4000),
  bill_group_id    bigint,
  company_id       bigint not null default 0,
  queued_dt        timestamp(0) not null default localtimestamp(0),
  check (to_dt >= from_dt)
);
create unique index if not exists jt_make_bills_work_ux
  on jt_make_bills (doc_type_id, service_group_id, from_dt, to_dt, company_id);

-- ---------------------------------------------------------------------------------------------
-- Recount of periodic charges: for the period, the resources named (their services), the
-- service groups chosen, or everything (neither group nor resource). A row with no group and no
-- resource is work of its own, not the same as a row of a group.
create sequence if not exists jt_rperiodic_wires_seq;
create table if not exists jt_rperiodic_wires (
  jt_rperiodic_wire_id bigint primary key default nextval('jt_rperiodic_wires_seq'),
  date_from        timestamp(0) not null,
  date_to          timestamp(0) not null,
  service_group_id bigint,
  wire_id          bigint,
  oper_type        char(1) not null check (oper_type in ('C', 'D', 'R')),
  company_id       bigint not null default 0,
  queued_dt        timestamp(0) not null default localtimestamp(0),
  -- A row queued again while a recount has the former one taken: the taken one may have read
  -- its data before the change, and waiting for it would hold the caller for a whole step.
  turn             integer not null default 0,
  check (date_to >= date_from)
);
create unique index if not exists jt_rperiodic_wires_turn_ux
  on jt_rperiodic_wires (date_from, date_to, service_group_id, wire_id, oper_type, company_id, turn)
  nulls not distinct;

-- ---------------------------------------------------------------------------------------------
-- Archiving: the dates before which the calls are to be archived.
create table if not exists jt_arc_calls (
  call_dt date primary key
);
create sequence if not exists jt_calls_queue_seq;
