-- The services of the contracts' groups. The plan is the service's tariff plan, else its plan
-- group; the tariff plan group is the service's own, else the one its type and group resolve to.
create or replace view cci_services as
select s.service_id, s.service_group_id, sg.contract_id, cc.client_id,
       coalesce(tp.name, tpg.name) as plan_name,
       coalesce(s.table_id, (select t.table_id from get_table_id(st.accounting_type, st.service_type_id,
                                                                 s.service_group_id) t limit 1)) as table_id,
       s.service_type_id, st.name as service_type_name, st.service_class, sc.name as service_class_name,
       st.accounting_type, s.is_active, s.begin_dt, s.end_dt, coalesce(s.qty, 1) as s_qty, s.currency, s.remark
  from client_contracts cc
  join service_groups sg on sg.contract_id = cc.contract_id
  join services s on s.service_group_id = sg.service_group_id
  left join service_types st on st.service_type_id = s.service_type_id
  left join service_classes sc on sc.service_class = st.service_class
  left join tariff_plan_groups tpg on tpg.tariff_plan_group_id = s.table_id
  left join tariff_plans tp on tp.tariff_plan_id = s.subtable_id;

-- The subscribers' service groups of the VoIP screens; deleted clients when the session shows them.
create or replace view zntrs_clients_view as
select r.* from zntrs_clients_rows(bvx_session.show_deleted()) r;

create or replace view zntrs_cmpr_trunks as
select r.* from zntrs_cmpr_trunks_rows() r;
