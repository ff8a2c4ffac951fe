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

create or replace function bvx_billing.rate_unknown_under_lock(a_class char, a_company_id bigint)
returns bigint
language plpgsql
as $$
declare
  v_handle varchar;
  v_result integer;
  v_n bigint;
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
    v_n := bvx_billing.rate_unknown(a_class, null, a_company_id);
  exception when others then
    if v_handle is not null then
      perform dbms_lock.release(v_handle);
    end if;
    raise;
  end;
  if v_handle is not null then
    perform dbms_lock.release(v_handle);
  end if;
  return v_n;
end
$$;
revoke execute on function bvx_billing.rate_unknown_under_lock(char, bigint) from public, brovix_staff;

create or replace procedure bvx_billing.rate_unknown_locked(a_jt_code varchar, a_class char, a_company_id bigint)
language sql
as $$
  call bvx_billing.job_counts(a_jt_code, a_company_id, bvx_billing.rate_unknown_under_lock(a_class, a_company_id))
$$;
revoke execute on procedure bvx_billing.rate_unknown_locked(varchar, char, bigint) from public, brovix_staff;
