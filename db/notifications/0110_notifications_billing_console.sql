-- The job queues as the billing console shows and clears them.
create schema if not exists bvx_job_queues authorization brovix_owner;
grant usage on schema bvx_job_queues to brovix_staff;

-- The queued rows of the job and company as rows of one shape: key, time, resource, number,
-- value and the remark of the row.
create or replace function bvx_job_queues.queue_rows(a_jt_code varchar, a_company_id bigint)
returns table (rec_key text, call_dt timestamp(0), wire varchar, phone varchar, value numeric, remark text)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  q record := bvx_jobs.queue_kind(a_jt_code);
begin
  if q.kind = 'unknown' then
    return query
    select u.unknown_id::text, u.call_dt, u.wire, u.phone, u.value, u.reason::text
      from unknown_calls u left join sources s on s.source_id = u.source_id
     where u.is_marked = 1 and u.service_class = q.service_class
       and coalesce(s.company_id, 0) = coalesce(a_company_id, 0);
  elsif q.kind = 'rebill' then
    return query
    select j.call_id::text, j.call_dt, c.wire, c.phone, c.value, null::text
      from jt_rebill_calls j join billing_calls c on c.call_id = j.call_id and c.call_dt = j.call_dt
     where j.company_id = coalesce(a_company_id, 0) and c.service_class = q.service_class;
  elsif q.kind = 'delete' then
    return query
    select j.call_id::text, j.call_dt, c.wire, c.phone, c.value, null::text
      from jt_del_calls j join billing_calls c on c.call_id = j.call_id and c.call_dt = j.call_dt
     where j.company_id = coalesce(a_company_id, 0) and c.service_class = q.service_class;
  elsif q.kind = 'bill' then
    -- A row is a document type for a service group and period.
    return query
    select j.jt_make_bill_id::text, j.from_dt::timestamp(0), coalesce(g.name, j.service_group_id::varchar),
           d.name, null::numeric,
           to_char(j.from_dt, 'DD.MM.YYYY') || ' - ' || to_char(j.to_dt, 'DD.MM.YYYY')
      from jt_make_bills j
      left join service_groups g on g.service_group_id = j.service_group_id
      left join doc_types d on d.doc_type_id = j.doc_type_id
     where j.company_id = coalesce(a_company_id, 0);
  elsif q.kind = 'recount' then
    -- A row is a resource, a service group or everything, recounted over a period.
    return query
    select j.jt_rperiodic_wire_id::text, j.date_from, w.name, g.name, null::numeric,
           case j.oper_type when 'C' then 'Создание' when 'D' then 'Удаление' else 'Перевыставление' end
           || ' ' || to_char(j.date_from, 'DD.MM.YYYY') || ' - ' || to_char(j.date_to, 'DD.MM.YYYY')
      from jt_rperiodic_wires j
      left join client_wires w on w.wire_id = j.wire_id
      left join service_groups g on g.service_group_id = j.service_group_id
     where j.company_id = coalesce(a_company_id, 0);
  elsif q.kind = 'archive' then
    -- The archiving dates are not a company's.
    return query
    select to_char(j.call_dt, 'YYYY-MM-DD'), j.call_dt::timestamp(0), null::varchar, null::varchar, null::numeric,
           null::text
      from jt_arc_calls j;
  elsif q.kind = 'files' then
    -- A row is a queued file (FUNKNOWN: with its kind); the file jobs are not a company's.
    return query
    select f.file_id || coalesce(x.lt, ''), coalesce(f.beg_dt, f.loaded_dt), f.file_name, null::varchar,
           f.total_rec::numeric,
           concat_ws(' ', case x.lt when 'u' then 'Неизвестные:' when 'i' then 'Исключения:' end,
                     bvx_billing.file_counts(f.file_id))
      from (select j.file_id, j.load_type::text lt from jt_f_unknown j where a_jt_code = 'FUNKNOWN'
            union all select j.file_id, null from jt_f_rebill j where a_jt_code = 'FREBILL'
            union all select j.file_id, null from jt_reload_stat_nf j where a_jt_code = 'RELOAD_STAT_NF'
            union all select j.file_id, null from jt_reload_k4 j where a_jt_code = 'RELOAD_K4') x
      join file_sources f on f.file_id = x.file_id;
  elsif q.kind = 'bill_mail' then
    return query
    select j.bill_id::text, b.bill_date, b.bill_number::varchar, null::varchar, null::numeric, null::text
      from jt_bills_send_mail j join bills b on b.bill_id = j.bill_id;
  elsif q.kind = 'listing_mail' then
    return query
    select j.jt_clist_send_mail_id::text, j.begin_dt, coalesce(g.name, j.service_group_id::varchar),
           j.email_to, null::numeric, concat_ws(' ', j.out_format, j.listing_type, j.process_msg)
      from jt_clist_send_mail j left join service_groups g on g.service_group_id = j.service_group_id;
  elsif q.kind = 'notify_clients' then
    -- A row is a notification queued by a user; the job sends them all, whatever the company.
    return query
    select j.notification_id || '/' || j.personal_id, j.queued_dt, n.notification_type, n.addresses,
           n.threshold, concat_ws(' ', p.last_name, p.first_name)
      from jt_notify_clients j
      join notifications n on n.notification_id = j.notification_id
      left join personal p on p.personal_id = j.personal_id;
  else
    perform raise_application_error(-20620, 'У задания ' || coalesce(a_jt_code, '') || ' нет очереди заданий');
  end if;
end
$$;
revoke execute on function bvx_job_queues.queue_rows(varchar, bigint) from public, brovix_staff;

-- The number of the job's queued rows; null for a job without a queue.
create or replace function jt_code_qty(a_jt_code varchar, a_company_id bigint)
returns bigint
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if (bvx_jobs.queue_kind(a_jt_code)).kind is null then
    return null;
  end if;
  return (select count(*) from bvx_job_queues.queue_rows(a_jt_code, a_company_id));
end
$$;

-- The queue of the job and company, at most a_max rows (all when a_max is not above 0).
create or replace function bvx_job_queues.view_queue(a_jt_code varchar, a_company_id bigint, a_max bigint)
returns table (rec_key text, call_dt timestamp(0), wire varchar, phone varchar, value numeric, remark text)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_codes', 'B');
  return query
  select q.* from bvx_job_queues.queue_rows(a_jt_code, a_company_id) q
   order by q.call_dt, q.rec_key
   limit case when coalesce(a_max, 0) > 0 then a_max end;
end
$$;

-- Clears the queue of the job and company: the marked unrated records lose their mark (they
-- stay unrated), queued calls leave the queue (the calls stay). Logged; the number cleared.
create or replace function bvx_job_queues.clear_queue(a_jt_code varchar, a_company_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  q record := bvx_jobs.queue_kind(a_jt_code);
  v_company bigint := coalesce(a_company_id, 0);
  v_n bigint;
  v_text text;
begin
  perform bvx_rights.check('jt_codes', 'D');
  if q.kind = 'unknown' then
    update unknown_calls u set is_marked = 0
      from sources s
     where s.source_id = u.source_id and u.is_marked = 1 and u.service_class = q.service_class
       and coalesce(s.company_id, 0) = v_company;
  elsif q.kind = 'rebill' then
    delete from jt_rebill_calls j using billing_calls c
     where c.call_id = j.call_id and c.call_dt = j.call_dt and j.company_id = v_company
       and c.service_class = q.service_class;
  elsif q.kind = 'delete' then
    delete from jt_del_calls j using billing_calls c
     where c.call_id = j.call_id and c.call_dt = j.call_dt and j.company_id = v_company
       and c.service_class = q.service_class;
  elsif q.kind = 'bill' then
    delete from jt_make_bills where company_id = v_company;
  elsif q.kind = 'recount' then
    delete from jt_rperiodic_wires where company_id = v_company;
  elsif q.kind = 'archive' then
    delete from jt_arc_calls;
  elsif q.kind = 'files' and a_jt_code = 'FUNKNOWN' then
    delete from jt_f_unknown;
  elsif q.kind = 'files' and a_jt_code = 'FREBILL' then
    delete from jt_f_rebill;
  elsif q.kind = 'files' and a_jt_code = 'RELOAD_STAT_NF' then
    delete from jt_reload_stat_nf;
  elsif q.kind = 'files' then
    delete from jt_reload_k4;
  elsif q.kind = 'bill_mail' then
    delete from jt_bills_send_mail;
  elsif q.kind = 'listing_mail' then
    delete from jt_clist_send_mail;
  elsif q.kind = 'notify_clients' then
    delete from jt_notify_clients;
  else
    perform raise_application_error(-20620, 'У задания ' || coalesce(a_jt_code, '') || ' нет очереди заданий');
  end if;
  get diagnostics v_n = row_count;
  select format('"%s" (%s), компания %s: %s', c.name, a_jt_code, v_company, v_n) into v_text
    from jt_codes c where c.jt_code = a_jt_code;
  call write_event_log('bxBilling', 2, 'CLR_JOB_QUEUE', v_text);
  return v_n;
end
$$;
