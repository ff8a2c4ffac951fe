-- The objects the selection tree of the client hierarchy lists: build_cs_list_2 fills the
-- session's cs_list_temp with the objects of one kind and their parents up to the clients;
-- the tree then reads that table joined with the entity tables.

-- The login's table check uses id, name and parent_id; the tree adds the row kind.
update bvx_temp_table_defs
   set columns = 'id bigint, name varchar(256), parent_id bigint, tp char(1)'
 where table_name = 'cs_list_temp';
drop table if exists pg_temp.cs_list_temp;
call bvx_create_temp_tables();

create or replace function get_client_by_contract(a_contract_id bigint)
returns bigint
language sql stable
as $$
  select client_id from client_contracts where contract_id = a_contract_id
$$;

-- One day: the work-date rules of the two-argument form, for that day.
create or replace function bvx_get.obj_is_active_at(a_kind varchar, a_id bigint, a_day timestamp)
returns smallint
language plpgsql stable
as $$
declare
  r boolean;
begin
  case lower(a_kind)
    when 'l' then
      select bvx_period_holds(c.begin_dt, c.end_dt, a_day) into r from clients c where c.client_id = a_id;
    when 'c' then
      select bvx_period_holds(cc.begin_dt, cc.end_dt, a_day)
             and (cc.done_dt is null or cc.done_dt::date > a_day::date)
        into r from client_contracts cc where cc.contract_id = a_id;
    when 'g' then
      select bvx_period_holds(sg.begin_dt, sg.end_dt, a_day) into r from service_groups sg where sg.service_group_id = a_id;
    when 's' then
      select s.is_active = 1 and bvx_period_holds(s.begin_dt, s.end_dt, a_day)
        into r from services s where s.service_id = a_id;
    else
      perform raise_application_error(-20101, 'Неизвестный вид объекта: ' || coalesce(a_kind, 'null'));
  end case;
  return case when r then 1 else 0 end;
end
$$;

-- a_kind: 1 clients, 2 contracts, 3 service groups, 4 services, 5 all accounts, 6 service
-- accounts, 7 resource (wallet) accounts. a_service_classes and a_accounting_types: the
-- letters of the classes and accounting types offered (empty: any). a_sg_param: a service-group
-- parameter the groups must have (a_sg_param_not 1: must not have). a_empty_*: keep parents
-- without children. a_type: the contract type id or the account type code; a_state: the
-- contract state id.
create or replace procedure build_cs_list_2(
  a_kind bigint, a_service_classes varchar, a_accounting_types varchar, a_sg_param varchar,
  a_sg_param_not bigint, a_sg_type bigint, a_empty_service_groups bigint, a_empty_contracts bigint,
  a_empty_clients bigint, a_reserved varchar, a_type varchar, a_state bigint)
language plpgsql
as $$
declare
  v_classes varchar := nullif(a_service_classes, '');
  v_acc_types varchar := nullif(a_accounting_types, '');
  v_param varchar := nullif(a_sg_param, '');
  v_type varchar := nullif(a_type, '');
begin
  if a_kind is null or a_kind not between 1 and 7 then
    perform raise_application_error(-20101, 'Неизвестный вид объектов выбора: ' || coalesce(a_kind::text, 'null'));
  end if;
  delete from cs_list_temp;

  if a_kind = 4 then
    insert into cs_list_temp (tp, id, parent_id, name)
    select 'S', s.service_id, s.service_group_id, st.name
      from services s
      join service_types st on st.service_type_id = s.service_type_id
      join service_groups sg on sg.service_group_id = s.service_group_id
     where (v_classes is null or strpos(v_classes, coalesce(st.service_class, sg.service_class)) > 0)
       and (v_acc_types is null or strpos(v_acc_types, st.accounting_type) > 0);
  end if;

  if a_kind between 3 and 4 then
    insert into cs_list_temp (tp, id, parent_id, name)
    select 'G', sg.service_group_id, sg.contract_id, sg.name
      from service_groups sg
     where (v_classes is null or strpos(v_classes, sg.service_class) > 0)
       and (a_sg_type is null or sg.service_group_type_id = a_sg_type)
       and (v_param is null
            or (exists (select 1 from service_group_params p
                         where p.service_group_id = sg.service_group_id and p.param_code = v_param))
               <> (coalesce(a_sg_param_not, 0) = 1))
       and (a_kind = 3 or coalesce(a_empty_service_groups, 0) = 1
            or exists (select 1 from cs_list_temp t where t.tp = 'S' and t.parent_id = sg.service_group_id));
  end if;

  if a_kind between 2 and 4 then
    insert into cs_list_temp (tp, id, parent_id, name)
    select 'D', cc.contract_id, cc.client_id, cc.ident
      from client_contracts cc
     where (a_kind <> 2 or v_type is null or cc.contract_type_id::text = v_type)
       and (a_kind <> 2 or a_state is null or cc.contract_state_id = a_state)
       and (a_kind = 2 or coalesce(a_empty_contracts, 0) = 1
            or exists (select 1 from cs_list_temp t where t.tp = 'G' and t.parent_id = cc.contract_id));
  end if;

  if a_kind >= 5 then
    insert into cs_list_temp (tp, id, parent_id, name)
    select 'A', a.account_id, a.client_id, coalesce(a.name, a.account_id::text)
      from accounts a
     where (a_kind = 5 or (a_kind = 6 and a.account_cat = 'S') or (a_kind = 7 and a.account_cat = 'W'))
       and (v_type is null or a.account_type = v_type);
  end if;

  insert into cs_list_temp (tp, id, parent_id, name)
  select 'C', c.client_id, c.client_group_id, c.code
    from clients c
   where a_kind = 1 or coalesce(a_empty_clients, 0) = 1
      or exists (select 1 from cs_list_temp t where t.tp in ('D', 'A') and t.parent_id = c.client_id);
end
$$;
