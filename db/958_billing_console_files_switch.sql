-- The billing console's deletion by whole files and its switch of the job processing.

-- Deletion by files: every rated record of the class in the files goes into the deletion queue
-- once, under one selection id, so that a declined start takes out exactly these rows again
-- (bvx_billing.unqueue_calls). The number queued and the selection id.
create or replace function bvx_billing.select_calls_by_files(a_jt_code varchar, a_company_id bigint,
                                                             a_file_ids bigint[], out queued bigint,
                                                             out queue_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_class char(1) := case a_jt_code when 'DEL_CALLS' then 'T' when 'DEL_I_CALLS' then 'I' end;
begin
  if v_class is null then
    perform raise_application_error(-20705, 'Задание ' || coalesce(a_jt_code, '') || ' не удаляет файлы');
  end if;
  perform bvx_rights.check('billing_calls', 'D');
  queue_id := nextval('jt_calls_queue_seq');
  insert into jt_del_calls (company_id, call_id, call_dt, queue_id)
  select greatest(coalesce(a_company_id, 0), 0), c.call_id, c.call_dt, queue_id
    from billing_calls c
   where c.file_id = any (coalesce(a_file_ids, '{}')) and c.service_class = v_class
  on conflict do nothing;
  get diagnostics queued = row_count;
end
$$;

-- The loaded files of a class whose loading falls in the period (an open end has no bound), for
-- the console's choice of files; the rated records each still has.
create or replace function bvx_billing.loaded_files(a_class varchar, a_from timestamp, a_to timestamp)
returns table (file_id bigint, file_name varchar, source_name varchar, loaded_dt timestamp, total_rec bigint,
               rated_rec bigint)
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select f.file_id, f.file_name, s.name, f.loaded_dt, f.total_rec, f.rated_rec
    from file_sources f join sources s on s.source_id = f.source_id
   where f.state = 'loaded' and s.service_class = a_class
     and (a_from is null or f.loaded_dt >= a_from) and (a_to is null or f.loaded_dt <= a_to)
   order by f.loaded_dt desc, f.file_id desc
$$;

-- ---------------------------------------------------------------------------------------------
-- The job processing of the server: on, the agent runs the started jobs; off, every agent job of
-- the catalogue is disabled, and those that were enabled are kept to be enabled again when it is
-- switched on. Jobs started while it is off wait disabled as well. Only the schema's owner
-- switches it, and each switch is logged. Nothing outside our own job rows is touched.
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
  if not pg_has_role(session_user, 'brovix_owner', 'MEMBER') then
    perform raise_application_error(-20958, 'Обработку заданий включает и выключает только владелец схемы');
  end if;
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

create or replace procedure bvx_billing.rate_unknown_locked(a_jt_code varchar, a_class char, a_company_id bigint)
language plpgsql
as $$
declare
  v_handle varchar;
  v_result integer;
begin
  if coalesce(get_global_param('j_process_unknown_use_lock_table'), '0') in ('1', 'true', 'Y') then
    call dbms_lock.allocate_unique(case a_class when 'I' then 'J_PROCESS_IUNKNOWN' else 'J_PROCESS_UNKNOWN' end,
                                   v_handle);
    v_result := dbms_lock.request(v_handle, 6, 32767);
    if v_result not in (0, 4) then
      perform raise_application_error(-20959, 'Блокировка обработки неизвестных не получена: ' || v_result);
    end if;
  end if;
  begin
    call bvx_billing.job_counts(a_jt_code, a_company_id, bvx_billing.rate_unknown(a_class, null, a_company_id));
  exception when others then
    if v_handle is not null then
      perform dbms_lock.release(v_handle);
    end if;
    raise;
  end;
  if v_handle is not null then
    perform dbms_lock.release(v_handle);
  end if;
end
$$;
revoke execute on procedure bvx_billing.rate_unknown_locked(varchar, char, bigint) from public, brovix_staff;
