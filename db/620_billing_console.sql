-- The billing operator's console: the jobs with their states, the queue of a job (viewed,
-- counted and cleared by its code, never by a table name from data), the unrated records
-- grouped by the field that explains their reason, the operations on a group, and the broken
-- records deleted.

-- Categories of the jobs, by which the console groups them.
create table if not exists jt_categories (
  jt_cat_id bigint primary key,
  name      varchar(256) not null,
  remark    varchar(1000),
  seq       integer not null default 0
);
insert into jt_categories (jt_cat_id, name, remark, seq) values
  (1, 'Тарификация', 'Тарификация загруженных записей и повторная обработка нетарифицированных', 1),
  (2, 'Перетарификация и удаление', 'Перетарификация и удаление выбранных записей', 2),
  (3, 'Файлы', 'Повторная обработка записей загруженных файлов', 3),
  (9, 'Прочие задания', 'Задания, не отнесенные к категории', 9)
on conflict do nothing;
update jt_codes c
   set jt_cat_id = v.cat, seq = v.seq
  from (values ('BILLING', 1, 10), ('IBILLING', 1, 11), ('UNKNOWN', 1, 12), ('IUNKNOWN', 1, 13),
               ('REBILL', 2, 20), ('IREBILL', 2, 21), ('DEL_CALLS', 2, 22), ('DEL_I_CALLS', 2, 23),
               ('FUNKNOWN', 3, 30), ('FREBILL', 3, 31), ('RELOAD_STAT_NF', 3, 32)) v(code, cat, seq)
 where c.jt_code = v.code and c.jt_cat_id is null;

-- One row per job and company: every job of the catalogue (company 0 until it was started for
-- one), its state (0 stopped, 1 waiting for its run, 2 running) as the status table and the
-- agent's schedule give it, and the seconds to the next run (state 1) or, negative, the time
-- it has been running (state 2).
create or replace view jt_console_view as
with rows as (
  select c.jt_code, coalesce(s.company_id, 0) as company_id, s.pga_jobid, s.period, s.start_dt, s.update_dt,
         s.stop_dt, s.next_dt, s.total_rec, s.processed_rec, s.err_rec, s.proc_error, s.state
    from jt_codes c
    left join jt_status s on s.jt_code = c.jt_code
)
select r.jt_code, r.company_id,
       case when coalesce(r.period, 0) > 0 or c.period > 0 then 1 else 0 end as job_type,
       coalesce(c.seq, 0) as seq,
       coalesce(cat.name, 'Прочие задания') as jt_cat_name, cat.remark as jt_cat_remark, coalesce(cat.seq, 99) as cat_seq,
       c.name as jt_name, c.remark as jt_remark,
       get_job_status(r.jt_code, r.company_id, 1) as job_state,
       case get_job_status(r.jt_code, r.company_id, 1)
         when 1 then extract(epoch from coalesce(j.jobnextrun::timestamp, r.next_dt) - localtimestamp(0))::bigint
         when 2 then extract(epoch from r.start_dt - localtimestamp(0))::bigint
       end as remains,
       (select count(*) from pgagent.pga_joblog l where l.jlgjobid = r.pga_jobid and l.jlgstatus in ('f', 'i'))
         as failures,
       coalesce(j.jobnextrun::timestamp(0), r.next_dt) as next_date, r.start_dt, r.update_dt, r.stop_dt,
       r.total_rec, r.processed_rec, r.err_rec, r.proc_error, r.state as run_state,
       c.table_name, c.table_name in ('jt_rebill_calls', 'jt_del_calls') as use_ciid,
       nullif(r.company_id, 0) as company_ref, co.name as company_name
  from rows r
  join jt_codes c on c.jt_code = r.jt_code
  left join jt_categories cat on cat.jt_cat_id = c.jt_cat_id
  left join pgagent.pga_job j on j.jobid = r.pga_jobid
  left join companies co on co.company_id = r.company_id;

-- The queue of a job: which rows wait for it, by its code. Only these jobs have one; for any
-- other code the routines below refuse. The class is the job's (the "I" codes are internet).
-- The bills, recount and archiving queues are the job tables their parameter dialogs fill.
create or replace function bvx_jobs.queue_kind(a_jt_code varchar, out kind varchar, out service_class char)
language sql immutable
as $$
  select case when a_jt_code in ('UNKNOWN', 'IUNKNOWN') then 'unknown'
              when a_jt_code in ('REBILL', 'IREBILL') then 'rebill'
              when a_jt_code in ('DEL_CALLS', 'DEL_I_CALLS') then 'delete'
              when a_jt_code = 'BILL' then 'bill'
              when a_jt_code = 'RPERIODIC_WIRES' then 'recount'
              when a_jt_code = 'ARC_CALL' then 'archive'
              when a_jt_code in ('FUNKNOWN', 'FREBILL', 'RELOAD_STAT_NF', 'RELOAD_K4') then 'files'
              when a_jt_code = 'BL_SENDMAIL' then 'bill_mail'
              when a_jt_code = 'CL_SENDMAIL' then 'listing_mail'
              when a_jt_code = 'NOTIFY_CLIENTS' then 'notify_clients' end,
         case when a_jt_code in ('IUNKNOWN', 'IREBILL', 'DEL_I_CALLS') then 'I' else 'T' end::char(1)
$$;

-- The queued rows of the job and company as rows of one shape: key, time, resource, number,
-- value and the remark of the row.
create or replace function bvx_jobs.queue_rows(a_jt_code varchar, a_company_id bigint)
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
revoke execute on function bvx_jobs.queue_rows(varchar, bigint) from public, brovix_staff;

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
  return (select count(*) from bvx_jobs.queue_rows(a_jt_code, a_company_id));
end
$$;

-- The queue of the job and company, at most a_max rows (all when a_max is not above 0).
create or replace function bvx_jobs.view_queue(a_jt_code varchar, a_company_id bigint, a_max bigint)
returns table (rec_key text, call_dt timestamp(0), wire varchar, phone varchar, value numeric, remark text)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_codes', 'B');
  return query
  select q.* from bvx_jobs.queue_rows(a_jt_code, a_company_id) q
   order by q.call_dt, q.rec_key
   limit case when coalesce(a_max, 0) > 0 then a_max end;
end
$$;

-- Clears the queue of the job and company: the marked unrated records lose their mark (they
-- stay unrated), queued calls leave the queue (the calls stay). Logged; the number cleared.
create or replace function bvx_jobs.clear_queue(a_jt_code varchar, a_company_id bigint)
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

-- Reasons of unrated records and the field of the record that explains each: the unrated list
-- groups a reason's records by it. A reason not listed is grouped by the resource.
create table if not exists unknown_reasons (
  reason      varchar(256) primary key,
  group_field varchar(16) not null check (group_field in ('wire', 'phone', 'service_id', 'call_type')),
  seq         integer not null default 0
);
insert into unknown_reasons (reason, group_field, seq) values
  ('Ресурс не найден у источника', 'wire', 1),
  ('У ресурса нет услуги, тарифицируемой по плану', 'wire', 2),
  ('У услуги нет тарифного плана на дату записи', 'service_id', 3),
  ('Тарифный план не найден', 'service_id', 4),
  ('Направление не найдено в схеме зон плана', 'phone', 5),
  ('Нет строки тарифа', 'phone', 6),
  ('Нет тарифа', 'phone', 7),
  ('Нет цены', 'phone', 8)
on conflict do nothing;

create or replace function bvx_billing.unknown_group_field(a_reason varchar)
returns varchar
language sql stable parallel safe
as $$
  select case when a_reason is null then 'reason'
              else coalesce((select r.group_field from brovix.unknown_reasons r where r.reason = a_reason), 'wire') end
$$;

-- The unrated records of a class that a list shows: of one reason (all with a null reason), of
-- one source (all with null), by mode (0 all, 1 not marked, 2 marked), in the period (open ends
-- with nulls, a_d2 inclusive), with or without a zero value; with the value of the group field
-- a_field (of unknown_group_field, asked once by the caller: the scan stays one plain pass).
create or replace function bvx_billing.unknown_scope(a_class char, a_field varchar, a_reason varchar,
                                                     a_source_id bigint, a_mode bigint, a_d1 timestamp,
                                                     a_d2 timestamp, a_skip_zero boolean)
returns table (unknown_id bigint, call_dt timestamp(0), source_id bigint, group_value text, is_marked smallint,
               file_id bigint)
language sql stable parallel safe
as $$
  select u.unknown_id, u.call_dt, u.source_id,
         case a_field
           when 'reason' then u.reason::text
           when 'wire' then u.wire::text
           when 'phone' then u.phone::text
           when 'service_id' then u.service_id::text
           when 'call_type' then u.call_type::text
         end,
         u.is_marked, u.file_id
    from brovix.unknown_calls u
   where u.service_class = a_class
     and (a_reason is null or u.reason = a_reason)
     and (a_source_id is null or u.source_id = a_source_id)
     and (coalesce(a_mode, 0) = 0 or (a_mode = 1 and u.is_marked = 0) or (a_mode = 2 and u.is_marked = 1))
     and (a_d1 is null or u.call_dt >= a_d1)
     and (a_d2 is null or u.call_dt <= a_d2)
     and (not coalesce(a_skip_zero, false) or u.value <> 0)
$$;

-- The grouped list: one row per group value (per source and value when a_by_source), with the
-- shown name of the value, the time span, the number of records and of those marked.
create or replace function bvx_billing.unknown_groups(a_class char, a_reason varchar, a_source_id bigint,
                                                      a_mode bigint, a_d1 timestamp, a_d2 timestamp,
                                                      a_skip_zero boolean, a_by_source boolean)
returns table (source_id bigint, source_name varchar, group_value text, group_name text,
               min_dt timestamp(0), max_dt timestamp(0), cnt bigint, pcount bigint)
-- Parallel safe, so that the scan of a million records may take the server's workers.
language plpgsql stable parallel safe
as $$
declare
  v_field varchar := bvx_billing.unknown_group_field(a_reason);
begin
  return query
  with g as (
    select case when a_by_source then u.source_id end as source_id, u.group_value,
           min(u.call_dt) as min_dt, max(u.call_dt) as max_dt, count(*) as cnt,
           count(*) filter (where u.is_marked = 1) as pcount
      from bvx_billing.unknown_scope(a_class, v_field, a_reason, a_source_id, a_mode, a_d1, a_d2, a_skip_zero) u
     group by 1, 2)
  select g.source_id, s.name, g.group_value,
         case v_field
           when 'service_id' then (select st.name || ' (' || sv.service_id || ')'
                                     from brovix.services sv join brovix.service_types st on st.service_type_id = sv.service_type_id
                                    where sv.service_id = g.group_value::bigint)
           when 'call_type' then (select ct.name::text from brovix.call_types ct where ct.call_type = g.group_value)
           else g.group_value
         end,
         g.min_dt, g.max_dt, g.cnt, g.pcount
    from g left join brovix.sources s on s.source_id = g.source_id
   order by s.name nulls first, g.group_value nulls first;
end
$$;

-- The records of one group of the list (a null value is a group of its own), at most a_max.
create or replace function bvx_billing.unknown_records(a_class char, a_reason varchar, a_source_id bigint,
                                                       a_mode bigint, a_d1 timestamp, a_d2 timestamp,
                                                       a_skip_zero boolean, a_group_value text, a_max bigint)
returns table (call_dt timestamp(0), source_name varchar, wire varchar, phone varchar, value numeric,
               call_type_name varchar, reason varchar, is_marked smallint)
language plpgsql stable parallel safe
as $$
declare
  v_field varchar := bvx_billing.unknown_group_field(a_reason);
begin
  return query
  select u.call_dt, s.name, u.wire, u.phone, u.value, coalesce(ct.name, u.call_type::varchar), u.reason, u.is_marked
    from bvx_billing.unknown_scope(a_class, v_field, a_reason, a_source_id, a_mode, a_d1, a_d2, a_skip_zero) k
    join brovix.unknown_calls u on u.unknown_id = k.unknown_id and u.call_dt = k.call_dt
    left join brovix.sources s on s.source_id = u.source_id
    left join brovix.call_types ct on ct.call_type = u.call_type
   where k.group_value is not distinct from a_group_value
   order by u.call_dt, u.unknown_id
   limit a_max;
end
$$;

-- An operation on one group of the list: 'mark' sends its records to the next UNKNOWN run,
-- 'unmark' takes them back, 'delete' deletes them (their files count them as deleted),
-- 'call_type' sets their call type to a_call_type. The group is matched exactly: a null value
-- is a group of its own. When the group no longer holds a_expected records (another user or a
-- job changed it since it was shown) nothing is done and an error says so.
create or replace function bvx_billing.unknown_group_op(a_op varchar, a_class char, a_reason varchar,
                                                        a_source_id bigint, a_mode bigint, a_d1 timestamp,
                                                        a_d2 timestamp, a_skip_zero boolean, a_group_value text,
                                                        a_expected bigint, a_call_type char default null)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_field varchar := bvx_billing.unknown_group_field(a_reason);
  v_n bigint;
  f bigint[];
  q bigint[];
begin
  if a_op not in ('mark', 'unmark', 'delete', 'call_type') then
    perform raise_application_error(-20621, 'Неизвестная операция ' || coalesce(a_op, ''));
  end if;
  perform bvx_rights.check('unknown_calls', case when a_op = 'delete' then 'D' else 'E' end);
  if a_op = 'call_type' and not exists (select 1 from call_types c where c.call_type = a_call_type) then
    perform raise_application_error(-20622, 'Неизвестный тип направления ' || coalesce(a_call_type, ''));
  end if;
  create temp table if not exists bvx_unknown_group (unknown_id bigint, call_dt timestamp(0), file_id bigint)
    on commit drop;
  truncate bvx_unknown_group;
  insert into bvx_unknown_group
  select s.unknown_id, s.call_dt, s.file_id
    from bvx_billing.unknown_scope(a_class, v_field, a_reason, a_source_id, a_mode, a_d1, a_d2, a_skip_zero) s
   where s.group_value is not distinct from a_group_value;
  get diagnostics v_n = row_count;
  if v_n <> coalesce(a_expected, -1) then
    perform raise_application_error(-20623,
      format('В группе %s записей вместо показанных %s: обновите список', v_n, coalesce(a_expected::text, '?')));
  end if;
  if a_op = 'mark' then
    update unknown_calls u set is_marked = 1 from bvx_unknown_group g
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  elsif a_op = 'unmark' then
    update unknown_calls u set is_marked = 0 from bvx_unknown_group g
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  elsif a_op = 'call_type' then
    update unknown_calls u set call_type = a_call_type from bvx_unknown_group g
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  else
    delete from unknown_calls u using bvx_unknown_group g
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  end if;
  get diagnostics v_n = row_count;
  if v_n <> a_expected then
    perform raise_application_error(-20623,
      format('В группе %s записей вместо показанных %s: обновите список', v_n, a_expected));
  end if;
  if a_op = 'delete' then
    select array_agg(x.file_id), array_agg(x.n) into f, q
      from (select g.file_id, count(*) as n from bvx_unknown_group g where g.file_id is not null group by 1) x;
    call bvx_billing.move_counts(f, array_fill('unknown'::text, array[coalesce(array_length(f, 1), 0)]),
                                 array_fill('deleted'::text, array[coalesce(array_length(f, 1), 0)]), q);
  end if;
  truncate bvx_unknown_group;
  return v_n;
end
$$;

-- Broken records deleted: their files count them as deleted. The number deleted.
create or replace function bvx_billing.delete_broken(a_broken_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
  f bigint[];
  q bigint[];
begin
  perform bvx_rights.check('broken_calls', 'D');
  with gone as (delete from broken_calls b where b.broken_id = any (a_broken_ids) returning b.file_id)
  select array_agg(x.file_id), array_agg(x.n), coalesce(sum(x.n), 0) into f, q, v_n
    from (select g.file_id, count(*) as n from gone g group by 1) x;
  call bvx_billing.move_counts(f, array_fill('broken'::text, array[coalesce(array_length(f, 1), 0)]),
                               array_fill('deleted'::text, array[coalesce(array_length(f, 1), 0)]), q);
  return v_n;
end
$$;

-- A broken record's line corrected before it is returned to loading.
create or replace procedure bvx_billing.correct_broken(a_broken_id bigint, a_raw text)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('broken_calls', 'E');
  if nullif(btrim(a_raw), '') is null then
    perform raise_application_error(-20624, 'Пустая запись');
  end if;
  update broken_calls set raw = a_raw where broken_id = a_broken_id;
  if not found then
    perform raise_application_error(-20625, 'Запись не найдена: она уже возвращена или удалена');
  end if;
end
$$;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Задания сервера', 'jt_codes', 'CEDB', 'Тарификация'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'jt_codes');
