-- A start while processing is off leaves the job's agent job disabled until it is switched on.
-- Starting and stopping ask the job's own right (bvx_jobs.check_job_right); a start records the
-- staff member who asked, whose right the background run checks again before it works.
create or replace procedure start_job(a_jt_code varchar, a_is_start boolean, a_period bigint,
                                      a_start_dt timestamp(0), a_no_wait boolean, a_company_id bigint,
                                      a_run_wo_task bigint default 0, a_aux_args varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_jobs.check_job_right(a_jt_code);
  call bvx_jobs.start_job_unchecked(a_jt_code, a_is_start, a_period, a_start_dt, a_no_wait, a_company_id,
                                    a_run_wo_task, a_aux_args);
  if a_is_start then
    update jt_status
       set start_personal_id = bvx_current_personal_id(),
           start_application_id = (select u.application_id from user_sessions u
                                    where u.audsid = bvx_session.audsid() and u.sid = pg_backend_pid())
     where jt_code = a_jt_code and company_id = coalesce(a_company_id, 0);
  end if;
  if a_is_start and not coalesce(a_no_wait, false) and not (select is_on from bvx_jobs.processing) then
    insert into bvx_jobs.processing_held (pga_jobid)
    select j.jobid from jt_status s join pgagent.pga_job j on j.jobid = s.pga_jobid
     where s.jt_code = a_jt_code and s.company_id = coalesce(a_company_id, 0) and j.jobenabled
    on conflict do nothing;
    update pgagent.pga_job j set jobenabled = false, jobchanged = now()
      from jt_status s
     where s.jt_code = a_jt_code and s.company_id = coalesce(a_company_id, 0) and j.jobid = s.pga_jobid;
  end if;
end
$$;
grant execute on procedure start_job(varchar, boolean, bigint, timestamp, boolean, bigint, bigint, varchar)
  to brovix_staff;
