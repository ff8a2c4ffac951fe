-- The job processing of the server: on, the agent runs the started jobs; off, every agent job of
-- the catalogue is disabled, and those that were enabled are kept to be enabled again when it is
-- switched on. Jobs started while it is off wait disabled as well. The schema's owner, or a user
-- given the right to edit "JOB_PROCESSING", switches it, and each switch is logged. Nothing
-- outside our own job rows is touched.
create table if not exists bvx_jobs.processing (
  only_row    boolean primary key default true check (only_row),
  is_on       boolean not null default true,
  switched_dt timestamp(0),
  switched_by varchar(64)
);
insert into bvx_jobs.processing (only_row) values (true) on conflict do nothing;
create table if not exists bvx_jobs.processing_held (
  pga_jobid integer primary key
);

-- The number of agent jobs of the catalogue that are enabled; 0 while processing is off.
create or replace function bvx_jobs.processing_count()
returns bigint
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select case when (select is_on from bvx_jobs.processing) then
           (select count(*) from jt_status s join pgagent.pga_job j on j.jobid = s.pga_jobid where j.jobenabled)
         else 0 end
$$;
grant execute on function bvx_jobs.processing_count() to brovix_staff;

create or replace procedure bvx_jobs.set_processing(a_on boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('JOB_PROCESSING', 'E');
  perform 1 from bvx_jobs.processing for update;
  if a_on then
    update pgagent.pga_job j set jobenabled = true, jobchanged = now()
      from bvx_jobs.processing_held h where j.jobid = h.pga_jobid;
    get diagnostics v_n = row_count;
    delete from bvx_jobs.processing_held;
  else
    insert into bvx_jobs.processing_held (pga_jobid)
    select j.jobid from jt_status s join pgagent.pga_job j on j.jobid = s.pga_jobid where j.jobenabled
    on conflict do nothing;
    update pgagent.pga_job j set jobenabled = false, jobchanged = now()
      from bvx_jobs.processing_held h where j.jobid = h.pga_jobid and j.jobenabled;
    get diagnostics v_n = row_count;
  end if;
  update bvx_jobs.processing set is_on = a_on, switched_dt = localtimestamp(0), switched_by = session_user;
  call write_event_log('bxBilling', 2, 'JOB_PROCESSING',
                       case when a_on then 'Обработка заданий включена, заданий: '
                            else 'Обработка заданий выключена, заданий: ' end || v_n);
end
$$;
revoke execute on procedure bvx_jobs.set_processing(boolean) from public;
grant execute on procedure bvx_jobs.set_processing(boolean) to brovix_staff;
