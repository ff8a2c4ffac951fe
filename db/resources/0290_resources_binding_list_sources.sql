-- A client's contracts with the names of their state, manager and economist.
create or replace view client_contract_info as
select cc.contract_id, cc.client_id, cc.ident as name, cc.begin_dt, cc.end_dt, cc.done_dt,
       cc.contract_state_id as state_id, st.name as state_name,
       cc.manager_id, m.last_name || coalesce(' ' || m.first_name, '') || coalesce(' ' || m.sec_name, '') as manager_name,
       cc.economist_id,
       e.last_name || coalesce(' ' || e.first_name, '') || coalesce(' ' || e.sec_name, '') as economist_name,
       cc.remark
  from client_contracts cc
  left join contract_state_types st on st.contract_state_id = cc.contract_state_id
  left join personal m on m.personal_id = cc.manager_id
  left join personal e on e.personal_id = cc.economist_id;

-- The service groups of the contracts, with the group's parameters and the path of its parent.
create or replace view cci_service_groups as
select sg.service_group_id, sg.contract_id, cc.client_id, sg.par_service_group_id, sg.inner_par_service_group_id,
       sg.name, sg.service_class, sc.name as service_class_name,
       bvx_client_fmt.srv_gr_params(sg.service_group_id) as srv_gr_params,
       bvx_client_fmt.c_cc_sg_name(sg.par_service_group_id) as par_sg_path
  from client_contracts cc
  join service_groups sg on sg.contract_id = cc.contract_id
  left join service_classes sc on sc.service_class = sg.service_class;

-- The resources of the contracts' groups with their parent resource.
create or replace view cci_client_wires as
select cw.wire_id, cw.service_group_id, sg.contract_id, cc.client_id, cw.source_id, src.name as source_name,
       cw.wire_type, wt.name as wire_type_name, cw.name, cw.begin_dt, cw.end_dt, cw.wire_qty, cw.state_id,
       wts.name as state_name, wts.is_enable, cw.remark, cwp.name as wire_parent_name
  from client_contracts cc
  join service_groups sg on sg.contract_id = cc.contract_id
  join client_wires cw on cw.service_group_id = sg.service_group_id
  left join sources src on src.source_id = cw.source_id
  left join wire_types wt on wt.wire_type = cw.wire_type
  left join wire_type_states wts on wts.state_id = cw.state_id
  left join client_wires_deps cwd on cwd.wire_id = cw.wire_id
  left join client_wires cwp on cwp.wire_id = cwd.par_wire_id;

-- The debt notices of each contract: its number, period and the five debt parameters as text.
create or replace view cc_debts_info as
select cc.contract_id, cc.client_id, cc.ident,
       coalesce(to_char(cc.begin_dt, 'DD.MM.YYYY'), '') || '-' || coalesce(to_char(cc.end_dt, 'DD.MM.YYYY'), '') as period,
       bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_sent_dt') as cc_debt_sent_dt,
       bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_received_dt') as cc_debt_received_dt,
       bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_pay_dt') as cc_debt_pay_dt,
       bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_status') as cc_debt_status,
       bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_remark') as cc_debt_remark
  from client_contracts cc;

-- The chain of a client's predecessors and successors: from the first client of the chain (no
-- predecessor) every client reachable through prev_client_id. A chain that loops has no first
-- client and gives the client alone.
create or replace function bvx_linked_clients(a_client_id bigint)
returns table (client_id bigint, name varchar, prev_client_id bigint, begin_dt timestamp, end_dt timestamp)
language sql stable
as $$
  with recursive up as (
    select c.client_id, c.prev_client_id from clients c where c.client_id = a_client_id
    union
    select p.client_id, p.prev_client_id from clients p join up on p.client_id = up.prev_client_id
  ), head as (
    select coalesce((select up.client_id from up where up.prev_client_id is null limit 1), a_client_id) as client_id
  ), down as (
    select h.client_id from head h
    union
    select c.client_id from clients c join down on c.prev_client_id = down.client_id
  )
  select c.client_id, c.name, c.prev_client_id, c.begin_dt, c.end_dt
    from clients c
   where c.client_id in (select down.client_id from down)
   order by c.begin_dt, c.client_id
$$;

-- The one parameters row of the accounts comparison: the period of the system's accounts and
-- whether free or rejected ones are left out.
insert into bvx_temp_table_defs (table_name, columns, on_commit)
select 'zntrs_cmpr_params_tmp', 'begin_dt timestamp(0), end_dt timestamp(0), skip_free smallint, skip_rejected smallint',
       'preserve rows'
 where not exists (select 1 from bvx_temp_table_defs d where d.table_name = 'zntrs_cmpr_params_tmp');

-- The session's parameters row; open bounds and nothing left out when it has none.
create or replace function zntrs_cmpr_params()
returns table (begin_dt timestamp, end_dt timestamp, skip_free bigint, skip_rejected bigint)
language plpgsql stable
as $$
begin
  if to_regclass('pg_temp.zntrs_cmpr_params_tmp') is not null then
    return query execute 'select p.begin_dt::timestamp, p.end_dt::timestamp, p.skip_free::bigint, p.skip_rejected::bigint
                            from pg_temp.zntrs_cmpr_params_tmp p limit 1';
    if found then
      return;
    end if;
  end if;
  return query select null::timestamp, null::timestamp, 0::bigint, 0::bigint;
end
$$;
