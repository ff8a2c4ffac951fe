-- The options of the client-status and resource-transfer jobs. Every OK of the console's dialog
-- queues a task of its own: one options row (with, for the status job, its own list of
-- clients), which the job works and marks done. Two users never share or overwrite one row, a
-- job never runs on options another user left, and the last task of a user gives his dialog its
-- starting values.

create sequence if not exists jt_job_tasks_seq;

create table if not exists jt_client_status_options (
  jt_task_id          bigint primary key default nextval('jt_job_tasks_seq'),
  date_from           date,
  date_on             date not null,
  all_clients         smallint not null default 0 check (all_clients in (0, 1)),
  client_group_id     bigint,
  physical            smallint not null default -1 check (physical in (-1, 0, 1)),
  excl_account_filter varchar(4000),
  company_id          bigint not null default 0,
  personal_id         bigint,
  queued_dt           timestamp(0) not null default localtimestamp(0),
  done_dt             timestamp(0),
  clients_done        bigint,
  check (date_from is null or date_from <= date_on)
);
create index if not exists jt_client_status_options_queue_ix on jt_client_status_options (company_id)
  where done_dt is null;

-- The clients chosen one by one for a task.
create table if not exists jt_client_status (
  jt_task_id bigint not null references jt_client_status_options on delete cascade,
  client_id  bigint not null,
  primary key (jt_task_id, client_id)
);

create table if not exists jt_transfer_wire_options (
  jt_task_id      bigint primary key default nextval('jt_job_tasks_seq'),
  date_on         date not null,
  client_group_id bigint,
  source_id_from  bigint not null,
  source_id_to    bigint not null,
  company_id      bigint not null default 0,
  personal_id     bigint,
  queued_dt       timestamp(0) not null default localtimestamp(0),
  done_dt         timestamp(0),
  wires_done      bigint,
  check (source_id_from <> source_id_to)
);
create index if not exists jt_transfer_wire_options_queue_ix on jt_transfer_wire_options (company_id)
  where done_dt is null;

grant select on jt_client_status_options, jt_client_status, jt_transfer_wire_options to brovix_staff;
