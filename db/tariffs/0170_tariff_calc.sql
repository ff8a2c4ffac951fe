-- The tariff calculator: one usage record typed by hand, rated on the server the way billing
-- rates it (source, line, service, plan, then the plan's rows), with the result and the trace of
-- each step written to session tables only. It writes no billing data; the programs run it in a
-- savepoint that they roll back, so a test call leaves nothing behind, not even its trace.

create schema if not exists bvx_trf_calc authorization brovix_owner;
grant usage on schema bvx_trf_calc to brovix_staff;

create table if not exists tariff_calc_sections (
  section   char(1) primary key,
  name      varchar(256) not null,
  captcolor integer not null default 12632256,
  cellcolor integer not null default 15790320
);
insert into tariff_calc_sections (section, name, captcolor, cellcolor) values
  ('A', 'Исходные данные', 13158600, 15790320),
  ('B', 'Линия и услуга', 11119017, 15263976),
  ('C', 'Результат тарификации', 10079487, 15658734)
on conflict do nothing;

create table if not exists tariff_calc_params (
  param_code varchar(64) primary key,
  name       varchar(256) not null,
  seq        integer not null default 0
);
insert into tariff_calc_params (param_code, name, seq) values
  ('call_dt', 'Время звонка', 10), ('source', 'Источник', 20), ('phone', 'Номер', 30), ('value', 'Значение', 40),
  ('direction', 'Направление', 50), ('agent_mode', 'Агентский режим', 60),
  ('wire', 'Линия', 110), ('service', 'Услуга', 120), ('plan_group', 'Группа тарифных планов', 130),
  ('plan', 'Тарифный план', 140),
  ('zone', 'Зона', 210), ('phone_code', 'Код направления', 220), ('tariff_table', 'Строка тарифа', 230),
  ('rated_value', 'Округлённое значение', 240), ('cost', 'Стоимость', 250), ('unknown', 'Причина неучёта', 260)
on conflict do nothing;

-- The result and the trace of a calculation, per session.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('tariff_calc_temp', 'param_code varchar(64), section char(1), value varchar(4000)', 'preserve rows'),
  ('tcb_find_wires', 'wire_id bigint, name varchar(256), source_id bigint, wire_type varchar(8), begin_dt timestamp(0), '
                     'end_dt timestamp(0), chosen smallint', 'preserve rows'),
  ('tcb_events', 'seq integer, msg varchar(4000)', 'preserve rows'),
  ('tcb_phone_codes', 'phone_code_id bigint, full_phone_code varchar(64), zone_id bigint, zone_name varchar(256)', 'preserve rows'),
  ('tcb_wire_services_tpg', 'service_id bigint, service_type_id bigint, tariff_plan_group_id bigint, tariff_plan_id bigint', 'preserve rows'),
  ('tcb_wst_zones', 'tariff_plan_id bigint, zone_id bigint', 'preserve rows'),
  ('tcb_wstz_tt', 'tariff_plan_id bigint, tariff_table_id bigint, qty_units numeric', 'preserve rows'),
  ('tcb_calc_params', 'param_code varchar(64), value varchar(4000)', 'preserve rows'),
  ('tcb_stats', 'stat_value numeric', 'preserve rows'),
  ('tcb_results', 'tariff_plan_id bigint, tariff_table_id bigint, zone_id bigint, phone_code_id bigint, '
                  'rated_value numeric, cost numeric', 'preserve rows'),
  ('tcb_unknowns', 'reason varchar(4000)', 'preserve rows')
on conflict (table_name) do nothing;

create or replace procedure bvx_trf_calc.cleanup()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  delete from tariff_calc_temp;
  delete from tcb_find_wires;
  delete from tcb_events;
  delete from tcb_phone_codes;
  delete from tcb_wire_services_tpg;
  delete from tcb_wst_zones;
  delete from tcb_wstz_tt;
  delete from tcb_calc_params;
  delete from tcb_stats;
  delete from tcb_results;
  delete from tcb_unknowns;
end
$$;

-- Whether the rating runs for agent fees: a setting local to the caller's transaction.
create or replace function bvx_trf_calc.is_agent_mode()
returns boolean
language sql stable
as $$ select coalesce(nullif(current_setting('bvx_tariff.agent_mode', true), ''), 'off') = 'on' $$;

create or replace function bvx_trf_calc.note(a_section char, a_code varchar, a_value text)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  insert into tariff_calc_temp (param_code, section, value) values (a_code, a_section, left(a_value, 4000));
  -- The protocol of the calculation, for a caller that collects the server output.
  perform dbms_output.put_line(format('%s %s: %s', a_section, a_code, coalesce(a_value, '')));
end
$$;
revoke execute on function bvx_trf_calc.note(char, varchar, text) from public, brovix_staff;

-- Rates one record. The line is the outgoing call's incoming line (the incoming call's outgoing
-- one) of the source, in force at the call; its service of a tariff-plan accounting type in
-- force names the plan group and, when given, the plan; else the group's plan in force at the
-- call whose statistics range holds the statistics value. The plan's rows price the record.
create or replace function bvx_trf_calc.calc_call(
  a_call_dt timestamp, a_protocol varchar, a_source varchar, a_direction varchar, a_call_type varchar,
  a_wire_in varchar, a_wire_out varchar, a_phone varchar, a_value numeric, a_hwa varchar, a_flags varchar,
  a_rc_code varchar, a_stat_value varchar, a_agent_mode boolean default false)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_source bigint;
  v_wire client_wires%rowtype;
  v_wire_name varchar := case when a_direction = 'I' then coalesce(nullif(a_wire_out, ''), a_wire_in)
                              else coalesce(nullif(a_wire_in, ''), a_wire_out) end;
  v_service services%rowtype;
  v_plan bigint;
  v_stat numeric := coalesce(nullif(btrim(a_stat_value), '')::numeric, 0);
  r bvx_tariff.rate_result;
  v_n integer := 0;
begin
  perform bvx_rights.check('tariff_tables', 'B');
  if coalesce(a_agent_mode, false) then
    perform set_config('bvx_tariff.agent_mode', 'on', true);
  end if;
  call bvx_trf_calc.cleanup();
  perform bvx_trf_calc.note('A', 'call_dt', to_char(a_call_dt, 'DD.MM.YYYY HH24:MI:SS'));
  perform bvx_trf_calc.note('A', 'source', a_source);
  perform bvx_trf_calc.note('A', 'phone', a_phone);
  perform bvx_trf_calc.note('A', 'value', a_value::text);
  perform bvx_trf_calc.note('A', 'direction', coalesce(a_direction, '( вычисляется )'));
  perform bvx_trf_calc.note('A', 'agent_mode', case when bvx_trf_calc.is_agent_mode() then 'Да' else 'Нет' end);
  insert into tcb_calc_params (param_code, value) values
    ('protocol', a_protocol), ('call_type', a_call_type), ('wire_in', a_wire_in), ('wire_out', a_wire_out),
    ('hwa', a_hwa), ('flags', a_flags), ('rc_code', a_rc_code), ('stat_value', a_stat_value);
  insert into tcb_stats (stat_value) values (v_stat);

  select s.source_id into v_source from sources s where s.source = a_source order by s.source_id limit 1;
  insert into tcb_events (seq, msg) values (1, format('Источник %s: %s', a_source, coalesce(v_source::text, 'не найден')));

  insert into tcb_find_wires (wire_id, name, source_id, wire_type, begin_dt, end_dt, chosen)
  select w.wire_id, w.name, w.source_id, w.wire_type, w.begin_dt, w.end_dt, 0
    from client_wires w
   where w.name = v_wire_name and (v_source is null or w.source_id = v_source);
  select w.* into v_wire
    from client_wires w
   where w.name = v_wire_name and (v_source is null or w.source_id = v_source)
     and (w.begin_dt is null or w.begin_dt <= a_call_dt) and (w.end_dt is null or w.end_dt > a_call_dt)
   order by w.begin_dt desc nulls last, w.wire_id desc
   limit 1;
  update tcb_find_wires set chosen = 1 where wire_id = v_wire.wire_id;
  perform bvx_trf_calc.note('B', 'wire', coalesce(v_wire.name || ' #' || v_wire.wire_id, 'не найдена'));

  if v_wire.wire_id is not null then
    select s.* into v_service
      from services s
      join service_types st on st.service_type_id = s.service_type_id
      join accounting_types a on a.accounting_type = st.accounting_type and a.table_name = 'TARIFF_PLANS'
     where s.service_id in (select x.service_id from service_client_wires x
                             where x.wire_id = v_wire.wire_id
                               and (x.begin_dt is null or x.begin_dt <= a_call_dt) and (x.end_dt is null or x.end_dt > a_call_dt)
                            union
                            select x.service_id from service_wires x where x.wire_id = v_wire.wire_id)
       and coalesce(s.is_active, 1) = 1
       and (s.begin_dt is null or s.begin_dt <= a_call_dt) and (s.end_dt is null or s.end_dt > a_call_dt)
     order by s.begin_dt desc nulls last, s.service_id
     limit 1;
  end if;
  perform bvx_trf_calc.note('B', 'service', coalesce(v_service.service_id::text, 'не найдена'));
  if v_service.service_id is not null then
    v_plan := nullif(v_service.subtable_id, 0);
    if v_plan is null then
      select g.tariff_plan_id into v_plan
        from tariff_groups g
       where g.tariff_plan_group_id = v_service.table_id
         and g.begin_dt <= a_call_dt and (g.end_dt is null or g.end_dt > a_call_dt)
         and (g.value_from is null or g.value_from <= v_stat) and (g.value_to is null or g.value_to < 0 or v_stat < g.value_to)
       order by g.begin_dt desc, g.tariff_plan_id
       limit 1;
    end if;
    insert into tcb_wire_services_tpg (service_id, service_type_id, tariff_plan_group_id, tariff_plan_id)
    values (v_service.service_id, v_service.service_type_id, v_service.table_id, v_plan);
    perform bvx_trf_calc.note('B', 'plan_group',
      coalesce((select g.name from tariff_plan_groups g where g.tariff_plan_group_id = v_service.table_id), '-'));
  end if;
  perform bvx_trf_calc.note('B', 'plan',
    coalesce((select p.name || ' #' || p.tariff_plan_id from tariff_plans p where p.tariff_plan_id = v_plan), 'не найден'));

  if v_plan is null then
    insert into tcb_unknowns (reason) values ('Не найден тарифный план линии');
    perform bvx_trf_calc.note('C', 'unknown', 'Не найден тарифный план линии');
    return 0;
  end if;

  r := bvx_tariff.rate_one(v_plan, a_phone, a_call_dt, a_value, v_stat, v_wire.service_group_id);
  insert into tcb_phone_codes (phone_code_id, full_phone_code, zone_id, zone_name)
  select r.phone_code_id, pc.full_phone_code, r.zone_id, z.zone_name
    from (select 1) one
    left join phone_codes pc on pc.phone_code_id = r.phone_code_id
    left join zones z on z.zone_id = r.zone_id
   where r.zone_id is not null;
  insert into tcb_wst_zones (tariff_plan_id, zone_id) select v_plan, r.zone_id where r.zone_id is not null;
  insert into tcb_wstz_tt (tariff_plan_id, tariff_table_id, qty_units)
  select t.tariff_plan_id, t.tariff_table_id, t.qty_units from tariff_tables t where t.tariff_table_id = r.tariff_table_id;
  perform bvx_trf_calc.note('C', 'zone', coalesce((select z.zone_name from zones z where z.zone_id = r.zone_id), '-'));
  perform bvx_trf_calc.note('C', 'phone_code',
    coalesce((select pc.full_phone_code || coalesce(' ' || pc.phone_code_name, '') from phone_codes pc
               where pc.phone_code_id = r.phone_code_id), '-'));
  perform bvx_trf_calc.note('C', 'tariff_table', coalesce(r.tariff_table_id::text, '-'));
  perform bvx_trf_calc.note('C', 'rated_value', coalesce(r.rated_value::text, '-'));
  if r.unknown_reason is null then
    insert into tcb_results (tariff_plan_id, tariff_table_id, zone_id, phone_code_id, rated_value, cost)
    values (r.tariff_plan_id, r.tariff_table_id, r.zone_id, r.phone_code_id, r.rated_value, r.cost);
    perform bvx_trf_calc.note('C', 'cost', r.cost::text || coalesce(' ' || (select p.currency from tariff_plans p
                                                                            where p.tariff_plan_id = v_plan), ''));
    v_n := 1;
  else
    insert into tcb_unknowns (reason) values (r.unknown_reason);
    perform bvx_trf_calc.note('C', 'unknown', r.unknown_reason);
  end if;
  return v_n;
end
$$;

-- The result as the calculator shows it: by section and parameter order.
create or replace function bvx_trf_calc.result_rows()
returns table (section char, section_name varchar, captcolor integer, cellcolor integer, param_code varchar,
               name varchar, value varchar)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
#variable_conflict use_column
begin
  return query
  select t.section, s.name::varchar, s.captcolor, s.cellcolor, t.param_code::varchar, p.name::varchar, t.value::varchar
    from tariff_calc_temp t
    left join tariff_calc_params p on p.param_code = t.param_code
    left join tariff_calc_sections s on s.section = t.section
   order by t.section, p.seq nulls last, t.param_code;
end
$$;
