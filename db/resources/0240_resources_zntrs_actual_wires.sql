create unique index if not exists wire_subtypes_code_uk on wire_subtypes (code) where code is not null;

create table if not exists zntrs_wires_to_disable (
  wire_id bigint primary key references client_wires on delete cascade,
  mark_dt timestamp(0) not null default localtimestamp(0)
);

create or replace view zntrs_actual_wires_view as
select cc.client_id, c.name as client_name, cc.contract_id, cc.ident as contract_name, cw.service_group_id,
       sg.name as service_group_name, cw.wire_id, cw.name as wire_name, cw.wire_type, wt.name as wire_type_name,
       cw.wire_subtype_id, ws.code as wire_subtype_code, ws.name as wire_subtype_name, st.name as status_name,
       cw.begin_dt, cw.end_dt, cw.account_id, a.balance as account_balance, a.currency,
       case when cw.service_group_id is not null and (cw.end_dt is null or cw.end_dt > localtimestamp(0))
                 and ws.code in ('CITYPHONE', 'FREEPHONE') then 1 else 0 end::smallint as can_disable,
       case when exists (select 1 from zntrs_wires_to_disable d where d.wire_id = cw.wire_id) then 1 else 0 end::smallint
         as to_disable,
       case when cw.service_group_id is null and cw.hidden_until > localtimestamp(0) then 1 else 0 end::smallint
         as in_quarantine,
       case when cw.service_group_id is null and coalesce(cw.hidden_until, '-infinity') <= localtimestamp(0)
                 and (cw.end_dt is null or cw.end_dt > localtimestamp(0)) then 1 else 0 end::smallint as is_available,
       lk.locked_from_dt,
       (localtimestamp(0)::date - lk.locked_from_dt::date)::integer as locked_days
  from client_wires cw
  -- Since when the resource is locked: the earliest of its locks in force now.
  left join lateral (select min(l.begin_dt) as locked_from_dt from locked_client_wires l
                      where l.wire_id = cw.wire_id and l.begin_dt <= localtimestamp(0)
                        and (l.end_dt is null or l.end_dt > localtimestamp(0))) lk on true
  join wire_types wt on wt.wire_type = cw.wire_type
  left join wire_subtypes ws on ws.wire_subtype_id = cw.wire_subtype_id
  left join wire_type_states st on st.state_id = cw.state_id
  left join service_groups sg on sg.service_group_id = cw.service_group_id
  left join client_contracts cc on cc.contract_id = sg.contract_id
  left join clients c on c.client_id = cc.client_id
  left join accounts a on a.account_id = cw.account_id
 where cw.wire_type <> 'T';

-- The service client's numbers, and the confirmation account wherever it belongs.
create or replace view zntrs_service_wires as
select c.client_id, c.name as c_name, cc.contract_id, cc.ident as cc_name, sg.service_group_id, sg.name as sg_name,
       cw.wire_id, cw.name, cw.wire_type, wt.name as wt_name, ws.name as ws_name,
       case when cw.name = get_global_param('49.SIP_FOR_ANI') then 1 else 0 end::smallint as is_def_ani,
       cw.begin_dt, cw.end_dt
  from client_wires cw
  join service_groups sg on sg.service_group_id = cw.service_group_id
  join client_contracts cc on cc.contract_id = sg.contract_id
  join clients c on c.client_id = cc.client_id
  join wire_types wt on wt.wire_type = cw.wire_type
  left join wire_subtypes ws on ws.wire_subtype_id = cw.wire_subtype_id
 where c.client_id = nullif(get_global_param('49.SERVICE_CLIENT_ID'), '')::bigint
    or cw.name = get_global_param('49.SIP_FOR_ANI');

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Актуальные ресурсы оператора', 'zntrs_actual_wires', 'ED', 'Ресурсы'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'zntrs_actual_wires');

-- Ends a city or 8800 number in use now and drops its mark.
create or replace procedure zntrs_disable_client_wire(a_wire_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_actual_wires', 'E');
  if not exists (select 1 from zntrs_actual_wires_view v where v.wire_id = a_wire_id and v.can_disable = 1) then
    perform raise_application_error(-20990, 'Ресурс отключить нельзя');
  end if;
  update client_wires set end_dt = greatest(begin_dt, localtimestamp(0)), changed = localtimestamp(0)
   where wire_id = a_wire_id;
  delete from zntrs_wires_to_disable where wire_id = a_wire_id;
end
$$;
