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

-- What a file job did to a file: its counts before and after.
create sequence if not exists file_job_history_seq;
create table if not exists file_job_history (
  file_job_history_id bigint primary key default nextval('file_job_history_seq'),
  file_id             bigint not null references file_sources on delete cascade,
  jt_code             varchar(16) not null,
  done_dt             timestamp(0) not null default localtimestamp(0),
  done_by             varchar(64) not null default session_user,
  counts_before       varchar(128),
  counts_after        varchar(128)
);
create index if not exists file_job_history_file_ix on file_job_history (file_id, file_job_history_id);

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

-- ---------------------------------------------------------------------------------------------
-- Job tables of the file jobs. A FREBILL request restricts its files to its own resources; a
-- later request never changes the resources of files queued before it.
create table if not exists jt_f_unknown (
  file_id   bigint not null references file_sources on delete cascade,
  load_type char(1) not null check (load_type in ('u', 'i')),
  primary key (file_id, load_type)
);
create sequence if not exists jt_f_rebill_request_seq;
create table if not exists jt_f_rebill (
  file_id    bigint primary key references file_sources on delete cascade,
  request_id bigint not null
);
create table if not exists jt_add_wires (
  request_id bigint not null,
  wire_id    bigint not null references client_wires on delete cascade,
  primary key (request_id, wire_id)
);
create table if not exists jt_reload_stat_nf (
  file_id bigint primary key references file_sources on delete cascade
);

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
begin
  perform bvx_rights.check('jt_codes', 'C');
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20996, 'Неверный диапазон дат');
  end if;
  create temp table if not exists bvx_file_job_files (file_id bigint primary key) on commit drop;
  truncate bvx_file_job_files;
  insert into bvx_file_job_files
  select f.file_id
    from file_sources f join sources s on s.source_id = f.source_id
   where f.state = 'loaded'
     and (f.beg_dt between a_from and a_to or f.end_dt between a_from and a_to)
     and (nullif(a_protocol, '') is null or s.protocol = a_protocol)
     and (coalesce(a_source_id, 0) = 0 or f.source_id = a_source_id)
     and case when v_code <> 'FUNKNOWN' then true
              when a_load_type = 'i' then f.ignored + f.broken_rec > 0
              else f.processed - f.success - f.ignored + f.staged_rec + f.unknown_rec > 0 end;
  if v_code = 'FUNKNOWN' then
    if coalesce(a_load_type, '') not in ('u', 'i') then
      perform raise_application_error(-20996, 'Неверный вид обработки: ' || coalesce(a_load_type, ''));
    end if;
    insert into jt_f_unknown (file_id, load_type) select file_id, a_load_type from bvx_file_job_files
    on conflict do nothing;
  elsif v_code = 'FREBILL' then
    v_request := nextval('jt_f_rebill_request_seq');
    insert into jt_f_rebill (file_id, request_id) select file_id, v_request from bvx_file_job_files
    on conflict do nothing;
    get diagnostics v_n = row_count;
    -- The resources of earlier requests whose files are all done go; the newest request's stay
    -- to be offered again.
    delete from jt_add_wires w where w.request_id < v_request
       and not exists (select 1 from jt_f_rebill r where r.request_id = w.request_id);
    insert into jt_add_wires (request_id, wire_id)
    select distinct v_request, w from unnest(coalesce(a_wire_ids, '{}')) w
      join client_wires cw on cw.wire_id = w;
    truncate bvx_file_job_files;
    return v_n;
  elsif v_code = 'RELOAD_STAT_NF' then
    insert into jt_reload_stat_nf (file_id) select file_id from bvx_file_job_files on conflict do nothing;
  else
    perform raise_application_error(-20996, 'Задание ' || a_jt_code || ' не обрабатывает файлы');
  end if;
  get diagnostics v_n = row_count;
  truncate bvx_file_job_files;
  return v_n;
end
$$;
revoke execute on function bvx_billing.queue_file_job(varchar, timestamp, timestamp, bigint, varchar, varchar, bigint[])
  from public;
grant execute on function bvx_billing.queue_file_job(varchar, timestamp, timestamp, bigint, varchar, varchar, bigint[])
  to brovix_staff;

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

-- The files a re-billing job takes and the statistics keys a reload counts anew.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  ('bvx_frebill_taken', 'file_id bigint, request_id bigint', 'drop'),
  ('bvx_stat_keys', 'service_id bigint, call_dt timestamp(0)', 'drop')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);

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

-- ---------------------------------------------------------------------------------------------
-- Processing a file again from its primary data into a record table for one or two months.
create table if not exists cdr_tables_k4 (
  table_id bigint primary key,
  code     varchar(64) not null unique,
  name     varchar(256) not null
);
insert into cdr_tables_k4 (table_id, code, name) values (1, 'billing_calls', 'Звонки и интернет-трафик')
on conflict do nothing;

create table if not exists jt_reload_k4 (
  file_id    bigint primary key references file_sources on delete cascade,
  table_id   bigint not null references cdr_tables_k4,
  month_main varchar(4) not null,
  month_add  varchar(4)
);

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

-- ---------------------------------------------------------------------------------------------
-- Bill mailing: the documents queued here go to the mail queue through the document mailing
-- (jt_send_bills), one mail per client and address.
create table if not exists jt_bills_send_mail (
  bill_id   bigint primary key references bills on delete cascade,
  create_dt timestamp(0) not null default localtimestamp(0)
);

insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select 'DOC_TYPES', c.param_category_id, 'Документы по e-mail', 'C', 40,
       'Коды типов документов через ";", которые клиент получает по почте'
  from parameter_categories c where c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;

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

-- ---------------------------------------------------------------------------------------------
-- Listing mailing: one row per service group, period and listing; the job writes the group's
-- calls of the period as a text or CSV file, or has the worker print them as a PDF or by a
-- report template, and queues it to the group's listing address.
create sequence if not exists jt_clist_send_mail_seq;
create table if not exists jt_clist_send_mail (
  jt_clist_send_mail_id bigint primary key default nextval('jt_clist_send_mail_seq'),
  service_group_id      bigint not null references service_groups on delete cascade,
  begin_dt              timestamp(0) not null,
  end_dt                timestamp(0) not null,
  out_format            varchar(16) not null check (out_format in ('txt', 'csv', 'pdf', 'frx')),
  listing_type          varchar(16) not null,
  call_types            varchar(6),
  out_lang              varchar(8),
  create_dt             timestamp(0) not null default localtimestamp(0),
  period                varchar(2) check (period in ('DD', 'WW', 'MM')),
  next_date             timestamp(0),
  email_to              varchar(128),
  state                 varchar(8) not null default 'new' check (state in ('new', 'error')),
  process_msg           varchar(1000),
  unique nulls not distinct (service_group_id, begin_dt, end_dt, out_format, listing_type, call_types)
);

-- The kinds of listings (call_list_types, with the call listings) are read by every program.
grant select on call_list_types to brovix_staff;

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.vt, v.dv, v.pos, v.remark
  from (values ('LE_EMAIL', 'Распечатки по e-mail', 'B', '0', 41, '1 - группа получает распечатки звонков по почте'),
               ('email_calls_rep', 'E-mail для распечаток', 'C', null, 42, null))
       v(code, name, vt, dv, pos, remark)
  join parameter_categories c on c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;

-- The address a group's listings go to: its own parameter, else the client's documents address.
create or replace function get_list_email(a_service_group_id bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(nullif(btrim(get_sgroup_param(g.service_group_id, 'email_calls_rep', 0)), ''),
                  bvx_send_bills.client_email(k.client_id))
    from service_groups g join client_contracts k on k.contract_id = g.contract_id
   where g.service_group_id = a_service_group_id
$$;
grant execute on function get_list_email(bigint) to brovix_staff;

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

-- The worker draws a text listing into a PDF itself when no report template prints it.
insert into win_srv_queue_types (queue_type, name) values ('listing', 'Распечатка звонков')
on conflict do nothing;

-- CL_SENDMAIL: every due row becomes a mail to the group's listing address. A text or CSV
-- listing is written here from the group's rated calls of the period; a PDF or report-template
-- listing is printed by the task queue's worker: the row becomes a task with the group and the
-- period as its parameters, mailed by the worker. A report-template listing, and a PDF one whose
-- type has a template for the group, is exported by the report engine; a PDF listing without one
-- is the text listing drawn into PDF pages ('listing' task).
-- A periodic row moves on to its next period; a one-off row goes. A group without an address, or
-- a report-template listing without a template, keeps its row with the reason.
create or replace procedure bvx_billing.job_cl_sendmail(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  r record;
  v_id bigint;
  v_to text;
  v_body text;
  v_sep text;
  v_code varchar;
  v_report bigint;
  v_subject text;
  v_n bigint := 0;
  v_err bigint := 0;
begin
  for r in select j.* from brovix.jt_clist_send_mail j
            where j.state = 'new' and (j.next_date is null or j.next_date <= localtimestamp(0))
            order by j.jt_clist_send_mail_id for update skip locked loop
    v_to := coalesce(r.email_to, get_list_email(r.service_group_id));
    v_report := null;
    v_code := null;
    if r.out_format in ('pdf', 'frx') then
      -- A text listing in PDF prints by its type's document code; a report listing names it.
      v_code := case r.out_format when 'frx' then r.listing_type
                     else (select t.doc_print_code from brovix.call_list_types t where t.list_type = r.listing_type) end;
      v_report := bvx_billing.listing_report(r.service_group_id, v_code, r.end_dt);
    end if;
    if v_to is null or (r.out_format = 'frx' and v_report is null) then
      update brovix.jt_clist_send_mail
         set state = 'error',
             process_msg = case when v_to is null then 'У группы услуг не указан e-mail'
                                else 'Нет шаблона распечатки ' || v_code || ' для группы услуг' end
       where jt_clist_send_mail_id = r.jt_clist_send_mail_id;
      v_err := v_err + 1;
      continue;
    end if;
    v_subject := 'Распечатка звонков ' || to_char(r.begin_dt, 'DD.MM.YYYY') || ' - ' || to_char(r.end_dt, 'DD.MM.YYYY');
    if r.out_format = 'pdf' or v_report is not null then
      insert into brovix.win_srv_queue (name, remark, queue_type)
      values (v_subject, 'Рассылка распечаток, группа услуг ' || r.service_group_id,
              case when v_report is null then 'listing' else 'single_report' end)
      returning win_srv_queue_id into v_id;
      insert into brovix.win_srv_queue_reports (win_srv_queue_id, report_id, report_params, export_filter_name,
                                                file_name, sender, mail_list, subject, message)
      values (v_id, v_report,
              concat_ws(E'\n', 'sg_id=' || r.service_group_id, 'begin_dt=' || to_char(r.begin_dt, 'YYYY-MM-DD'),
                        'end_dt=' || to_char(r.end_dt, 'YYYY-MM-DD'), 'call_types=' || coalesce(r.call_types, ''),
                        'list_type=' || r.listing_type),
              case when v_report is not null then 'TrPdfExport' end, 'calls_' || r.service_group_id, nullif(btrim(get_global_param('reply_to_email')), ''),
              v_to, v_subject, 'Распечатка во вложении');
    else
      v_sep := case r.out_format when 'csv' then ';' else E'\t' end;
      select coalesce(string_agg(concat_ws(v_sep, to_char(c.call_dt, 'DD.MM.YYYY HH24:MI:SS'), c.wire, c.phone,
                                           c.call_type, c.value, c.cost), E'\r\n' order by c.call_dt, c.call_id), '')
        into v_body
        from brovix.billing_calls c join brovix.services s on s.service_id = c.service_id
       where s.service_group_id = r.service_group_id
         and c.call_dt >= r.begin_dt and c.call_dt < r.end_dt + interval '1 day'
         and (r.call_types is null or position(coalesce(c.call_type, '') in r.call_types) > 0)
         and c.cost is not null;
      call bvx_mail_queue.begin_mail(v_id, row(nullif(btrim(get_global_param('reply_to_email')), ''), v_to, null,
                                               v_subject, 'Распечатка во вложении', 0)::bvx_mail_queue.r_mail_data);
      call bvx_mail_queue.attach_file(v_id, 'calls_' || r.service_group_id || '.' || r.out_format,
                                      convert_to(concat_ws(v_sep, 'Время', 'Ресурс', 'Номер', 'Тип', 'Значение',
                                                           'Стоимость') || E'\r\n' || v_body, 'UTF8'));
      call bvx_mail_queue.end_mail(v_id, row(0, null, null, 'Рассылка распечаток')::bvx_mail_queue.r_mail_queue_params);
    end if;
    if r.period is null then
      delete from brovix.jt_clist_send_mail where jt_clist_send_mail_id = r.jt_clist_send_mail_id;
    else
      update brovix.jt_clist_send_mail j
         set begin_dt = j.begin_dt + s.step, end_dt = j.end_dt + s.step,
             next_date = coalesce(j.next_date, localtimestamp(0)) + s.step
        from (select case r.period when 'DD' then interval '1 day' when 'WW' then interval '7 days'
                                   else interval '1 month' end step) s
       where j.jt_clist_send_mail_id = r.jt_clist_send_mail_id;
    end if;
    v_n := v_n + 1;
  end loop;
  call bvx_billing.job_counts('CL_SENDMAIL', a_company_id, v_n + v_err, v_err);
end
$$;

-- ---------------------------------------------------------------------------------------------
insert into jt_codes (jt_code, name, table_name, remark, routine_name, run_wo_task)
values
  ('FUNKNOWN', 'Обработка нетарифицированных записей файлов', 'jt_f_unknown',
   'Повторная обработка нетарифицированных или некорректных записей выбранных файлов', 'bvx_billing.job_funknown', 1),
  ('FREBILL', 'Перетарификация файлов', 'jt_f_rebill', 'Перетарификация записей выбранных файлов',
   'bvx_billing.job_frebill', 1),
  ('RELOAD_STAT_NF', 'Пересчет статистики файлов', 'jt_reload_stat_nf',
   'Пересчет статистики по записям выбранных файлов', 'bvx_billing.job_reload_stat', 1),
  ('RELOAD_K4', 'Повторная обработка первичных данных', 'jt_reload_k4',
   'Повторная обработка выбранных файлов из первичных данных', 'bvx_billing.job_reload_k4', 1),
  ('BL_SENDMAIL', 'Рассылка документов по почте', 'jt_bills_send_mail',
   'Рассылка документов клиентам по e-mail', 'bvx_billing.job_bl_sendmail', 1),
  ('CL_SENDMAIL', 'Рассылка распечаток по E-mail', 'jt_clist_send_mail',
   'Рассылка распечаток звонков группам услуг по e-mail', 'bvx_billing.job_cl_sendmail', 1)
on conflict (jt_code) do update set routine_name = excluded.routine_name, table_name = excluded.table_name,
                                    remark = excluded.remark;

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
