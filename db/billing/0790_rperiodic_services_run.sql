-- The recalculation of periodic charges started from the operation journal: the queued rows of
-- jt_rperiodic_services are worked at once in the caller's session, and what was done goes to
-- the event log, which the journal then shows. The caller commits the run as one piece of work.
create or replace procedure j_process_rperiodic_services()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_rows bigint;
begin
  perform bvx_rights.check('RPERIODIC_SERVICES', 'C');
  select count(*) into v_rows from jt_rperiodic_services;
  call bvx_periodic.recalc_services(0, null);
  call write_event_log('RPERIODIC_SERVICES', 2, 'RPERIODIC_SRV',
                       format('Перерасчет абонентской платы выполнен, заданий: %s', v_rows));
end
$$;
revoke execute on procedure j_process_rperiodic_services() from public;
grant execute on procedure j_process_rperiodic_services() to brovix_staff;
