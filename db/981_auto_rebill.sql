-- The re-billing start after a change that alters rating. The triggers of the zones and codes
-- mark the calls inside the changing transaction (auto_rebill.mark_calls); each marked call is
-- also noted in a session table that lives until the transaction ends, so that the start dialog
-- can list what this change marked and the user can keep the marks, keep them and start the
-- REBILL job, or take them back. The job is scheduled in the same transaction, so it starts only
-- after the commit and sees the marks; the task id it will run under is reserved at once, so the
-- monitor follows its own run and not whatever ran last under the job's code.

-- The session's work tables: the calls this transaction marked, and what the checks collected.
create or replace function auto_rebill.work_tables()
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if to_regclass('pg_temp.auto_rebill_calls_tmp') is null then
    create temp table auto_rebill_calls_tmp (
      call_id bigint not null,
      call_dt timestamp(0) not null
    ) on commit delete rows;
  end if;
  if to_regclass('pg_temp.auto_rebill_srv_temp') is null then
    -- obj: 0 rated traffic, 1 unknown records, 2 periodic charges.
    create temp table auto_rebill_srv_temp (
      service_id    bigint,
      wire_id       bigint,
      phone_code_id bigint,
      qty           bigint not null,
      beg_dt        timestamp(0),
      end_dt        timestamp(0),
      obj           smallint not null
    ) on commit delete rows;
  end if;
end
$$;
revoke execute on function auto_rebill.work_tables() from public;

-- As before, and every call marked now is noted for the start dialog.
create or replace function auto_rebill.mark_calls(a_changes jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
-- Index ranges over a large table: compiling the plan costs more than it saves.
set jit = off
as $$
declare
  n bigint := 0;
  k bigint;
begin
  perform auto_rebill.work_tables();
  with ch as (
    select distinct x.prefix, coalesce(x.lo, '-infinity'::timestamp) lo, coalesce(x.hi, 'infinity'::timestamp) hi
      from jsonb_to_recordset(a_changes) as x(prefix text, zone_id bigint, lo timestamp, hi timestamp)
     where x.prefix is not null and x.prefix <> '' and (x.lo is null or x.hi is null or x.lo < x.hi)
  ), u as (
    update billing_calls c set need_rebill = 1
      from ch
     where c.need_rebill = 0
       and (c.phone collate "C") >= (ch.prefix collate "C")
       and (c.phone collate "C") < (bvx_zpc.prefix_end(ch.prefix) collate "C")
       and c.call_dt >= ch.lo and c.call_dt < ch.hi
    returning c.call_id, c.call_dt
  )
  insert into pg_temp.auto_rebill_calls_tmp (call_id, call_dt) select u.call_id, u.call_dt from u;
  get diagnostics k = row_count;
  n := n + k;
  with ch as (
    select distinct x.zone_id, coalesce(x.lo, '-infinity'::timestamp) lo, coalesce(x.hi, 'infinity'::timestamp) hi
      from jsonb_to_recordset(a_changes) as x(prefix text, zone_id bigint, lo timestamp, hi timestamp)
     where x.zone_id is not null and (x.lo is null or x.hi is null or x.lo < x.hi)
  ), u as (
    update billing_calls c set need_rebill = 1
      from ch
     where c.need_rebill = 0 and c.zone_id = ch.zone_id and c.call_dt >= ch.lo and c.call_dt < ch.hi
    returning c.call_id, c.call_dt
  )
  insert into pg_temp.auto_rebill_calls_tmp (call_id, call_dt) select u.call_id, u.call_dt from u;
  get diagnostics k = row_count;
  return n + k;
end
$$;
revoke execute on function auto_rebill.mark_calls(jsonb) from public;

-- The check after a change of codes, zones or links: the rated calls this transaction marked,
-- per service, resource and code, into the work table. Calls carry no link to bills, so the
-- bill-entry switch changes nothing here. The number of rows collected.
create or replace function auto_rebill.check_phone_codes(a_check_bill_entry bigint default 0)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  n bigint;
begin
  perform auto_rebill.work_tables();
  delete from pg_temp.auto_rebill_srv_temp where obj = 0;
  insert into pg_temp.auto_rebill_srv_temp (service_id, wire_id, phone_code_id, qty, beg_dt, end_dt, obj)
  select c.service_id, c.wire_id, c.phone_code_id, count(*), min(c.call_dt), max(c.call_dt), 0
    from (select distinct t.call_id, t.call_dt from pg_temp.auto_rebill_calls_tmp t) t
    join billing_calls c on c.call_id = t.call_id and c.call_dt = t.call_dt
   where c.need_rebill = 1
   group by c.service_id, c.wire_id, c.phone_code_id;
  get diagnostics n = row_count;
  return n;
end
$$;

-- What the checks of this transaction collected, as the start dialog lists it.
create or replace function auto_rebill.srv_wires()
returns table (client_name varchar, contract_name varchar, service_group_name varchar, wire_name varchar,
               service_type_name varchar, service_remark varchar, phone_code_name varchar,
               phone_code_name_hier text, phone_code varchar, full_phone_code varchar, qty bigint,
               beg_dt timestamp(0), end_dt timestamp(0), obj smallint, obj_name text)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform auto_rebill.work_tables();
  return query
  select cl.name::varchar, cc.ident::varchar, sg.name::varchar, w.name::varchar, st.name::varchar,
         s.remark::varchar, pc.phone_code_name::varchar,
         (with recursive up (id, par, name) as (
            select p.phone_code_id, p.par_phone_code_id, p.phone_code_name from phone_codes p
             where p.phone_code_id = t.phone_code_id
            union all
            select p.phone_code_id, p.par_phone_code_id, p.phone_code_name
              from up join phone_codes p on p.phone_code_id = up.par
          ) cycle id set looped using trail
          select string_agg(up.name, ' / ' order by cardinality(up.trail) desc) from up where not up.looped),
         pc.phone_code::varchar, pc.full_phone_code::varchar, t.qty, t.beg_dt, t.end_dt, t.obj,
         case t.obj when 0 then 'Трафик' when 1 then 'Неизвестные' else 'Перевыставление абон. платы' end
    from pg_temp.auto_rebill_srv_temp t
    left join services s on s.service_id = t.service_id
    left join service_types st on st.service_type_id = s.service_type_id
    left join service_groups sg on sg.service_group_id = s.service_group_id
    left join client_contracts cc on cc.contract_id = sg.contract_id
    left join clients cl on cl.client_id = cc.client_id
    left join client_wires w on w.wire_id = t.wire_id
    left join phone_codes pc on pc.phone_code_id = t.phone_code_id
   order by cl.name, cc.ident, sg.name, w.name, st.name, pc.full_phone_code, t.beg_dt;
end
$$;

-- The task a run of a job will have, reserved when it is scheduled; the run takes it.
alter table jt_status add column if not exists next_task_id bigint;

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
create trigger jt_status_reserved_task_t before update of task_id on jt_status
  for each row execute function bvx_jobs_reserved_task();

-- Keeps the marks this transaction made; with a_with_job_start the REBILL job is scheduled in
-- the same transaction (it runs after the commit) under a reserved task. Starting it is the
-- right to rate calls again. The work table is emptied: what it listed is settled.
create or replace procedure auto_rebill.mark_cdrs(a_with_job_start boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform auto_rebill.work_tables();
  if coalesce(a_with_job_start, false) then
    perform bvx_rights.check('billing_calls', 'E');
    call bvx_jobs.start_job_unchecked('REBILL', true, 0, null, false, 0);
    update jt_status set next_task_id = coalesce(next_task_id, nextval('jt_status_task_seq'))
     where jt_code = 'REBILL' and company_id = 0;
  end if;
  delete from pg_temp.auto_rebill_srv_temp where obj = 0;
end
$$;

-- Everything collected; only rated traffic is collected by these checks.
create or replace procedure auto_rebill.mark_cdrs_and_unknowns(a_with_job_start boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  call auto_rebill.mark_cdrs(a_with_job_start);
end
$$;

-- "Do not set": the calls this transaction marked lose their marks again (marks made by others
-- before stay); the caller commits its change without them.
create or replace procedure auto_rebill.unmark_cdrs()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform auto_rebill.work_tables();
  update billing_calls c set need_rebill = 0
    from (select distinct t.call_id, t.call_dt from pg_temp.auto_rebill_calls_tmp t) t
   where c.call_id = t.call_id and c.call_dt = t.call_dt and c.need_rebill = 1;
  delete from pg_temp.auto_rebill_calls_tmp;
  delete from pg_temp.auto_rebill_srv_temp where obj = 0;
end
$$;

-- The REBILL task scheduled by this session (0 when none is waiting or known).
create or replace function auto_rebill.get_current_task_id()
returns bigint
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce((select coalesce(s.next_task_id, s.task_id) from jt_status s
                    where s.jt_code = 'REBILL' and s.company_id = 0), 0)
$$;

-- The calls this transaction marked that are still waiting for the re-rating.
create or replace function auto_rebill.get_rebill_recs()
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  n bigint;
begin
  perform auto_rebill.work_tables();
  select count(*) into n
    from (select distinct t.call_id, t.call_dt from pg_temp.auto_rebill_calls_tmp t) t
    join billing_calls c on c.call_id = t.call_id and c.call_dt = t.call_dt
   where c.need_rebill = 1;
  return n;
end
$$;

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
  r jt_status%rowtype;
begin
  select * into r from jt_status s where s.jt_code = a_jt_code and s.company_id = 0;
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

revoke execute on function auto_rebill.check_phone_codes(bigint), auto_rebill.srv_wires(),
  auto_rebill.get_current_task_id(), auto_rebill.get_rebill_recs(), auto_rebill.task_status(varchar, bigint)
  from public;
revoke execute on procedure auto_rebill.mark_cdrs(boolean), auto_rebill.mark_cdrs_and_unknowns(boolean),
  auto_rebill.unmark_cdrs() from public;
grant execute on function auto_rebill.check_phone_codes(bigint), auto_rebill.srv_wires(),
  auto_rebill.get_current_task_id(), auto_rebill.get_rebill_recs(), auto_rebill.task_status(varchar, bigint)
  to brovix_staff;
grant execute on procedure auto_rebill.mark_cdrs(boolean), auto_rebill.mark_cdrs_and_unknowns(boolean),
  auto_rebill.unmark_cdrs() to brovix_staff;
