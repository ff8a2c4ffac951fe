-- The parameters of the billing jobs: what the console's dialogs queue for the bill making, the
-- recount of periodic charges, the archiving of calls and the re-rating or deletion of calls and
-- internet records, and the jobs that read them. Every queue has a unique key and takes its rows
-- with ON CONFLICT, so that the same work queued twice, in one session or in two, is queued once.

-- Starting or stopping a job is the console's right to start jobs: the procedure runs as its
-- owner and works the agent's tables, so it checks the caller itself. The unchecked start stays
-- the owner's, under another name, and the checked one takes its place with the same arguments.
revoke execute on procedure bvx_jobs.start_job_unchecked(varchar, boolean, bigint, timestamp, boolean, bigint, bigint,
                                                         varchar) from public, brovix_staff;

-- A start while processing is off leaves the job's agent job disabled until it is switched on.
create or replace procedure start_job(a_jt_code varchar, a_is_start boolean, a_period bigint,
                                      a_start_dt timestamp(0), a_no_wait boolean, a_company_id bigint,
                                      a_run_wo_task bigint default 0, a_aux_args varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_codes', 'C');
  call bvx_jobs.start_job_unchecked(a_jt_code, a_is_start, a_period, a_start_dt, a_no_wait, a_company_id,
                                    a_run_wo_task, a_aux_args);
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

-- ---------------------------------------------------------------------------------------------
-- Bills. One row per document type and service group for a period: the same group, type and
-- period queued again is the same work, and BILL makes it once.
create sequence if not exists jt_make_bills_seq;
create table if not exists jt_make_bills (
  jt_make_bill_id  bigint primary key default nextval('jt_make_bills_seq'),
  client_id        bigint,
  contract_id      bigint,
  service_group_id bigint not null,
  doc_type_id      bigint not null references doc_types,
  from_dt          date not null,
  to_dt            date not null,
  create_dt        date,
  oper_code        varchar(64) not null default 'all',
  numerate         smallint,
  service_types    varchar(4000),
  bill_group_id    bigint,
  company_id       bigint not null default 0,
  queued_dt        timestamp(0) not null default localtimestamp(0),
  check (to_dt >= from_dt)
);
create unique index if not exists jt_make_bills_work_ux
  on jt_make_bills (doc_type_id, service_group_id, from_dt, to_dt, company_id);

-- The document types a run may make, ordered as the dialog lists them: types in no relation,
-- then the pure base types, then those both base and secondary, then the pure secondary ones.
create or replace view doc_types_for_make_bills as
select t.doc_type_id, t.name,
       case when b.is_base and s.is_secondary then 3
            when s.is_secondary then 4
            when b.is_base then 2
            else 1 end as type_group
  from doc_types t
  cross join lateral (select exists (select 1 from doc_type_refs r where r.ref_doc_type_id = t.doc_type_id)) b(is_base)
  cross join lateral (select exists (select 1 from doc_type_refs r where r.doc_type_id = t.doc_type_id)) s(is_secondary);

-- Queues the bills of every document type for every service group: the pairs not queued yet.
-- The groups, contracts and clients marked to be skipped are left out here too. The number queued.
create or replace function bvx_billing.queue_bills(a_doc_type_ids bigint[], a_service_group_ids bigint[],
                                                   a_from date, a_to date, a_create_dt date, a_oper_code varchar,
                                                   a_numerate bigint, a_service_types varchar, a_bill_group_id bigint,
                                                   a_company_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('jt_codes', 'C');
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20700, 'Укажите правильный диапазон дат');
  end if;
  if coalesce(cardinality(a_doc_type_ids), 0) = 0 then
    perform raise_application_error(-20701, 'Выберите типы документов');
  end if;
  if nullif(btrim(a_service_types), '') is not null and a_service_types !~ '^\s*\d+(\s*,\s*\d+)*\s*$' then
    perform raise_application_error(-20702, 'Неверный список типов услуг: ' || a_service_types);
  end if;
  insert into jt_make_bills (service_group_id, doc_type_id, from_dt, to_dt, create_dt, oper_code, numerate,
                             service_types, bill_group_id, company_id)
  select sg.service_group_id, d.doc_type_id, a_from, a_to, a_create_dt, coalesce(a_oper_code, 'all'),
         a_numerate, nullif(btrim(a_service_types), ''), nullif(a_bill_group_id, 0), greatest(coalesce(a_company_id, 0), 0)
    from unnest(a_doc_type_ids) with ordinality d(doc_type_id, n)
    cross join unnest(a_service_group_ids) with ordinality g(service_group_id, m)
    join service_groups sg on sg.service_group_id = g.service_group_id
    join client_contracts cc on cc.contract_id = sg.contract_id
   where coalesce(get_client_param(cc.client_id, 'CLIENT_SKIP_BILL_GEN', 0), '0') <> '1'
     and coalesce(get_contract_param(cc.contract_id, 'CONTRACT_SKIP_BILL_GEN', 0), '0') <> '1'
     and coalesce(get_sgroup_param(sg.service_group_id, 'SKIP_BILL_GEN', 0), '0') <> '1'
   order by d.n, g.m
  on conflict do nothing;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- BILL: every queued row of the company makes its documents and leaves the queue in the same
-- step; rows another run holds are skipped. The charges a document bills are marked by it, so
-- a row queued again later bills only what is still unbilled. A row that makes no document says
-- why in the event log and in the job's error text; only rows that made documents count as
-- processed.
create or replace procedure bvx_billing.job_make_bills(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  j record;
  v_ids varchar;
  v_rows bigint := 0;
  v_done bigint := 0;
  v_made bigint := 0;
  v_n bigint;
  v_why varchar;
  v_what varchar;
  v_errors text[] := '{}';
begin
  for j in select * from brovix.jt_make_bills
            where company_id = coalesce(a_company_id, 0)
            order by jt_make_bill_id
            for update skip locked loop
    call bvx_make_bill.make_bill(j.client_id, j.contract_id, j.service_group_id, j.doc_type_id, j.from_dt,
                                 j.to_dt, coalesce(j.create_dt, current_date), v_ids, j.oper_code,
                                 coalesce(j.numerate, 0), j.service_types, null, null, null, j.bill_group_id);
    v_n := coalesce(cardinality(string_to_array(nullif(v_ids, ''), ',')), 0);
    v_made := v_made + v_n;
    v_rows := v_rows + 1;
    if v_n > 0 then
      v_done := v_done + 1;
    else
      select format('%s "%s" за %s–%s', coalesce(t.name, '#' || j.doc_type_id), coalesce(g.name, '#' || j.service_group_id),
                    to_char(j.from_dt, 'DD.MM.YYYY'), to_char(j.to_dt, 'DD.MM.YYYY')),
             case
               when g.service_group_id is null then 'группа услуг не найдена'
               when coalesce(j.oper_code, 'all') <> 'all'
                    and coalesce(nullif(c.oper_code, ''), '') <> coalesce(j.oper_code, '')
                 then 'договор группы услуг не относится к выбранному оператору'
               when bvx_make_bill.entry_group(j.doc_type_id, g.service_group_id, g.service_class) is null
                 then 'для типа документа не настроены статьи документа этой группы услуг'
               when not exists (select 1 from brovix.services s join brovix.soper o on o.service_id = s.service_id
                                 where s.service_group_id = g.service_group_id
                                   and o.bill_id is null and o.bill_entry_id is null
                                   and o.oper_dt >= j.from_dt and o.oper_dt < j.to_dt + 1)
                 then 'нет невыставленных начислений за период'
               when not exists (select 1 from brovix.services s join brovix.soper o on o.service_id = s.service_id
                                  join brovix.doc_entry_type_details d
                                    on d.doc_entry_group_id = bvx_make_bill.entry_group(j.doc_type_id, g.service_group_id,
                                                                                         g.service_class)
                                   and d.service_type_id = s.service_type_id
                                 where s.service_group_id = g.service_group_id
                                   and o.bill_id is null and o.bill_entry_id is null
                                   and o.oper_dt >= j.from_dt and o.oper_dt < j.to_dt + 1)
                 then 'начисления периода не входят ни в одну статью документа'
               else coalesce((select l.description from brovix.event_log_bills l
                               where l.job_id = (select max(job_id) from bills_log_tmp) and l.event_level <> '0'
                               order by l.event_log_bill_id desc limit 1),
                             'начисления периода не отобраны условиями задания (типы услуг, группа счетов)')
             end
        into v_what, v_why
        from (select 1) one
        left join brovix.service_groups g on g.service_group_id = j.service_group_id
        left join brovix.client_contracts c on c.contract_id = g.contract_id
        left join brovix.doc_types t on t.doc_type_id = j.doc_type_id;
      v_errors := v_errors || (v_what || ': ' || v_why);
      call write_event_log('BILL', 1, 'BILL', left('Документ не создан: ' || v_what || ': ' || v_why, 4000));
    end if;
    delete from brovix.jt_make_bills where jt_make_bill_id = j.jt_make_bill_id;
  end loop;
  call write_event_log('BILL', case when v_done < v_rows then 1 else 2 end, 'BILL',
                       format('Выставление счетов: строк задания %s, создано документов %s, строк без документов %s',
                              v_rows, v_made, v_rows - v_done));
  update brovix.jt_status
     set total_rec = v_rows, processed_rec = v_done, err_rec = v_rows - v_done,
         proc_error = case when cardinality(v_errors) > 0
                           then left('Документы не созданы: ' || array_to_string(v_errors, '; '), 4000) end,
         update_dt = localtimestamp(0)
   where jt_code = 'BILL' and company_id = coalesce(a_company_id, 0);
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Recount of periodic charges: for the period, the resources named (their services), the
-- service groups chosen, or everything (neither group nor resource). A row with no group and no
-- resource is work of its own, not the same as a row of a group.
create sequence if not exists jt_rperiodic_wires_seq;
create table if not exists jt_rperiodic_wires (
  jt_rperiodic_wire_id bigint primary key default nextval('jt_rperiodic_wires_seq'),
  date_from        timestamp(0) not null,
  date_to          timestamp(0) not null,
  service_group_id bigint,
  wire_id          bigint,
  oper_type        char(1) not null check (oper_type in ('C', 'D', 'R')),
  company_id       bigint not null default 0,
  queued_dt        timestamp(0) not null default localtimestamp(0),
  check (date_to >= date_from)
);
create unique index if not exists jt_rperiodic_wires_work_ux
  on jt_rperiodic_wires (date_from, date_to, service_group_id, wire_id, oper_type, company_id) nulls not distinct;

-- Queues a recount: the resources of the names when any is given (a name no resource has adds
-- nothing), else one row per service group, else one row for all. The number queued.
create or replace function bvx_periodic.queue_recount(a_from timestamp, a_to timestamp, a_oper_type varchar,
                                                      a_wire_names varchar[], a_service_group_ids bigint[],
                                                      a_company_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_names varchar[] := array(select btrim(n) from unnest(a_wire_names) n where btrim(n) <> '');
  v_company bigint := greatest(coalesce(a_company_id, 0), 0);
  v_n bigint;
begin
  perform bvx_rights.check('jt_codes', 'C');
  if coalesce(a_oper_type, '') not in ('C', 'D', 'R') then
    perform raise_application_error(-20703, 'Выберите тип операции');
  end if;
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20700, 'Укажите правильный диапазон дат');
  end if;
  if cardinality(v_names) > 0 then
    insert into jt_rperiodic_wires (date_from, date_to, service_group_id, wire_id, oper_type, company_id)
    select distinct a_from, a_to, w.service_group_id, w.wire_id, a_oper_type, v_company
      from client_wires w where w.name = any (v_names)
    on conflict do nothing;
  elsif coalesce(cardinality(a_service_group_ids), 0) > 0 then
    insert into jt_rperiodic_wires (date_from, date_to, service_group_id, oper_type, company_id)
    select distinct a_from, a_to, g, a_oper_type, v_company from unnest(a_service_group_ids) g
    on conflict do nothing;
  else
    insert into jt_rperiodic_wires (date_from, date_to, oper_type, company_id)
    values (a_from, a_to, a_oper_type, v_company)
    on conflict do nothing;
  end if;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- The charges of the months that begin inside the period deleted (D, R) and made again (C, R):
-- of one service, of a group's services, or of all when neither is given. Charges whose bill
-- entries the user chose to keep stay.
create or replace procedure bvx_periodic.recount(a_oper_type char, a_from timestamp, a_to timestamp,
                                                 a_service_group_id bigint, a_service_id bigint)
language plpgsql
as $$
declare
  m timestamp;
begin
  if a_oper_type in ('D', 'R') then
    delete from brovix.soper o
     using brovix.services sv, brovix.service_types st, brovix.accounting_types a
     where o.service_id = sv.service_id and o.oper_kind = 'P'
       and st.service_type_id = sv.service_type_id and a.accounting_type = st.accounting_type
       and upper(a.table_name) = 'CHARGE_PLANS'
       and (a_service_group_id is null or sv.service_group_id = a_service_group_id)
       and (a_service_id is null or sv.service_id = a_service_id)
       and o.date_from >= date_trunc('day', a_from) and o.date_from <= a_to
       and not exists (select 1 from brovix.jt_rperiodic_keep k
                        where k.service_id = o.service_id and k.bill_entry_id = o.bill_entry_id);
  end if;
  if a_oper_type in ('C', 'R') then
    for m in select g from generate_series(date_trunc('month', a_from), a_to, interval '1 month') g
              where g >= date_trunc('day', a_from) loop
      perform bvx_periodic.create_month_charges(m, a_service_group_id, a_service_id);
    end loop;
  end if;
end
$$;

-- RPERIODIC_WIRES: every queued row of the company, oldest first; a resource's row recounts the
-- services the resource is linked to in the period. Each row leaves the queue with its work.
create or replace procedure bvx_periodic.job_rperiodic_wires(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  j record;
  s record;
  v_rows bigint := 0;
begin
  for j in select * from brovix.jt_rperiodic_wires
            where company_id = coalesce(a_company_id, 0)
            order by jt_rperiodic_wire_id
            for update skip locked loop
    if j.wire_id is not null then
      for s in select distinct l.service_id from brovix.service_client_wires l
                where l.wire_id = j.wire_id and l.begin_dt <= j.date_to
                  and (l.end_dt is null or l.end_dt >= j.date_from) loop
        call bvx_periodic.recount(j.oper_type, j.date_from, j.date_to, null, s.service_id);
      end loop;
    else
      call bvx_periodic.recount(j.oper_type, j.date_from, j.date_to, j.service_group_id, null);
    end if;
    delete from brovix.jt_rperiodic_wires where jt_rperiodic_wire_id = j.jt_rperiodic_wire_id;
    v_rows := v_rows + 1;
  end loop;
  update brovix.jt_status set total_rec = v_rows, processed_rec = v_rows, update_dt = localtimestamp(0)
   where jt_code = 'RPERIODIC_WIRES' and company_id = coalesce(a_company_id, 0);
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Archiving: the dates before which the calls are to be archived.
create table if not exists jt_arc_calls (
  call_dt date primary key
);

create or replace function bvx_billing.queue_archive(a_call_dt date)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('jt_codes', 'C');
  if a_call_dt is null or a_call_dt >= current_date then
    perform raise_application_error(-20704, 'Укажите правильную дату');
  end if;
  insert into jt_arc_calls (call_dt) values (a_call_dt) on conflict do nothing;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
create sequence if not exists jt_calls_queue_seq;
alter table billing_calls_arc
  add column if not exists ext_in  varchar(64),
  add column if not exists ext_out varchar(64),
  add column if not exists hwa     varchar(64),
  add column if not exists flags   varchar(32);

-- Re-rating and deletion of rated records chosen by a filter. The conditions are fixed texts
-- joined for the parts of the filter that are given; every value is bound. A part not given
-- (null or an empty array) does not restrict; the period's end null has no bound.
--   a_tod1, a_tod2: seconds of the day, inclusive (both null: any time of day);
--   a_len1, a_len2: the duration, inclusive (both null: any);
--   a_call_types: call type codes; a_source_ids: the records' sources; a_phones: LIKE
--   patterns of the number (backslash escapes); a_wire_patterns: LIKE patterns of the resource
--   name, a_wire_sources: the resources' sources (both restrict the resources); a_service_ids,
--   a_phone_code_ids: ids; a_ext_in, a_ext_out, a_hwa, a_flags: LIKE patterns of the lines, the
--   hardware address and the flags.
-- The records of the class go into the job's queue once (a record queued already stays as it
-- is). The number queued, and the id of this selection's rows.
drop function if exists bvx_billing.select_calls(varchar, bigint, timestamp, timestamp, bigint, bigint, numeric,
                                                 numeric, varchar[], bigint[], varchar[], varchar[], bigint[], bigint[],
                                                 bigint[]);
create or replace function bvx_billing.select_calls(a_jt_code varchar, a_company_id bigint, a_d1 timestamp,
                                                    a_d2 timestamp, a_tod1 bigint, a_tod2 bigint, a_len1 numeric,
                                                    a_len2 numeric, a_call_types varchar[], a_source_ids bigint[],
                                                    a_phones varchar[], a_wire_patterns varchar[],
                                                    a_wire_sources bigint[], a_service_ids bigint[],
                                                    a_phone_code_ids bigint[], a_ext_in varchar[] default null,
                                                    a_ext_out varchar[] default null, a_hwa varchar[] default null,
                                                    a_flags varchar[] default null, out queued bigint,
                                                    out queue_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_class char(1) := case when a_jt_code in ('IREBILL', 'DEL_I_CALLS') then 'I' else 'T' end;
  v_table text := case when a_jt_code in ('REBILL', 'IREBILL') then 'jt_rebill_calls'
                       when a_jt_code in ('DEL_CALLS', 'DEL_I_CALLS') then 'jt_del_calls' end;
  v_where text := 'c.service_class = $1 and c.call_dt >= $2';
  v_wires bigint[];
begin
  if v_table is null then
    perform raise_application_error(-20705, 'Задание ' || coalesce(a_jt_code, '') || ' не выбирает записи');
  end if;
  perform bvx_rights.check('billing_calls', case when v_table = 'jt_del_calls' then 'D' else 'E' end);
  if a_d1 is null then
    perform raise_application_error(-20706, 'Укажите диапазон дат');
  end if;
  if a_d2 is not null and a_d1 > a_d2 then
    perform raise_application_error(-20707, 'Неверный диапазон дат');
  end if;
  if a_len1 is not null and a_len2 is not null and a_len2 < a_len1 then
    perform raise_application_error(-20708, 'Неверная длительность звонка');
  end if;
  if a_d2 is not null then
    v_where := v_where || ' and c.call_dt <= $3';
  end if;
  if a_tod1 is not null or a_tod2 is not null then
    v_where := v_where || ' and c.call_dt::time between make_interval(secs => coalesce($4, 0))::time'
                       || ' and make_interval(secs => coalesce($5, 86399))::time';
  end if;
  if a_len1 is not null then
    v_where := v_where || ' and c.value >= $6';
  end if;
  if a_len2 is not null then
    v_where := v_where || ' and c.value <= $7';
  end if;
  if cardinality(a_call_types) > 0 then
    v_where := v_where || ' and c.call_type = any ($8)';
  end if;
  if cardinality(a_source_ids) > 0 then
    v_where := v_where || ' and c.source_id = any ($9)';
  end if;
  if cardinality(a_phones) > 0 then
    v_where := v_where || ' and c.phone like any ($10)';
  end if;
  if cardinality(a_wire_patterns) > 0 or cardinality(a_wire_sources) > 0 then
    select coalesce(array_agg(w.wire_id), '{}') into v_wires
      from client_wires w
     where (coalesce(cardinality(a_wire_patterns), 0) = 0 or w.name like any (a_wire_patterns))
       and (coalesce(cardinality(a_wire_sources), 0) = 0 or w.source_id = any (a_wire_sources));
    v_where := v_where || ' and c.wire_id = any ($11)';
  end if;
  if cardinality(a_service_ids) > 0 then
    v_where := v_where || ' and c.service_id = any ($12)';
  end if;
  if cardinality(a_phone_code_ids) > 0 then
    v_where := v_where || ' and c.phone_code_id = any ($13)';
  end if;
  if cardinality(a_ext_in) > 0 then
    v_where := v_where || ' and c.ext_in like any ($16)';
  end if;
  if cardinality(a_ext_out) > 0 then
    v_where := v_where || ' and c.ext_out like any ($17)';
  end if;
  if cardinality(a_hwa) > 0 then
    v_where := v_where || ' and c.hwa like any ($18)';
  end if;
  if cardinality(a_flags) > 0 then
    v_where := v_where || ' and c.flags like any ($19)';
  end if;
  queue_id := nextval('jt_calls_queue_seq');
  execute format('insert into %I (company_id, call_id, call_dt, queue_id) select $14, c.call_id, c.call_dt, $15'
                 ' from billing_calls c where %s on conflict do nothing', v_table, v_where)
    using v_class, a_d1, a_d2, a_tod1, a_tod2, a_len1, a_len2, a_call_types, a_source_ids, a_phones, v_wires,
          a_service_ids, a_phone_code_ids, greatest(coalesce(a_company_id, 0), 0), queue_id, a_ext_in, a_ext_out,
          a_hwa, a_flags;
  get diagnostics queued = row_count;
end
$$;

-- The check before records are rated again or deleted: the services of this selection's rows,
-- each with the months of its records (documents bill whole months), are listed in the session's services_temp with cause 0,
-- and bvx_service.check_services marks with cause 3 those whose operations of that period a
-- document bills already. Only this selection's rows count: what other selections or earlier
-- checks left in services_temp is not taken. The number of services so marked.
create or replace function bvx_billing.check_selection_services(a_jt_code varchar, a_queue_id bigint)
returns bigint
language plpgsql
as $$
declare
  v_n bigint;
begin
  call brovix.bvx_create_temp_tables();
  delete from services_temp where coalesce(cause, 0) = 0;
  if a_jt_code in ('REBILL', 'IREBILL') then
    insert into services_temp (service_id, begin_dt, end_dt, cause)
    select c.service_id, date_trunc('month', min(c.call_dt)),
           date_trunc('month', max(c.call_dt)) + interval '1 month' - interval '1 second', 0
      from jt_rebill_calls j join billing_calls c on c.call_id = j.call_id and c.call_dt = j.call_dt
     where j.queue_id = a_queue_id
     group by c.service_id;
  elsif a_jt_code in ('DEL_CALLS', 'DEL_I_CALLS') then
    insert into services_temp (service_id, begin_dt, end_dt, cause)
    select c.service_id, date_trunc('month', min(c.call_dt)),
           date_trunc('month', max(c.call_dt)) + interval '1 month' - interval '1 second', 0
      from jt_del_calls j join billing_calls c on c.call_id = j.call_id and c.call_dt = j.call_dt
     where j.queue_id = a_queue_id
     group by c.service_id;
  else
    perform raise_application_error(-20705, 'Задание ' || coalesce(a_jt_code, '') || ' не выбирает записи');
  end if;
  call bvx_service.check_services(1, null);
  select count(distinct service_id) into v_n from services_temp where cause = 3;
  return v_n;
end
$$;

-- Takes the rows of one selection out of the job's queue again. The number taken out.
create or replace function bvx_billing.unqueue_calls(a_jt_code varchar, a_queue_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  if a_jt_code in ('REBILL', 'IREBILL') then
    perform bvx_rights.check('billing_calls', 'E');
    delete from jt_rebill_calls where queue_id = a_queue_id;
  elsif a_jt_code in ('DEL_CALLS', 'DEL_I_CALLS') then
    perform bvx_rights.check('billing_calls', 'D');
    delete from jt_del_calls where queue_id = a_queue_id;
  else
    perform raise_application_error(-20705, 'Задание ' || coalesce(a_jt_code, '') || ' не выбирает записи');
  end if;
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- The jobs of the catalogue.
insert into jt_codes (jt_code, name, table_name, remark, routine_name, run_wo_task)
values ('BILL', 'Выставление счетов', 'jt_make_bills', 'Выставление документов по выбранным группам услуг',
        'bvx_billing.job_make_bills', 1),
       ('RPERIODIC_WIRES', 'Перерасчет абонентской платы по ресурсам', 'jt_rperiodic_wires',
        'Создает, удаляет или перевыставляет абонентскую плату ресурсов, групп услуг или всех услуг за период',
        'bvx_periodic.job_rperiodic_wires', 1)
on conflict (jt_code) do update set routine_name = excluded.routine_name, table_name = excluded.table_name;
update jt_codes set table_name = 'jt_arc_calls' where jt_code = 'ARC_CALL';
update jt_codes c
   set jt_cat_id = v.cat, seq = v.seq
  from (values ('BILL', 9, 90), ('RPERIODIC_WIRES', 9, 91)) v(code, cat, seq)
 where c.jt_code = v.code and c.jt_cat_id is null;
