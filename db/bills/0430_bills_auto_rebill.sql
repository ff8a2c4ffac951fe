-- The re-billing start after a change that alters rating. The triggers of the zones, codes,
-- tariffs, packages, services and resources mark the affected calls inside the changing
-- transaction (auto_rebill.mark_calls) and the unknown records (auto_rebill.mark_unknown_recs);
-- every mark is noted for the transaction, so that the start dialog can list what this change
-- marked and the user can keep the marks, keep them and start the jobs, or take them back. Jobs
-- are scheduled in the same transaction, so they start only after the commit and see the marks;
-- the task id a job will run under is reserved at once, so that its monitor follows its own run
-- and not whatever ran last under the job's code.
--
-- The notes live in tables of this schema, keyed by the transaction, not in session temporary
-- tables (a caller could have made one of the same name for the owner's routines to write);
-- each transaction's notes go at its commit, and a rollback takes them with everything else.

drop function if exists auto_rebill.work_tables();

-- A row per transaction that noted something: its deferred trigger clears the notes at commit.
create unlogged table if not exists auto_rebill.xacts (
  xact xid8 primary key
);
-- kind: C call marked (need_rebill), Q call queued in jt_rebill_calls (its row was held by a
-- running job, which would have cleared the mark), U unknown record marked, P periodic charges
-- of a service to recount over [rec_dt, rec_end]. settled: the user chose what to do with it.
create unlogged table if not exists auto_rebill.marks (
  xact          xid8 not null,
  kind          char(1) not null check (kind in ('C', 'Q', 'U', 'P')),
  rec_id        bigint not null,
  rec_dt        timestamp(0) not null,
  rec_end       timestamp(0),
  service_class char(1),
  service_id    bigint,
  wire_id       bigint,
  phone_code_id bigint,
  source_id     bigint,
  wire          varchar(256),
  settled       boolean not null default false,
  primary key (xact, kind, rec_id, rec_dt)
);
-- What the checks collected for the start dialog; obj 0 rated traffic, 1 unknown records,
-- 2 periodic charges.
create unlogged table if not exists auto_rebill.found (
  xact          xid8 not null,
  obj           smallint not null,
  service_class char(1),
  service_id    bigint,
  wire_id       bigint,
  phone_code_id bigint,
  qty           bigint not null,
  beg_dt        timestamp(0),
  end_dt        timestamp(0)
);
create index if not exists found_xact_ix on auto_rebill.found (xact, obj);

create or replace function bvx_jobs_reserved_task()
returns trigger
language plpgsql
as $$
begin
  if new.task_id is distinct from old.task_id and old.next_task_id is not null then
    new.task_id := old.next_task_id;
    new.next_task_id := null;
  end if;
  return new;
end
$$;
drop trigger if exists jt_status_reserved_task_t on jt_status;
create or replace trigger jt_status_reserved_task_t before update of task_id on jt_status
  for each row execute function bvx_jobs_reserved_task();
