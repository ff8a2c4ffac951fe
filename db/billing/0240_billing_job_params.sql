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
