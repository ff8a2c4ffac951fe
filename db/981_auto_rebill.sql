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

create or replace function auto_rebill.xact_done()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  delete from auto_rebill.marks where xact = new.xact;
  delete from auto_rebill.found where xact = new.xact;
  delete from auto_rebill.xacts where xact = new.xact;
  return null;
end
$$;
drop trigger if exists xacts_done on auto_rebill.xacts;
drop trigger if exists xacts_done on auto_rebill.xacts;
create constraint trigger xacts_done after insert on auto_rebill.xacts
  deferrable initially deferred for each row execute function auto_rebill.xact_done();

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
revoke execute on function auto_rebill.mark_calls(jsonb) from public, brovix_staff;

-- Sends the unknown records of a source under a resource name, or inside a number block, within
-- each period [lo, hi) to the next UNKNOWN run, each once. A record a running job holds is
-- waited for: that run leaves it unknown and unmarked, or rated by the old price. Unknowns are
-- marked before calls, so that a record the run rated meanwhile is a call by then; they are
-- locked in the order of their keys, so that two changes marking the same records never wait
-- for each other both.
create or replace function auto_rebill.mark_unknown_recs(a_changes jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set jit = off
as $$
declare
  v_xact xid8;
  n bigint;
begin
  if a_changes is null or jsonb_typeof(a_changes) <> 'array' or jsonb_array_length(a_changes) = 0 then
    return 0;
  end if;
  v_xact := auto_rebill.xact();
  with x as materialized (
    select distinct s.source_id, s.wire, s.wire_lo, s.wire_hi,
           coalesce(s.lo, '-infinity'::timestamp) lo, coalesce(s.hi, 'infinity'::timestamp) hi
      from jsonb_to_recordset(a_changes) as s(source_id bigint, wire text, wire_lo text, wire_hi text,
                                               lo timestamp, hi timestamp)
     where s.source_id is not null and (s.lo is null or s.hi is null or s.lo < s.hi)
  ), k as materialized (
    select u.unknown_id, u.call_dt
      from x join brovix.unknown_calls u on u.source_id = x.source_id and u.wire = x.wire
                                 and u.call_dt >= x.lo and u.call_dt < x.hi
     where x.wire is not null and u.is_marked = 0
    union
    select u.unknown_id, u.call_dt
      from x join brovix.unknown_calls u on u.source_id = x.source_id and u.wire >= x.wire_lo and u.wire <= x.wire_hi
                                 and u.call_dt >= x.lo and u.call_dt < x.hi
     where x.wire_lo is not null and length(u.wire) = length(x.wire_lo) and u.wire ~ '^\d+$' and u.is_marked = 0
  ), held as materialized (
    select u.unknown_id, u.call_dt from brovix.unknown_calls u
     where (u.unknown_id, u.call_dt) in (select k.unknown_id, k.call_dt from k)
     order by u.unknown_id, u.call_dt
       for update of u
  ), m as (
    update brovix.unknown_calls u set is_marked = 1
      from held k
     where u.unknown_id = k.unknown_id and u.call_dt = k.call_dt and u.is_marked = 0
    returning u.unknown_id, u.call_dt, u.service_class, u.service_id, u.source_id, u.wire
  )
  insert into auto_rebill.marks (xact, kind, rec_id, rec_dt, service_class, service_id, source_id, wire)
  select v_xact, 'U', m.unknown_id, m.call_dt, m.service_class, m.service_id, m.source_id, m.wire from m
  on conflict do nothing;
  get diagnostics n = row_count;
  return n;
end
$$;
revoke execute on function auto_rebill.mark_unknown_recs(jsonb) from public, brovix_staff;

-- With the bill-entry check on, the calls this transaction marked in a month whose usage
-- operation of the service is already billed lose their marks again: that bill stays as it is.
create or replace procedure auto_rebill.keep_billed()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8 := pg_current_xact_id_if_assigned();
begin
  if v is null then
    return;
  end if;
  with b as (
    delete from auto_rebill.marks m
     where m.xact = v and m.kind in ('C', 'Q') and not m.settled
       and exists (select 1 from brovix.soper o
                    where o.service_id = m.service_id and o.oper_kind = 'U' and coalesce(o.oper_subtype, '-') = '-'
                      and o.date_from = date_trunc('month', m.rec_dt)
                      and o.storno_of is null and o.storned_by is null
                      and (o.bill_id is not null or o.bill_entry_id is not null))
    returning m.kind, m.rec_id, m.rec_dt
  ), c as (
    update brovix.billing_calls c set need_rebill = 0
      from b
     where b.kind = 'C' and c.call_id = b.rec_id and c.call_dt = b.rec_dt and c.need_rebill = 1
  )
  delete from brovix.jt_rebill_calls j using b
   where b.kind = 'Q' and j.call_id = b.rec_id and j.call_dt = b.rec_dt;
end
$$;
revoke execute on procedure auto_rebill.keep_billed() from public, brovix_staff;

-- Lists what this transaction marked and did not settle yet, for the start dialog: rated traffic
-- per service and resource (and code, a_by_code), unknown records per resource (of a class when
-- a_class is given), periodic charges per service. Returns the number of rows listed.
create or replace function auto_rebill.list_found(a_obj bigint, a_by_code boolean default false,
                                                  a_class char default null)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8 := pg_current_xact_id_if_assigned();
  n bigint;
begin
  if v is null then
    return 0;
  end if;
  delete from auto_rebill.found f
   where f.xact = v and f.obj = a_obj and (a_class is null or f.service_class = a_class);
  if a_obj = 0 then
    insert into auto_rebill.found (xact, obj, service_class, service_id, wire_id, phone_code_id, qty, beg_dt, end_dt)
    select v, 0, min(m.service_class), m.service_id, m.wire_id, case when a_by_code then m.phone_code_id end,
           count(*), min(m.rec_dt), max(m.rec_dt)
      from auto_rebill.marks m
     where m.xact = v and m.kind in ('C', 'Q') and not m.settled
     group by m.service_id, m.wire_id, case when a_by_code then m.phone_code_id end;
  elsif a_obj = 1 then
    insert into auto_rebill.found (xact, obj, service_class, service_id, wire_id, qty, beg_dt, end_dt)
    select v, 1, m.service_class, min(m.service_id),
           (select w.wire_id from brovix.client_wires w where w.source_id = m.source_id and w.name = m.wire
             order by w.begin_dt desc, w.wire_id limit 1),
           count(*), min(m.rec_dt), max(m.rec_dt)
      from auto_rebill.marks m
     where m.xact = v and m.kind = 'U' and not m.settled and (a_class is null or m.service_class = a_class)
     group by m.service_class, m.source_id, m.wire;
  else
    -- The number is that of the live charges the recount would issue again.
    insert into auto_rebill.found (xact, obj, service_id, qty, beg_dt, end_dt)
    select v, 2, q.service_id,
           (select count(*) from brovix.soper o
             where o.service_id = q.service_id and o.oper_kind = 'P' and o.storno_of is null and o.storned_by is null
               and o.date_from >= q.beg_dt and o.date_from <= q.end_dt),
           q.beg_dt, q.end_dt
      from (select m.service_id, min(m.rec_dt) as beg_dt, max(m.rec_end) as end_dt
              from auto_rebill.marks m
             where m.xact = v and m.kind = 'P' and not m.settled
             group by m.service_id) q;
  end if;
  get diagnostics n = row_count;
  return n;
end
$$;
revoke execute on function auto_rebill.list_found(bigint, boolean, char) from public, brovix_staff;

-- The check after a change of codes, zones or links: the rated calls this transaction marked,
-- per service, resource and code; with a_check_bill_entry 1 the calls of billed months are
-- taken out first. The number of rows collected.
create or replace function auto_rebill.check_phone_codes(a_check_bill_entry bigint default 0)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if coalesce(a_check_bill_entry, 0) = 1 then
    call auto_rebill.keep_billed();
  end if;
  return auto_rebill.list_found(0, true);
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
              and ((a_what = 'T' and m.kind in ('C', 'Q')) or (a_what = 'U' and m.kind = 'U')) loop
    if a_start then
      perform auto_rebill.schedule_job(case when a_what = 'T' then case c.cls when 'I' then 'IREBILL' else 'REBILL' end
                                            else case c.cls when 'I' then 'IUNKNOWN' else 'UNKNOWN' end end);
    end if;
  end loop;
  update auto_rebill.marks m set settled = true
   where m.xact = v and not m.settled
     and ((a_what = 'T' and m.kind in ('C', 'Q')) or (a_what = 'U' and m.kind = 'U'));
  delete from auto_rebill.found f where f.xact = v and f.obj = case a_what when 'T' then 0 else 1 end;
end
$$;
revoke execute on procedure auto_rebill.settle(char, boolean) from public, brovix_staff;

-- Keeps the calls this transaction marked; with a_with_job_start the re-rating job of their
-- class is scheduled in the same transaction (it runs after the commit) under a reserved task.
-- Starting it is the right to rate calls again.
create or replace procedure auto_rebill.mark_cdrs(a_with_job_start boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if coalesce(a_with_job_start, false) then
    perform bvx_rights.check('billing_calls', 'E');
  end if;
  call auto_rebill.settle('T', coalesce(a_with_job_start, false));
end
$$;

-- Keeps the unknown records this transaction marked; with a_with_job_start their UNKNOWN
-- (IUNKNOWN) run is scheduled.
create or replace procedure auto_rebill.mark_unknowns(a_with_job_start boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if coalesce(a_with_job_start, false) then
    perform bvx_rights.check('unknown_calls', 'E');
  end if;
  call auto_rebill.settle('U', coalesce(a_with_job_start, false));
end
$$;

-- Queues the recount of the periodic charges this transaction noted: one row per service over
-- its noted months (a row already waiting for the same is not added again); with
-- a_with_job_start the recount job is scheduled. Queueing a recount is the right to start jobs.
create or replace procedure auto_rebill.start_rperiodic_services(a_with_job_start boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8 := pg_current_xact_id_if_assigned();
begin
  if v is null or not exists (select 1 from auto_rebill.marks m where m.xact = v and m.kind = 'P' and not m.settled) then
    return;
  end if;
  perform bvx_rights.check('jt_codes', 'C');
  insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type, service_id)
  select q.date_from, q.date_to, null, 'R', q.service_id
    from (select m.service_id, min(m.rec_dt) as date_from, max(m.rec_end) as date_to
            from auto_rebill.marks m
           where m.xact = v and m.kind = 'P' and not m.settled
           group by m.service_id) q
   where not exists (select 1 from brovix.jt_rperiodic_services j
                      where j.service_id = q.service_id and j.oper_type = 'R' and j.service_group_id is null
                        and j.date_from <= q.date_from and j.date_to >= q.date_to);
  update auto_rebill.marks m set settled = true where m.xact = v and m.kind = 'P' and not m.settled;
  delete from auto_rebill.found f where f.xact = v and f.obj = 2;
  if coalesce(a_with_job_start, false) then
    perform auto_rebill.schedule_job('RPERIODIC_SRV');
  end if;
end
$$;

-- Everything collected: calls, unknown records and periodic charges.
create or replace procedure auto_rebill.mark_cdrs_and_unknowns(a_with_job_start boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  call auto_rebill.mark_cdrs(a_with_job_start);
  call auto_rebill.mark_unknowns(a_with_job_start);
  call auto_rebill.start_rperiodic_services(a_with_job_start);
end
$$;

-- "Do not set": what this transaction marked loses its marks again (marks made by others
-- before stay); the caller commits its change without them. Clearing a call's mark is an edit
-- of the call, as a direct update of it would be: the same rights as the marking asks.
create or replace procedure auto_rebill.unmark_cdrs()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v xid8 := pg_current_xact_id_if_assigned();
begin
  if v is null then
    return;
  end if;
  if exists (select 1 from auto_rebill.marks m where m.xact = v and not m.settled and m.kind in ('C', 'Q')) then
    perform bvx_rights.check('billing_calls', 'E');
  end if;
  if exists (select 1 from auto_rebill.marks m where m.xact = v and not m.settled and m.kind = 'U') then
    perform bvx_rights.check('unknown_calls', 'E');
  end if;
  with b as (
    delete from auto_rebill.marks m where m.xact = v and not m.settled
    returning m.kind, m.rec_id, m.rec_dt
  ), c as (
    update brovix.billing_calls c set need_rebill = 0
      from b
     where b.kind = 'C' and c.call_id = b.rec_id and c.call_dt = b.rec_dt and c.need_rebill = 1
  ), u as (
    update brovix.unknown_calls u set is_marked = 0
      from b
     where b.kind = 'U' and u.unknown_id = b.rec_id and u.call_dt = b.rec_dt and u.is_marked = 1
  )
  delete from brovix.jt_rebill_calls j using b
   where b.kind = 'Q' and j.call_id = b.rec_id and j.call_dt = b.rec_dt;
  delete from auto_rebill.found f where f.xact = v;
end
$$;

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
    from auto_rebill.marks m
   where m.xact = pg_current_xact_id_if_assigned() and m.kind = any (a_kinds)
     and (a_class is null or coalesce(m.service_class, 'T') = a_class)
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

revoke execute on function auto_rebill.xact_done(), auto_rebill.xact(), auto_rebill.job_task(varchar),
  auto_rebill.count_marks(char[], char) from public, brovix_staff;
revoke execute on function auto_rebill.check_phone_codes(bigint), auto_rebill.srv_wires(),
  auto_rebill.get_current_task_id(), auto_rebill.get_current_utask_id(), auto_rebill.get_current_iutask_id(),
  auto_rebill.get_current_rps_task_id(), auto_rebill.get_rebill_recs(), auto_rebill.get_tunknown_recs(),
  auto_rebill.get_iunknown_recs(), auto_rebill.get_rperiodic_srv_recs(), auto_rebill.task_status(varchar, bigint)
  from public;
revoke execute on procedure auto_rebill.mark_cdrs(boolean), auto_rebill.mark_unknowns(boolean),
  auto_rebill.start_rperiodic_services(boolean), auto_rebill.mark_cdrs_and_unknowns(boolean),
  auto_rebill.unmark_cdrs() from public;
grant execute on function auto_rebill.check_phone_codes(bigint), auto_rebill.srv_wires(),
  auto_rebill.get_current_task_id(), auto_rebill.get_current_utask_id(), auto_rebill.get_current_iutask_id(),
  auto_rebill.get_current_rps_task_id(), auto_rebill.get_rebill_recs(), auto_rebill.get_tunknown_recs(),
  auto_rebill.get_iunknown_recs(), auto_rebill.get_rperiodic_srv_recs(), auto_rebill.task_status(varchar, bigint)
  to brovix_staff;
grant execute on procedure auto_rebill.mark_cdrs(boolean), auto_rebill.mark_unknowns(boolean),
  auto_rebill.start_rperiodic_services(boolean), auto_rebill.mark_cdrs_and_unknowns(boolean),
  auto_rebill.unmark_cdrs() to brovix_staff;
