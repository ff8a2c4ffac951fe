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
    -- A resource's records by its source and name, the period a filter: a range of dates alone
    -- is no key of theirs, and by the statistics of a month analysed while still empty the plan
    -- took the range over the records' own key for a scan of every record per resource.
    select u.unknown_id, u.call_dt
      from x join brovix.unknown_calls u on u.source_id = x.source_id and u.wire = x.wire
                                 and tsrange(x.lo, x.hi) @> u.call_dt
     where x.wire is not null and u.is_marked = 0
    union
    select u.unknown_id, u.call_dt
      from x join brovix.unknown_calls u on u.source_id = x.source_id and u.wire >= x.wire_lo and u.wire <= x.wire_hi
                                 and tsrange(x.lo, x.hi) @> u.call_dt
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
  -- The spans lose those months: each is noted again as what is left of it.
  with k as materialized (
    select p.span_id, p.service_id, p.service_class, p.zone_id, p.xact,
           tsmultirange(tsrange(p.lo, p.hi)) - range_agg(tsrange(o.date_from, o.date_from + interval '1 month')) as rest
      from auto_rebill.spans p
      join brovix.soper o on o.service_id = p.service_id and o.oper_kind = 'U' and coalesce(o.oper_subtype, '-') = '-'
                         and o.date_from < p.hi and o.date_from + interval '1 month' > p.lo
                         and o.date_from = date_trunc('month', o.date_from)
                         and o.storno_of is null and o.storned_by is null
                         and (o.bill_id is not null or o.bill_entry_id is not null)
     where p.xact = v and not p.settled
     group by p.span_id
  ), gone as (
    delete from auto_rebill.spans p using k where p.span_id = k.span_id
  )
  insert into auto_rebill.spans (service_id, service_class, zone_id, lo, hi, xact)
  select k.service_id, k.service_class, k.zone_id, lower(r), upper(r), k.xact
    from k cross join lateral unnest(k.rest) r;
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
      from (select m.service_class, m.service_id, m.wire_id, m.phone_code_id, m.rec_id, m.rec_dt
              from auto_rebill.marks m
             where m.xact = v and m.kind in ('C', 'Q') and not m.settled
            union
            select c.service_class, c.service_id, c.wire_id, c.phone_code_id, c.call_id, c.call_dt
              from auto_rebill.span_calls() c) m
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
revoke execute on function auto_rebill.check_phone_codes(bigint), auto_rebill.srv_wires(),
  auto_rebill.get_current_task_id(), auto_rebill.get_current_utask_id(), auto_rebill.get_current_iutask_id(),
  auto_rebill.get_current_rps_task_id(), auto_rebill.get_rebill_recs(), auto_rebill.get_tunknown_recs(),
  auto_rebill.get_iunknown_recs(), auto_rebill.get_rperiodic_srv_recs(), auto_rebill.task_status(varchar, bigint)
  from public;
grant execute on function auto_rebill.check_phone_codes(bigint), auto_rebill.srv_wires(),
  auto_rebill.get_current_task_id(), auto_rebill.get_current_utask_id(), auto_rebill.get_current_iutask_id(),
  auto_rebill.get_current_rps_task_id(), auto_rebill.get_rebill_recs(), auto_rebill.get_tunknown_recs(),
  auto_rebill.get_iunknown_recs(), auto_rebill.get_rperiodic_srv_recs(), auto_rebill.task_status(varchar, bigint)
  to brovix_staff;

-- At the commit the records still waiting by this transaction's marks (not taken back, not
-- rated again inside it) get the job of their class scheduled, unless it is already waiting to
-- run: a change that alters a price is rated again without anyone starting the job. Marks the
-- start dialog settled are the user's answer ("only mark" starts nothing) and are left to it.
create or replace function auto_rebill.xact_done()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_code varchar;
begin
  -- The loader's own rows (the demo's price changes) schedule nothing: the database is not
  -- yet anybody's, and a template copied for its jobs to start later would carry them due.
  if pg_catalog.current_setting('brovix.loading', true) = 'on'
     and (select r.rolsuper from pg_catalog.pg_roles r where r.rolname = session_user) then
    delete from auto_rebill.marks where xact = new.xact;
    delete from auto_rebill.found where xact = new.xact;
    delete from auto_rebill.xacts where xact = new.xact;
    return null;
  end if;
  -- The change's spans are dated by its commit: what was priced until then is theirs.
  update auto_rebill.spans p set noted_dt = clock_timestamp() where p.xact = new.xact;
  -- One look per job for a mark whose record still waits, not one per mark: a change that
  -- marked a million records commits at once. A record is looked up by its key alone and its
  -- mark read from the row, so that no plan takes the partial index of the marked records for
  -- a scan of all of them per mark.
  for v_code in
    select j.code
      from (values ('UNKNOWN'::varchar, true, false), ('IUNKNOWN', true, true),
                   ('REBILL', false, false), ('IREBILL', false, true)) j(code, unknown, internet)
     where exists (select 1 from auto_rebill.marks m
                    where m.xact = new.xact and not m.settled
                      and (m.kind = 'U') = j.unknown and (coalesce(m.service_class, 'T') = 'I') = j.internet
                      and coalesce(case m.kind
                                     when 'C' then (select c.need_rebill = 1 from brovix.billing_calls c
                                                     where c.call_id = m.rec_id and c.call_dt = m.rec_dt)
                                     when 'Q' then exists (select 1 from brovix.jt_rebill_calls q
                                                            where q.call_id = m.rec_id and q.call_dt = m.rec_dt)
                                     when 'U' then (select u.is_marked = 1 from brovix.unknown_calls u
                                                     where u.unknown_id = m.rec_id and u.call_dt = m.rec_dt)
                                   end, false))
    union
    select case p.service_class when 'I' then 'IREBILL' else 'REBILL' end
      from auto_rebill.spans p
     where p.xact = new.xact and not p.settled
     order by 1
  loop
    if not exists (select 1 from brovix.jt_status s
                    where s.jt_code = v_code and s.company_id = 0 and s.state = 'scheduled') then
      perform auto_rebill.schedule_job(v_code);
    end if;
  end loop;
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
revoke execute on function auto_rebill.xact_done() from public, brovix_staff;
