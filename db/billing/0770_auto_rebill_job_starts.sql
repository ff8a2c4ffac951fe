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
