-- ---------------------------------------------------------------------------------------------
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

-- Nobody but the owner switches it until an administrator gives the right.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Обработка заданий сервера', 'JOB_PROCESSING', 'E', 'Тарификация'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'JOB_PROCESSING');

-- ---------------------------------------------------------------------------------------------
-- The processing lock of the unrated records: where the installation asks for it (the global
-- parameter "j_process_unknown_use_lock_table"), the UNKNOWN and IUNKNOWN runs hold the lock
-- "J_PROCESS_UNKNOWN" or "J_PROCESS_IUNKNOWN" that the console takes while it marks, unmarks or
-- deletes groups, so that a run never works records half marked. The lock is the session's and
-- is given back however the run ends.
insert into parameter_categories (category_type, name, code)
select 'G', 'Биллинг', 'BILLING' where not exists (select 1 from parameter_categories where code = 'BILLING');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select 'j_process_unknown_use_lock_table', c.param_category_id, 'Блокировать обработку неизвестных при отметке записей',
       'B', '0', 1, 'Отметка групп неизвестных и задания UNKNOWN, IUNKNOWN не работают одновременно'
  from parameter_categories c where c.code = 'BILLING'
on conflict (param_code) do nothing;
