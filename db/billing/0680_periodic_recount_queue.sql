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
