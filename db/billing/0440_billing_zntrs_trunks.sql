insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Транки операторов', 'zntrs_trunks', 'CED', 'Ресурсы'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'zntrs_trunks');

-- A trunk that never carried a call may go; one with traffic is only closed.
create or replace function zntrs_clnt_wzrd.can_delete_oper_trunk(a_wire_id bigint)
returns smallint
language sql stable
as $$
  select case when a_wire_id is null then 0
              when exists (select 1 from brovix.billing_stat s where s.wire_id = a_wire_id) then 0
              else 1 end::smallint
$$;

-- Every operator at least once, with empty trunk columns when it has none. "Active" is the
-- half-open period [begin_dt, end_dt) around now; an operator without a trunk counts as active.
create or replace view zntrs_trunks as
select o.client_id, c.code as client_code, c.name as client_name, o.service_group_id, sg.name as service_group_name,
       o.oper_code, o.name as oper_name, cw.wire_id, cw.name as wire_name, cw.begin_dt, cw.end_dt,
       zntrs_clnt_wzrd.can_delete_oper_trunk(cw.wire_id) as can_delete,
       case when cw.wire_id is null then 1
            when cw.begin_dt <= localtimestamp(0) and (cw.end_dt is null or cw.end_dt > localtimestamp(0)) then 1
            else 0 end::smallint as is_active
  from operators o
  left join clients c on c.client_id = o.client_id
  left join service_groups sg on sg.service_group_id = o.service_group_id
  left join client_wires cw on cw.service_group_id = o.service_group_id and cw.wire_type = 'T';

-- A new partner operator (its client id returned): its client in the operators' group, a contract, a service group and
-- the operators row. The code may be empty: the operator's code is then made from the client id.
create or replace function zntrs_clnt_wzrd.create_oper_client(a_code varchar, a_name varchar, a_beg_dt timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  a_client_id bigint;
  v_contract bigint;
  v_sg bigint;
  v_code varchar := nullif(btrim(a_code), '');
  v_dt timestamp(0) := coalesce(a_beg_dt, localtimestamp(0)::date);
begin
  perform bvx_rights.check('zntrs_trunks', 'C');
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20972, 'Укажите наименование оператора');
  end if;
  if v_code is not null and exists (select 1 from operators where oper_code = v_code) then
    perform raise_application_error(-20973, 'Оператор с кодом ' || v_code || ' уже есть');
  end if;
  insert into clients (code, name, begin_dt, client_group_id)
  values (v_code, btrim(a_name), v_dt, zntrs_clnt_wzrd.get_oper_client_group())
  returning client_id into a_client_id;
  insert into client_contracts (client_id, ident, begin_dt)
  values (a_client_id, coalesce(v_code, a_client_id::text), v_dt)
  returning contract_id into v_contract;
  -- The trunks' group is of the class of the trunks' source (telephony when none is set).
  insert into service_groups (contract_id, name, begin_dt, service_class)
  values (v_contract, btrim(a_name), v_dt,
          coalesce((select s.service_class from sources s
                     where s.source_id = nullif(bvx_wire_global_param('49.BVX_TR_SOURCE'), '')::bigint),
                   (select c.service_class from service_classes c where c.service_class = 'T')))
  returning service_group_id into v_sg;
  insert into operators (oper_code, name, client_id, service_group_id)
  values (coalesce(v_code, 'OP' || a_client_id), btrim(a_name), a_client_id, v_sg);
  return a_client_id;
end
$$;

-- A new trunk (type 'T') in the operator's service group of the client.
create or replace function zntrs_clnt_wzrd.create_oper_trunk(a_client_id bigint, a_name varchar, a_beg_dt timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  a_wire_id bigint;
  v_sg bigint;
  v_source bigint := nullif(bvx_wire_global_param('49.BVX_TR_SOURCE'), '')::bigint;
  v_state char(1);
begin
  perform bvx_rights.check('zntrs_trunks', 'C');
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20974, 'Укажите имя транка');
  end if;
  select o.service_group_id into v_sg from operators o where o.client_id = a_client_id and o.service_group_id is not null
   order by o.oper_code limit 1;
  if v_sg is null then
    perform raise_application_error(-20975, 'Клиент не является оператором с группой услуг');
  end if;
  if v_source is null then
    select s.source_id into v_source from sources s where s.service_class = 'T' order by s.source_id limit 1;
  end if;
  if v_source is null then
    perform raise_application_error(-20976, 'Нет источника для транков (параметр 49.BVX_TR_SOURCE)');
  end if;
  select state_id into v_state from wire_type_states where code = 'ACTIVE' order by state_id limit 1;
  insert into client_wires (service_group_id, name, source_id, wire_type, state_id, begin_dt)
  values (v_sg, btrim(a_name), v_source, 'T', v_state, coalesce(a_beg_dt, localtimestamp(0)::date))
  returning wire_id into a_wire_id;
  return a_wire_id;
end
$$;

-- The trunk's settings: each code given gets the value given, dated from the trunk's start; an
-- empty value removes it. Codes not given stay as they are (a password left untouched).
create or replace procedure zntrs_clnt_wzrd.save_trunk_params(a_wire_id bigint, a_codes varchar[], a_values varchar[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  i integer;
  v_begin timestamp(0);
begin
  perform bvx_rights.check('zntrs_trunks', 'E');
  select begin_dt into v_begin from client_wires where wire_id = a_wire_id and wire_type = 'T';
  if not found then
    perform raise_application_error(-20977, 'Транк ' || a_wire_id || ' не найден');
  end if;
  for i in 1 .. coalesce(array_length(a_codes, 1), 0) loop
    if not exists (select 1 from parameter_types t join parameter_categories c on c.param_category_id = t.param_category_id
                    where t.param_code = a_codes[i] and c.code = 'ZNTRS_TR') then
      perform raise_application_error(-20978, 'Параметр ' || a_codes[i] || ' не относится к транкам');
    end if;
    delete from client_wire_params where wire_id = a_wire_id and param_code = a_codes[i];
    if nullif(a_values[i], '') is not null then
      insert into client_wire_params (wire_id, param_code, begin_date, value)
      values (a_wire_id, a_codes[i], v_begin, a_values[i]);
    end if;
  end loop;
end
$$;

-- The codec list of a resource, most preferred first: the position in the array is the priority.
create or replace procedure zntrs_clnt_wzrd.save_wire_codecs(a_wire_id bigint, a_codec_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_trunks', 'E');
  if (select count(distinct c) from unnest(a_codec_ids) c) <> coalesce(array_length(a_codec_ids, 1), 0) then
    perform raise_application_error(-20979, 'Кодек указан в списке дважды');
  end if;
  delete from wire_codecs where wire_id = a_wire_id;
  insert into wire_codecs (wire_id, codec_id, priority)
  select a_wire_id, c.id, c.n from unnest(a_codec_ids) with ordinality as c(id, n);
end
$$;

-- The operator's fields of the trunk card; a trunk is made when the operator has none yet and a
-- name is given. Returns the trunk's id (null when none).
create or replace function zntrs_clnt_wzrd.save_oper_trunk(a_oper_code_old varchar, a_oper_code varchar, a_oper_name varchar,
                                                           a_client_id bigint, a_service_group_id bigint, a_wire_id bigint,
                                                           a_wire_name varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_wire_id;
begin
  perform bvx_rights.check('zntrs_trunks', 'E');
  if nullif(btrim(a_oper_code), '') is null or nullif(btrim(a_oper_name), '') is null then
    perform raise_application_error(-20980, 'Укажите код и наименование оператора');
  end if;
  if a_service_group_id is not null and not exists (
       select 1 from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
        where sg.service_group_id = a_service_group_id and cc.client_id = a_client_id) then
    perform raise_application_error(-20981, 'Группа услуг не принадлежит клиенту оператора');
  end if;
  update operators
     set oper_code = btrim(a_oper_code), name = btrim(a_oper_name), client_id = a_client_id,
         service_group_id = a_service_group_id
   where oper_code = a_oper_code_old;
  if not found then
    perform raise_application_error(-20982, 'Оператор ' || a_oper_code_old || ' не найден');
  end if;
  if v_id is null and nullif(btrim(a_wire_name), '') is not null then
    if a_service_group_id is null then
      perform raise_application_error(-20983, 'Укажите группу услуг для транка');
    end if;
    v_id := zntrs_clnt_wzrd.create_oper_trunk(a_client_id, a_wire_name, localtimestamp(0)::date);
  end if;
  return v_id;
end
$$;

-- Refused with the reason when the trunk carried calls; the card then offers to close it.
create or replace procedure zntrs_clnt_wzrd.delete_oper_trunk(a_wire_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_trunks', 'D');
  if not exists (select 1 from client_wires where wire_id = a_wire_id and wire_type = 'T') then
    perform raise_application_error(-20977, 'Транк ' || a_wire_id || ' не найден');
  end if;
  if zntrs_clnt_wzrd.can_delete_oper_trunk(a_wire_id) = 0 then
    perform raise_application_error(-20984, 'По транку уже есть звонки');
  end if;
  delete from wire_codecs where wire_id = a_wire_id;
  delete from client_wire_params where wire_id = a_wire_id;
  delete from client_wires where wire_id = a_wire_id;
end
$$;

-- Ends the trunk now (never before its start).
create or replace procedure zntrs_clnt_wzrd.close_oper_trunk(a_wire_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_trunks', 'E');
  update client_wires set end_dt = greatest(begin_dt, localtimestamp(0)), changed = localtimestamp(0)
   where wire_id = a_wire_id and wire_type = 'T';
  if not found then
    perform raise_application_error(-20977, 'Транк ' || a_wire_id || ' не найден');
  end if;
end
$$;

-- Queues the active trunks for the adapter that writes them to the equipment.
create or replace procedure zntrs_trunks_update()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_trunks', 'E');
  insert into zntrs_trunks_outbox (wire_ids, personal_id)
  select coalesce(array_agg(t.wire_id order by t.wire_id), '{}'), get_personal_id()
    from zntrs_trunks t where t.wire_id is not null and t.is_active = 1;
end
$$;
