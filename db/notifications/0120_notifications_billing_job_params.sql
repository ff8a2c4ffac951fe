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
