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

create schema if not exists auto_rebill authorization brovix_owner;
grant usage on schema auto_rebill to brovix_staff;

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
-- The rated calls of a service that a change may price differently, over [lo, hi) (in one zone
-- when given), kept for the re-rating run of their class, which marks them a bounded part a step
-- (auto_rebill.expand_spans): a change notes a row per service and period instead of marking
-- each call itself, so that its time and its locks do not grow with the service's calls. Logged:
-- a change once committed is re-rated whatever happens to the server. xact is the noting
-- transaction (its start dialog lists and settles its own rows).
create table if not exists auto_rebill.spans (
  span_id       bigint generated always as identity primary key,
  service_id    bigint not null,
  service_class char(1) not null,
  zone_id       bigint,
  lo            timestamp not null,
  hi            timestamp not null check (lo < hi),
  xact          xid8 not null,
  settled       boolean not null default false,
  -- When the change was committed (its noting until then): only the calls priced before it,
  -- by rated_dt, are its to re-rate.
  noted_dt      timestamp not null default clock_timestamp()
);
create index if not exists spans_xact_ix on auto_rebill.spans (xact);
create index if not exists spans_class_ix on auto_rebill.spans (service_class, span_id);

-- The rated calls this transaction's unsettled spans stand for and nothing marked or queued yet:
-- what the start dialog counts and lists as the change's calls. Read only when asked.
create or replace function auto_rebill.span_calls()
returns table (call_id bigint, call_dt timestamp(0), service_class char(1), service_id bigint, wire_id bigint,
               phone_code_id bigint)
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
#variable_conflict use_column
begin
  return query
  select distinct c.call_id, c.call_dt, c.service_class, c.service_id, c.wire_id, c.phone_code_id
    from auto_rebill.spans p
    join brovix.billing_calls c on c.service_id = p.service_id and c.call_dt >= p.lo and c.call_dt < p.hi
                               and (p.zone_id is null or c.zone_id = p.zone_id)
   where p.xact = pg_current_xact_id_if_assigned() and not p.settled and c.need_rebill = 0
     and (c.rated_dt is null or c.rated_dt <= p.noted_dt + interval '1 second')
     and not exists (select 1 from brovix.jt_rebill_calls j where j.call_id = c.call_id and j.call_dt = c.call_dt);
end
$$;
revoke execute on function auto_rebill.span_calls() from public, brovix_staff;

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

-- The transaction's key, its row made on the first note.
create or replace function auto_rebill.xact()
returns xid8
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8 := pg_current_xact_id();
begin
  insert into auto_rebill.xacts (xact) values (v) on conflict do nothing;
  return v;
end
$$;

-- What the checks of this transaction collected, as the start dialog lists it.
create or replace function auto_rebill.srv_wires()
returns table (client_name varchar, contract_name varchar, service_group_name varchar, wire_name varchar,
               service_type_name varchar, service_remark varchar, phone_code_name varchar,
               phone_code_name_hier text, phone_code varchar, full_phone_code varchar, qty bigint,
               beg_dt timestamp(0), end_dt timestamp(0), obj smallint, obj_name text)
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select cl.name::varchar, cc.ident::varchar, sg.name::varchar, w.name::varchar, st.name::varchar,
         s.remark::varchar, pc.phone_code_name::varchar,
         (with recursive up (id, par, name) as (
            select p.phone_code_id, p.par_phone_code_id, p.phone_code_name from brovix.phone_codes p
             where p.phone_code_id = t.phone_code_id
            union all
            select p.phone_code_id, p.par_phone_code_id, p.phone_code_name
              from up join brovix.phone_codes p on p.phone_code_id = up.par
          ) cycle id set looped using trail
          select string_agg(up.name, ' / ' order by cardinality(up.trail) desc) from up where not up.looped),
         pc.phone_code::varchar, pc.full_phone_code::varchar, t.qty, t.beg_dt, t.end_dt, t.obj,
         case t.obj when 0 then 'Трафик' when 1 then 'Неизвестные' else 'Перевыставление абон. платы' end
    from auto_rebill.found t
    left join brovix.services s on s.service_id = t.service_id
    left join brovix.service_types st on st.service_type_id = s.service_type_id
    left join brovix.service_groups sg on sg.service_group_id = coalesce(s.service_group_id,
                                     (select x.service_group_id from brovix.client_wires x where x.wire_id = t.wire_id))
    left join brovix.client_contracts cc on cc.contract_id = sg.contract_id
    left join brovix.clients cl on cl.client_id = cc.client_id
    left join brovix.client_wires w on w.wire_id = t.wire_id
    left join brovix.phone_codes pc on pc.phone_code_id = t.phone_code_id
   where t.xact = pg_current_xact_id_if_assigned()
   order by t.obj, cl.name, cc.ident, sg.name, w.name, st.name, pc.full_phone_code, t.beg_dt
$$;

-- Schedules a job to run after the commit, keeping a period it already has, and reserves the
-- task its run will take. Rights are the caller's to check.
create or replace function auto_rebill.schedule_job(a_jt_code varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_task bigint;
  v_period bigint;
begin
  select s.period into v_period from brovix.jt_status s where s.jt_code = a_jt_code and s.company_id = 0;
  call bvx_jobs.start_job_unchecked(a_jt_code, true, coalesce(v_period, 0), null, false, 0);
  update brovix.jt_status set next_task_id = coalesce(next_task_id, nextval('brovix.jt_status_task_seq'))
   where jt_code = a_jt_code and company_id = 0
  returning next_task_id into v_task;
  return v_task;
end
$$;

revoke execute on function auto_rebill.schedule_job(varchar) from public, brovix_staff;

-- Settles this transaction's marks of traffic (T) or unknown records (U): kept, and with
-- a_start the jobs of their classes are scheduled. The listing of that object is emptied.
create or replace procedure auto_rebill.settle(a_what char, a_start boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8 := pg_current_xact_id_if_assigned();
  c record;
begin
  if v is null then
    return;
  end if;
  for c in select distinct coalesce(m.service_class, 'T') as cls from auto_rebill.marks m
            where m.xact = v and not m.settled
              and ((a_what = 'T' and m.kind in ('C', 'Q')) or (a_what = 'U' and m.kind = 'U'))
           union
           select p.service_class from auto_rebill.spans p where a_what = 'T' and p.xact = v and not p.settled loop
    if a_start then
      perform auto_rebill.schedule_job(case when a_what = 'T' then case c.cls when 'I' then 'IREBILL' else 'REBILL' end
                                            else case c.cls when 'I' then 'IUNKNOWN' else 'UNKNOWN' end end);
    end if;
  end loop;
  update auto_rebill.marks m set settled = true
   where m.xact = v and not m.settled
     and ((a_what = 'T' and m.kind in ('C', 'Q')) or (a_what = 'U' and m.kind = 'U'));
  update auto_rebill.spans p set settled = true where a_what = 'T' and p.xact = v and not p.settled;
  delete from auto_rebill.found f where f.xact = v and f.obj = case a_what when 'T' then 0 else 1 end;
end
$$;

revoke execute on procedure auto_rebill.settle(char, boolean) from public, brovix_staff;

-- The task reserved (or last run) of a job.
create or replace function auto_rebill.job_task(a_jt_code varchar)
returns bigint
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce((select coalesce(s.next_task_id, s.task_id) from brovix.jt_status s
                    where s.jt_code = a_jt_code and s.company_id = 0), 0)
$$;

create or replace function auto_rebill.get_current_task_id()
returns bigint language sql stable security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select auto_rebill.job_task('REBILL') $$;

create or replace function auto_rebill.get_current_utask_id()
returns bigint language sql stable security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select auto_rebill.job_task('UNKNOWN') $$;

create or replace function auto_rebill.get_current_iutask_id()
returns bigint language sql stable security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select auto_rebill.job_task('IUNKNOWN') $$;

create or replace function auto_rebill.get_current_rps_task_id()
returns bigint language sql stable security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select auto_rebill.job_task('RPERIODIC_SRV') $$;

-- How many of this transaction's marks of a kind wait: calls for the re-rating, unknown records
-- of a class, services whose periodic charges were queued.
create or replace function auto_rebill.count_marks(a_kinds char[], a_class char default null)
returns bigint
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select count(distinct (m.kind, m.rec_id, case when m.kind = 'P' then null else m.rec_dt end))
    from (select m.kind, m.rec_id, m.rec_dt from auto_rebill.marks m
           where m.xact = pg_current_xact_id_if_assigned() and m.kind = any (a_kinds)
             and (a_class is null or coalesce(m.service_class, 'T') = a_class)
          -- The calls of the noted spans count as marked calls: the run will mark them.
          union all
          select 'C', c.call_id, c.call_dt from auto_rebill.span_calls() c
           where 'C' = any (a_kinds) and (a_class is null or c.service_class = a_class)) m
$$;

create or replace function auto_rebill.get_rebill_recs()
returns bigint language sql stable security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select auto_rebill.count_marks(array['C', 'Q']::char[]) $$;

create or replace function auto_rebill.get_tunknown_recs()
returns bigint language sql stable security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select auto_rebill.count_marks(array['U']::char[], 'T') $$;

create or replace function auto_rebill.get_iunknown_recs()
returns bigint language sql stable security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select auto_rebill.count_marks(array['U']::char[], 'I') $$;

create or replace function auto_rebill.get_rperiodic_srv_recs()
returns bigint language sql stable security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select auto_rebill.count_marks(array['P']::char[]) $$;

-- One run of a job as its monitor sees it: by task when a_task_id > 0 (waiting while the job's
-- row has not reached that task, stopped once a later one ran), else by the job's code alone.
create or replace function auto_rebill.task_status(a_jt_code varchar, a_task_id bigint)
returns table (state text, server_dt timestamp(0), start_dt timestamp(0), update_dt timestamp(0),
               stop_dt timestamp(0), total_rec bigint, processed_rec bigint, err_rec bigint, rest_rec bigint)
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r brovix.jt_status%rowtype;
begin
  select * into r from brovix.jt_status s where s.jt_code = a_jt_code and s.company_id = 0;
  if not found or r.start_dt is null
     or (coalesce(a_task_id, 0) > 0 and coalesce(r.task_id, 0) < a_task_id) then
    return query select 'waiting'::text, localtimestamp(0), null::timestamp(0), null::timestamp(0),
                        null::timestamp(0), null::bigint, null::bigint, null::bigint, null::bigint;
  elsif coalesce(a_task_id, 0) > 0 and r.task_id > a_task_id then
    -- A later run took the row over: this one is over, its figures are gone.
    return query select 'stopped'::text, localtimestamp(0), null::timestamp(0), null::timestamp(0),
                        null::timestamp(0), null::bigint, null::bigint, null::bigint, null::bigint;
  else
    return query select case when r.stop_dt is null then 'running' else 'stopped' end, localtimestamp(0),
                        r.start_dt, r.update_dt, r.stop_dt, r.total_rec, r.processed_rec, r.err_rec,
                        coalesce(r.total_rec, 0) - coalesce(r.processed_rec, 0);
  end if;
end
$$;

revoke execute on function auto_rebill.xact(), auto_rebill.job_task(varchar),
  auto_rebill.count_marks(char[], char) from public, brovix_staff;
