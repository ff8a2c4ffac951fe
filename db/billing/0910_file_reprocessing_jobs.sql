-- Queues the files of the protocol (and source) whose first or last record falls in the period,
-- for FUNKNOWN (a_load_type 'u': files with unknown records, 'i': with broken ones), FREBILL
-- (with the resources a_wire_ids, none for all) or RELOAD_STAT_NF. The number of files queued.
create or replace function bvx_billing.queue_file_job(a_jt_code varchar, a_from timestamp, a_to timestamp,
                                                      a_source_id bigint, a_protocol varchar, a_load_type varchar,
                                                      a_wire_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_code varchar := upper(coalesce(a_jt_code, ''));
  v_request bigint;
  v_n bigint;
  v_files bigint[];
begin
  perform bvx_rights.check('jt_codes', 'C');
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20996, 'Неверный диапазон дат');
  end if;
  -- The files' ids in an array: a period holds some thousands at most.
  v_files := array(
  select f.file_id
    from file_sources f join sources s on s.source_id = f.source_id
   where f.state = 'loaded'
     and (f.beg_dt between a_from and a_to or f.end_dt between a_from and a_to)
     and (nullif(a_protocol, '') is null or s.protocol = a_protocol)
     and (coalesce(a_source_id, 0) = 0 or f.source_id = a_source_id)
     and case when v_code <> 'FUNKNOWN' then true
              when a_load_type = 'i' then f.ignored + f.broken_rec > 0
              else f.processed - f.success - f.ignored + f.staged_rec + f.unknown_rec > 0 end);
  if v_code = 'FUNKNOWN' then
    if coalesce(a_load_type, '') not in ('u', 'i') then
      perform raise_application_error(-20996, 'Неверный вид обработки: ' || coalesce(a_load_type, ''));
    end if;
    insert into jt_f_unknown (file_id, load_type) select file_id, a_load_type from unnest(v_files) file_id
    on conflict do nothing;
  elsif v_code = 'FREBILL' then
    v_request := nextval('jt_f_rebill_request_seq');
    insert into jt_f_rebill (file_id, request_id) select file_id, v_request from unnest(v_files) file_id
    on conflict do nothing;
    get diagnostics v_n = row_count;
    -- The resources of earlier requests whose files are all done go; the newest request's stay
    -- to be offered again.
    delete from jt_add_wires w where w.request_id < v_request
       and not exists (select 1 from jt_f_rebill r where r.request_id = w.request_id);
    insert into jt_add_wires (request_id, wire_id)
    select distinct v_request, w from unnest(coalesce(a_wire_ids, '{}')) w
      join client_wires cw on cw.wire_id = w;
    return v_n;
  elsif v_code = 'RELOAD_STAT_NF' then
    insert into jt_reload_stat_nf (file_id) select file_id from unnest(v_files) file_id on conflict do nothing;
  else
    perform raise_application_error(-20996, 'Задание ' || a_jt_code || ' не обрабатывает файлы');
  end if;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
revoke execute on function bvx_billing.queue_file_job(varchar, timestamp, timestamp, bigint, varchar, varchar, bigint[])
  from public;
grant execute on function bvx_billing.queue_file_job(varchar, timestamp, timestamp, bigint, varchar, varchar, bigint[])
  to brovix_staff;

-- FUNKNOWN: the unknown records of the queued files are rated again ('u'), or their broken
-- lines are read again ('i').
create or replace procedure bvx_billing.job_funknown(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_u bigint[];
  v_i bigint[];
  v_all bigint[];
  v_before varchar[];
  v_ids bigint[];
  v_n bigint := 0;
begin
  with taken as (delete from brovix.jt_f_unknown j where bvx_billing.loaded_here(j.file_id)
                 returning file_id, load_type)
  select array_agg(file_id) filter (where load_type = 'u'), array_agg(file_id) filter (where load_type = 'i')
    into v_u, v_i from taken;
  v_u := coalesce(v_u, '{}') || bvx_billing.file_ids(a_aux_args);
  v_i := coalesce(v_i, '{}');
  select array_agg(x), array_agg(bvx_billing.file_counts(x)) into v_all, v_before
    from (select distinct x from unnest(v_u || v_i) x) d;
  if v_all is null then
    call bvx_billing.job_counts('FUNKNOWN', a_company_id, 0);
    return;
  end if;
  update brovix.unknown_calls set is_marked = 1 where file_id = any (v_u) and is_marked = 0;
  v_n := bvx_billing.rate_unknown('T', v_u) + bvx_billing.rate_unknown('I', v_u);
  select array_agg(b.broken_id) into v_ids from brovix.broken_calls b where b.file_id = any (v_i);
  if v_ids is not null then
    call bvx_billing.return_broken_unchecked(v_ids);
    v_n := v_n + cardinality(v_ids);
    perform bvx_billing.rate_file_staged(x) from unnest(v_i) x;
  end if;
  call bvx_billing.log_file_counts('FUNKNOWN', v_all, v_before);
  call bvx_billing.job_counts('FUNKNOWN', a_company_id, v_n);
end
$$;

-- FREBILL: the rated calls of the queued files (of the request's resources, when it has any) are
-- rated again.
create or replace procedure bvx_billing.job_frebill(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  r record;
  v_all bigint[] := '{}';
  v_before varchar[];
  v_n bigint := 0;
begin
  perform brovix.bvx_open_temp_table('bvx_frebill_taken');
  truncate bvx_frebill_taken;
  with taken as (delete from brovix.jt_f_rebill j where bvx_billing.loaded_here(j.file_id)
                 returning file_id, request_id)
  insert into bvx_frebill_taken select file_id, request_id from taken;
  insert into bvx_frebill_taken select x, 0 from unnest(bvx_billing.file_ids(a_aux_args)) x;
  select array_agg(x), array_agg(bvx_billing.file_counts(x)) into v_all, v_before
    from (select distinct file_id x from bvx_frebill_taken) d;
  for r in select t.request_id, array_agg(distinct t.file_id) files,
                  (select array_agg(w.wire_id) from brovix.jt_add_wires w where w.request_id = t.request_id) wires
             from bvx_frebill_taken t group by t.request_id order by t.request_id loop
    update brovix.billing_calls set need_rebill = 1
     where file_id = any (r.files) and need_rebill = 0 and (r.wires is null or wire_id = any (r.wires));
    v_n := v_n + bvx_billing.rebill('T', r.files) + bvx_billing.rebill('I', r.files);
  end loop;
  truncate bvx_frebill_taken;
  if v_all is not null then
    call bvx_billing.log_file_counts('FREBILL', v_all, v_before);
  end if;
  call bvx_billing.job_counts('FREBILL', a_company_id, v_n);
end
$$;

-- RELOAD_STAT_NF: the statistics of the services and months that the queued files' calls touch
-- are counted anew from the rated calls.
create or replace procedure bvx_billing.job_reload_stat(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_files bigint[];
  v_n bigint;
begin
  with taken as (delete from brovix.jt_reload_stat_nf j where bvx_billing.loaded_here(j.file_id)
                 returning file_id)
  select array_agg(file_id) into v_files from taken;
  v_files := coalesce(v_files, '{}') || bvx_billing.file_ids(a_aux_args);
  perform brovix.bvx_open_temp_table('bvx_stat_keys');
  truncate bvx_stat_keys;
  insert into bvx_stat_keys
  select distinct c.service_id, date_trunc('month', c.call_dt) from brovix.billing_calls c
   where c.file_id = any (v_files) and c.cost is not null;
  get diagnostics v_n = row_count;
  delete from brovix.billing_stat b using bvx_stat_keys k
   where b.service_id = k.service_id and b.call_dt = k.call_dt;
  insert into brovix.billing_stat (service_id, call_dt, wire_id, call_qty, value_sum, cost_sum)
  select k.service_id, k.call_dt, coalesce(c.wire_id, 0), count(*), sum(c.value), sum(c.cost)
    from bvx_stat_keys k
    join brovix.billing_calls c on c.service_id = k.service_id
                               and c.call_dt >= k.call_dt and c.call_dt < k.call_dt + interval '1 month'
   where c.cost is not null
   group by 1, 2, 3;
  truncate bvx_stat_keys;
  call bvx_billing.job_counts('RELOAD_STAT_NF', a_company_id, v_n);
end
$$;

-- Queues files for RELOAD_K4; a file queued again takes the newer table and months. The number
-- of files queued.
create or replace function bvx_billing.queue_reload_k4(a_file_ids bigint[], a_table_id bigint, a_month1 varchar,
                                                       a_month2 varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('jt_codes', 'C');
  perform bvx_billing.yymm_month(a_month1);
  if nullif(btrim(a_month2), '') is not null then
    perform bvx_billing.yymm_month(a_month2);
  end if;
  if not exists (select 1 from cdr_tables_k4 where table_id = a_table_id) then
    perform raise_application_error(-20996, 'Таблица ' || coalesce(a_table_id::text, '') || ' не принимает записи');
  end if;
  insert into jt_reload_k4 (file_id, table_id, month_main, month_add)
  select distinct f.file_id, a_table_id, a_month1, nullif(btrim(a_month2), '')
    from file_sources f where f.file_id = any (coalesce(a_file_ids, '{}')) and f.state = 'loaded'
  on conflict (file_id) do update
    set table_id = excluded.table_id, month_main = excluded.month_main, month_add = excluded.month_add;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
grant execute on function bvx_billing.queue_reload_k4(bigint[], bigint, varchar, varchar) to brovix_staff;

-- RELOAD_K4: each queued file in its own savepoint; a file that cannot be processed keeps its
-- row and its records as they were, and the run counts it as an error.
create or replace procedure bvx_billing.job_reload_k4(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  r record;
  v_ok bigint := 0;
  v_err bigint := 0;
begin
  for r in select j.file_id, t.code, j.month_main, j.month_add
             from brovix.jt_reload_k4 j join brovix.cdr_tables_k4 t on t.table_id = j.table_id
            order by j.file_id for update of j skip locked loop
    begin
      call bvx_billing.reload_file(r.file_id, r.code, r.month_main, r.month_add, 'RELOAD_K4');
      delete from brovix.jt_reload_k4 where file_id = r.file_id;
      v_ok := v_ok + 1;
    exception when others then
      v_err := v_err + 1;
      call write_event_log('bxBilling', 1, 'RELOAD_K4', 'Файл ' || r.file_id || ': ' || sqlerrm);
    end;
  end loop;
  call bvx_billing.job_counts('RELOAD_K4', a_company_id, v_ok + v_err, v_err);
end
$$;

-- Queues the listings of the groups; a listing queued already is left. The number queued.
create or replace function bvx_billing.queue_listing_mails(a_group_ids bigint[], a_from timestamp, a_to timestamp,
                                                           a_out_format varchar, a_listing_type varchar,
                                                           a_call_types varchar, a_period varchar,
                                                           a_email varchar, a_next_date timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('jt_codes', 'C');
  if cardinality(coalesce(a_group_ids, '{}')) = 0 then
    perform raise_application_error(-20996, 'Выберите услуги');
  end if;
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20996, 'Укажите диапазон дат');
  end if;
  if nullif(btrim(a_listing_type), '') is null then
    perform raise_application_error(-20996, 'Выберите тип распечатки');
  end if;
  insert into jt_clist_send_mail (service_group_id, begin_dt, end_dt, out_format, listing_type, call_types, period,
                                  email_to, next_date)
  select distinct g, a_from, a_to, a_out_format, btrim(a_listing_type),
         case when a_out_format = 'frx' then null else nullif(a_call_types, '') end,
         nullif(a_period, ''), nullif(btrim(a_email), ''), a_next_date
    from unnest(a_group_ids) g
    join service_groups sg on sg.service_group_id = g
  on conflict do nothing;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
grant execute on function bvx_billing.queue_listing_mails(bigint[], timestamp, timestamp, varchar, varchar, varchar,
                                                          varchar, varchar, timestamp) to brovix_staff;
