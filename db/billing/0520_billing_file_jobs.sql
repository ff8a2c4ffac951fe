-- Jobs over whole loaded files: FUNKNOWN (their unknown records, or their broken ones, again),
-- FREBILL (their rated calls again, optionally of chosen resources only), RELOAD_STAT_NF (their
-- statistics counted anew) and RELOAD_K4 (the file processed again from its primary data); the
-- loaded-files list; the mailing of payment documents (BL_SENDMAIL) and of call listings
-- (CL_SENDMAIL). The job tables have keys, so queuing twice queues nothing twice; each job takes
-- its rows and does their work in one transaction.

-- ---------------------------------------------------------------------------------------------
-- The loaded files as the lists show them: processed = the records read and not deleted, success
-- = rated, ignored = broken; the rest are unknown or still waiting. Flow files that the NetFlow
-- collector registers bring their own counts (processed, success, ignored); a file has either.
create or replace function bvx_billing.file_list(a_from timestamp, a_to timestamp, a_mask varchar,
                                                 a_class varchar, a_protocol varchar)
returns table (file_id bigint, file_name varchar, source_id bigint, source_name varchar, protocol char(1),
               protocol_name varchar, beg_dt timestamp(0), end_dt timestamp(0), create_dt timestamp(0),
               processed bigint, success bigint, ignored bigint, unknowns bigint, calls_qty bigint,
               tariff_qty bigint, unkn_qty bigint, brok_qty bigint)
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select f.file_id, f.file_name, f.source_id, s.name, s.protocol, p.name, f.beg_dt, f.end_dt, f.loaded_dt,
         f.processed + f.total_rec - f.deleted_rec, f.success + f.rated_rec, f.ignored + f.broken_rec,
         f.processed - f.success - f.ignored + f.staged_rec + f.unknown_rec, f.staged_rec,
         f.rated_rec, f.unknown_rec, f.broken_rec
    from file_sources f
    join sources s on s.source_id = f.source_id
    left join protocols p on p.protocol = s.protocol
   where f.state = 'loaded'
     -- A file without records stands at its loading time.
     and (a_to is null or coalesce(f.beg_dt, f.loaded_dt) <= a_to)
     and (a_from is null or coalesce(f.end_dt, f.loaded_dt) >= a_from)
     and (nullif(a_protocol, '') is null or s.protocol = a_protocol)
     and (nullif(a_class, '') is null or p.service_class = a_class)
     and (nullif(btrim(a_mask), '') is null
          or exists (select 1 from unnest(string_to_array(a_mask, ',')) m
                      where nullif(btrim(m), '') is not null
                        and f.file_name ilike replace(replace(replace(replace(replace(btrim(m), '\', '\\'), '%', '\%'),
                                                                      '_', '\_'), '*', '%'), '?', '_')))
   order by coalesce(f.beg_dt, f.loaded_dt), f.file_id
$$;
grant execute on function bvx_billing.file_list(timestamp, timestamp, varchar, varchar, varchar) to brovix_staff;

-- The counts of a file as one text: total/staged/rated/unknown/broken/deleted.
create or replace function bvx_billing.file_counts(a_file_id bigint)
returns varchar
language sql stable
as $$
  select concat_ws('/', total_rec, staged_rec, rated_rec, unknown_rec, broken_rec, deleted_rec)
    from brovix.file_sources where file_id = a_file_id
$$;

-- Whether the file's records came through the loader (its lines are kept); the records of flow
-- files stay with the NetFlow collector, whose process takes their job rows.
create or replace function bvx_billing.loaded_here(a_file_id bigint)
returns boolean
language sql stable
as $$
  select exists (select 1 from brovix.file_raw_lines l where l.file_id = a_file_id)
$$;

-- The job rows the run takes, with the ids of the job's extra arguments (run by hand).
create or replace procedure bvx_billing.log_file_counts(a_jt_code varchar, a_file_ids bigint[], a_before varchar[])
language sql
as $$
  insert into brovix.file_job_history (file_id, jt_code, counts_before, counts_after)
  select b.f, a_jt_code, b.c, bvx_billing.file_counts(b.f)
    from unnest(a_file_ids, a_before) b(f, c)
   where exists (select 1 from brovix.file_sources x where x.file_id = b.f)
$$;

-- Broken lines read again without the staff right check (a job's own work).
create or replace procedure bvx_billing.return_broken_unchecked(a_broken_ids bigint[])
language plpgsql
as $$
declare
  r record;
  v_load bigint;
  v_n bigint;
begin
  for r in select b.file_id, b.source_id from brovix.broken_calls b
            where b.broken_id = any (a_broken_ids) and b.file_id is not null
            group by 1, 2 order by 1 loop
    perform 1 from brovix.file_sources f where f.file_id = r.file_id and f.state = 'loaded' for update;
    continue when not found;
    v_load := nextval('brovix.file_sources_seq');
    with gone as (
      delete from brovix.broken_calls b where b.broken_id = any (a_broken_ids) and b.file_id = r.file_id
      returning b.line_no, b.raw)
    insert into bvx_billing.file_lines (load_id, line_no, raw) select v_load, g.line_no, g.raw from gone g;
    get diagnostics v_n = row_count;
    update brovix.file_sources set total_rec = total_rec - v_n, broken_rec = broken_rec - v_n
     where file_id = r.file_id;
    call bvx_billing.read_lines(v_load, r.file_id, r.source_id, true);
    delete from bvx_billing.file_lines where load_id = v_load;
  end loop;
end
$$;
revoke execute on procedure bvx_billing.return_broken_unchecked(bigint[]) from public, brovix_staff;

create or replace procedure bvx_billing.return_broken(a_broken_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('broken_calls', 'E');
  call bvx_billing.return_broken_unchecked(a_broken_ids);
end
$$;
insert into cdr_tables_k4 (table_id, code, name) values (1, 'billing_calls', 'Звонки и интернет-трафик')
on conflict do nothing;

-- The file is taken back and read again from its lines, and rated. Its records must lie in the
-- months given, so that nothing of it lands outside the months the operator chose; the months'
-- partitions are made when missing. The record table is one of cdr_tables_k4.
create or replace procedure bvx_billing.reload_file(a_file_id bigint, a_table_code varchar, a_month1 varchar,
                                                    a_month2 varchar, a_jt_code varchar)
language plpgsql
as $$
declare
  f record;
  m1 timestamp := bvx_billing.yymm_month(a_month1);
  m2 timestamp := case when nullif(btrim(a_month2), '') is not null then bvx_billing.yymm_month(a_month2) end;
  v_before varchar := bvx_billing.file_counts(a_file_id);
  v_load bigint;
begin
  if not exists (select 1 from brovix.cdr_tables_k4 t where t.code = a_table_code) then
    perform raise_application_error(-20996, 'Таблица ' || coalesce(a_table_code, '') || ' не принимает записи');
  end if;
  select * into f from brovix.file_sources where file_id = a_file_id and state = 'loaded' for update;
  if not found then
    perform raise_application_error(-20554, 'Файл ' || coalesce(a_file_id::text, '') || ' не загружен');
  end if;
  if not exists (select 1 from brovix.file_raw_lines l where l.file_id = a_file_id) then
    perform raise_application_error(-20996, 'Первичные данные файла ' || f.file_name || ' не сохранены');
  end if;
  if exists (select 1 from generate_series(date_trunc('month', f.beg_dt), date_trunc('month', f.end_dt),
                                           interval '1 month') m
              where m not in (m1, coalesce(m2, m1))) then
    perform raise_application_error(-20996,
      format('Записи файла %s (%s - %s) выходят за выбранные месяцы', f.file_name,
             to_char(f.beg_dt, 'DD.MM.YYYY'), to_char(f.end_dt, 'DD.MM.YYYY')));
  end if;
  call bvx_billing.ensure_months('billing_calls', m1, coalesce(m2, m1));
  call bvx_billing.ensure_months('unknown_calls', m1, coalesce(m2, m1));
  call bvx_billing.clear_file(a_file_id);
  v_load := nextval('brovix.file_sources_seq');
  insert into bvx_billing.file_lines (load_id, line_no, raw)
  select v_load, l.line_from + k.i - 1, k.raw
    from brovix.file_raw_lines l cross join lateral unnest(l.lines) with ordinality k(raw, i)
   where l.file_id = a_file_id;
  call bvx_billing.read_lines(v_load, a_file_id, f.source_id);
  delete from bvx_billing.file_lines where load_id = v_load;
  perform bvx_billing.rate_file_staged(a_file_id);
  call bvx_billing.file_span(a_file_id);
  insert into brovix.file_job_history (file_id, jt_code, counts_before, counts_after)
  values (a_file_id, a_jt_code, v_before, bvx_billing.file_counts(a_file_id));
end
$$;
revoke execute on procedure bvx_billing.reload_file(bigint, varchar, varchar, varchar, varchar) from public, brovix_staff;

-- One file at once, for the loaded-files list.
create or replace procedure reload_cdr_k4(a_file_id bigint, a_table_name varchar, a_month1 varchar,
                                          a_month2 varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('file_sources', 'C');
  call bvx_billing.reload_file(a_file_id, a_table_name, a_month1, a_month2, 'RELOAD_K4');
end
$$;
revoke execute on procedure reload_cdr_k4(bigint, varchar, varchar, varchar) from public;
grant execute on procedure reload_cdr_k4(bigint, varchar, varchar, varchar) to brovix_staff;

-- BL_SENDMAIL: the queued documents are handed to the document mailing and mailed at once; a
-- document without stored files or a client without an address is kept there with the reason.
create or replace procedure bvx_billing.job_bl_sendmail(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_ids bigint[];
  v_err bigint;
begin
  with taken as (delete from brovix.jt_bills_send_mail returning bill_id),
       added as (insert into brovix.jt_send_bills (bill_id, personal_id)
                 select t.bill_id, coalesce(bvx_current_personal_id(), 0) from taken t order by t.bill_id
                 returning jt_send_bill_id)
  select array_agg(jt_send_bill_id) into v_ids from added;
  call bvx_send_bills.send_job(a_company_id, a_aux_args);
  select count(*) into v_err from brovix.jt_send_bills
   where jt_send_bill_id = any (coalesce(v_ids, '{}')) and state = 'error';
  call bvx_billing.job_counts('BL_SENDMAIL', a_company_id, coalesce(cardinality(v_ids), 0), v_err);
end
$$;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Загруженные файлы', 'file_sources', 'BC', 'Тарификация'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'file_sources');

-- ---------------------------------------------------------------------------------------------
-- Deletes protocols with their fields, all or none; a protocol that a source names, or that has
-- poll scripts or search settings, is refused. Logged; the number deleted.
create or replace function bvx_billing.delete_protocols(a_codes varchar[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_used text;
  v_n bigint;
begin
  perform bvx_rights.check('protocols', 'D');
  select string_agg(distinct s.protocol || ' (' || s.name || ')', ', ') into v_used
    from sources s where s.protocol = any (coalesce(a_codes, '{}'));
  if v_used is not null then
    perform raise_application_error(-20996, 'Протокол используется источниками: ' || v_used);
  end if;
  -- Scripts and search settings are commands for the server that only the owner writes.
  select string_agg(distinct x.protocol, ', ') into v_used
    from (select protocol from protocol_scripts union all select protocol from protocol_search_settings) x
   where x.protocol = any (a_codes);
  if v_used is not null then
    perform raise_application_error(-20996,
      'У протокола есть скрипты или настройки поиска, их удаляет владелец схемы: ' || v_used);
  end if;
  delete from protocols where protocol = any (a_codes);
  get diagnostics v_n = row_count;
  call write_event_log('bvx_billing', 2, 'PROTOCOL', 'Удалены протоколы: ' || array_to_string(a_codes, ', '));
  return v_n;
end
$$;
revoke execute on function bvx_billing.delete_protocols(varchar[]) from public;
grant execute on function bvx_billing.delete_protocols(varchar[]) to brovix_staff;

create or replace function bvx_billing.file_history(a_file_id bigint)
returns table (done_dt timestamp(0), jt_code varchar, done_by varchar, counts_before varchar, counts_after varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select h.done_dt, h.jt_code, h.done_by, h.counts_before, h.counts_after
    from file_job_history h where h.file_id = a_file_id order by h.file_job_history_id desc
$$;
grant execute on function bvx_billing.file_history(bigint) to brovix_staff;

-- The resources of the newest FREBILL request, which its dialog offers again.
create or replace function bvx_billing.last_rebill_wires()
returns table (wire_id bigint)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select w.wire_id from jt_add_wires w
   where w.request_id = (select max(x.request_id) from jt_add_wires x) order by 1
$$;
grant execute on function bvx_billing.last_rebill_wires() to brovix_staff;

-- The first day of a month given as "yymm"; raises on anything else.
create or replace function bvx_billing.yymm_month(a_text varchar)
returns timestamp
language plpgsql immutable
as $$
begin
  if a_text !~ '^\d{2}(0[1-9]|1[0-2])$' then
    perform raise_application_error(-20996, 'Неверный месяц: ' || coalesce(a_text, ''));
  end if;
  return make_date(2000 + left(a_text, 2)::int, right(a_text, 2)::int, 1)::timestamp;
end
$$;

-- The client resources of a class's sources that were active in the period (open ends are no
-- bound), of one source and of one protocol when given, for choosing FREBILL's resources.
create or replace function bvx_billing.file_job_wires(a_class varchar, a_source_id bigint, a_protocol varchar,
                                                      a_from timestamp, a_to timestamp)
returns table (wire_id bigint, name varchar, source_id bigint, source_name varchar, begin_dt timestamp(0),
               end_dt timestamp(0), service_group varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select w.wire_id, w.name, w.source_id, s.name, w.begin_dt, w.end_dt, g.name
    from client_wires w
    join sources s on s.source_id = w.source_id
    left join service_groups g on g.service_group_id = w.service_group_id
   where s.service_class = a_class
     and (coalesce(a_source_id, 0) = 0 or w.source_id = a_source_id)
     and (nullif(a_protocol, '') is null or s.protocol = a_protocol)
     and (a_to is null or w.begin_dt <= a_to)
     and (a_from is null or w.end_dt is null or w.end_dt >= a_from)
   order by w.name, w.wire_id
$$;
grant execute on function bvx_billing.file_job_wires(varchar, bigint, varchar, timestamp, timestamp) to brovix_staff;

-- The report template that prints a listing of the printed-document code for a service group: the
-- listing rule nearest to the group (the group itself, then its client, then the client's group,
-- then everyone) valid on a_dt; a rule for the group's type before one for every type, and among
-- the rest the latest start wins.
create or replace function bvx_billing.listing_report(a_service_group_id bigint, a_doc_print_code varchar,
                                                      a_dt timestamp)
returns bigint
language sql stable
as $$
  select d.report_id
    from brovix.service_groups g
    join brovix.client_contracts k on k.contract_id = g.contract_id
    join brovix.clients c on c.client_id = k.client_id
    join brovix.client_doc_lists d on d.doc_print_code = a_doc_print_code
   where g.service_group_id = a_service_group_id
     and (d.sg_id is null or d.sg_id = g.service_group_id)
     and (d.client_id is null or d.client_id = c.client_id)
     and (d.client_group_id is null or d.client_group_id = c.client_group_id)
     and (d.sg_type_id is null or d.sg_type_id = g.service_group_type_id)
     and (d.begin_date is null or d.begin_date <= a_dt)
     and (d.end_date is null or d.end_date >= a_dt)
   order by case when d.sg_id is not null then 1 when d.client_id is not null then 2
                 when d.client_group_id is not null then 3 else 4 end,
            (d.sg_type_id is null), d.begin_date desc nulls last, d.client_doc_list_id desc
   limit 1
$$;

-- Queues the clients' documents dated in the period whose type the client takes by e-mail (its
-- parameter DOC_TYPES); those queued already are left. The number queued.
create or replace function bvx_billing.queue_bill_mails(a_client_ids bigint[], a_from timestamp, a_to timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('send_bills', 'C');
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20996, 'Неверный диапазон дат!');
  end if;
  insert into jt_bills_send_mail (bill_id)
  select b.bill_id
    from bills b
    join client_contracts k on k.contract_id = b.contract_id
   where k.client_id = any (coalesce(a_client_ids, '{}'))
     and b.bill_date >= date_trunc('day', a_from) and b.bill_date < date_trunc('day', a_to) + interval '1 day'
     and b.doc_type_id::text = any (string_to_array(replace(coalesce(get_client_param(k.client_id, 'DOC_TYPES', 0), ''),
                                                            ' ', ''), ';'))
  on conflict do nothing;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
grant execute on function bvx_billing.queue_bill_mails(bigint[], timestamp, timestamp) to brovix_staff;
