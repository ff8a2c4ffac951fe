-- Queues a recount: the resources of the names when any is given (a name no resource has adds
-- nothing), else one row per service group, else one row for all. The number queued: a key
-- already queued and not yet taken by a recount adds nothing.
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
  v_n bigint := 0;
  v_one bigint;
  k record;
begin
  perform bvx_rights.check('jt_codes', 'C');
  if coalesce(a_oper_type, '') not in ('C', 'D', 'R') then
    perform raise_application_error(-20703, 'Выберите тип операции');
  end if;
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20700, 'Укажите правильный диапазон дат');
  end if;
  for k in select distinct w.service_group_id, w.wire_id
             from brovix.client_wires w where cardinality(v_names) > 0 and w.name = any (v_names)
           union
           select distinct g, null::bigint from unnest(a_service_group_ids) g
            where cardinality(v_names) = 0 and coalesce(cardinality(a_service_group_ids), 0) > 0
           union all
           select null::bigint, null::bigint
            where cardinality(v_names) = 0 and coalesce(cardinality(a_service_group_ids), 0) = 0 loop
    -- A queued row no recount has taken already covers the change.
    perform 1 from brovix.jt_rperiodic_wires q
      where q.date_from = a_from and q.date_to = a_to and q.oper_type = a_oper_type and q.company_id = v_company
        and q.service_group_id is not distinct from k.service_group_id and q.wire_id is not distinct from k.wire_id
      limit 1
        for key share skip locked;
    continue when found;
    -- Every queued row of the key is taken (or none is left): a new turn, never waiting on them.
    insert into brovix.jt_rperiodic_wires (date_from, date_to, service_group_id, wire_id, oper_type, company_id, turn)
    select a_from, a_to, k.service_group_id, k.wire_id, a_oper_type, v_company, coalesce(max(q.turn) + 1, 0)
      from brovix.jt_rperiodic_wires q
     where q.date_from = a_from and q.date_to = a_to and q.oper_type = a_oper_type and q.company_id = v_company
       and q.service_group_id is not distinct from k.service_group_id and q.wire_id is not distinct from k.wire_id
    on conflict do nothing;
    get diagnostics v_one = row_count;
    v_n := v_n + v_one;
  end loop;
  return v_n;
end
$$;
