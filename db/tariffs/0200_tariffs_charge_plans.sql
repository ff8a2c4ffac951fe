create sequence if not exists charge_plan_groups_seq start 100001;
create sequence if not exists charge_plans_seq start 100001;
create sequence if not exists bw_tariff_table_id_seq;
create sequence if not exists prepaid_service_types_seq;

alter table charge_plans
  add column if not exists can_charge_partly      smallint not null default 1 check (can_charge_partly in (0, 1)),
  add column if not exists discount_method_id     bigint references discount_methods,
  add column if not exists discount_method_params varchar(4000),
  add column if not exists group_func             char(1) not null default 'S',
  add column if not exists prepaid_mode           char(1) check (prepaid_mode in ('E', 'X', 'x')),
  add column if not exists bw_base                numeric check (bw_base >= 0),
  add column if not exists bw_value_type          char(1) references value_types,
  add column if not exists bw_ignore_percent      numeric check (bw_ignore_percent between 0 and 50),
  add column if not exists wires_from             bigint check (wires_from between 0 and 9999),
  add column if not exists wires_till             bigint check (wires_till between 0 and 9999),
  add column if not exists create_dt              timestamp(0) default localtimestamp(0),
  add column if not exists owner                  bigint,
  add column if not exists changed                timestamp(0),
  add column if not exists changer                bigint;
create index if not exists charge_plans_group_ix on charge_plans (charge_plan_group_id, begin_dt);
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'charge_plans_wires_chk') then
    alter table charge_plans add constraint charge_plans_wires_chk
      check (wires_from is null or wires_till is null or wires_till >= wires_from);
  end if;
end $$;

-- The traffic a plan's sum includes, per service type: one volume per type.
create table if not exists prepaid_service_types (
  prepaid_service_type_id bigint primary key default nextval('prepaid_service_types_seq'),
  charge_plan_id          bigint not null references charge_plans on delete cascade,
  service_type_id         bigint not null references service_types,
  prepaid_value           numeric not null check (prepaid_value >= 0),
  value_type              char(1) references value_types,
  use_tvalue              smallint not null default 0 check (use_tvalue in (0, 1)),
  unique (charge_plan_id, service_type_id)
);

-- The bands of bandwidth above the base of a bandwidth plan: [value_from, value_to), -1 = no end.
create table if not exists bw_tariff_tables (
  bw_tariff_table_id bigint primary key default nextval('bw_tariff_table_id_seq'),
  charge_plan_id     bigint not null references charge_plans on delete cascade,
  value_from         numeric not null check (value_from >= 0),
  value_to           numeric not null check (value_to = -1 or value_to > value_from),
  tariff             numeric not null check (tariff >= 0),
  unique (charge_plan_id, value_from)
);

-- The service types a conditional plan's value is computed over.
create table if not exists charge_service_types (
  charge_plan_id  bigint not null references charge_plans on delete cascade,
  service_type_id bigint not null references service_types,
  primary key (charge_plan_id, service_type_id)
);

create table if not exists b_charge_types (
  b_charge_type bigint primary key,
  name          varchar(256) not null
);
insert into b_charge_types (b_charge_type, name) values
  (0, 'пропорционально'), (1, 'количество'), (2, 'целое количество 30-ти дней')
on conflict do nothing;

create schema if not exists bvx_charge authorization brovix_owner;
grant usage on schema bvx_charge to brovix_staff;

-- The settings a group of the accounting type must have, whoever writes it: bandwidth groups are
-- charged at billing on day 31 by month with statistics type 't'; 'o' and 'u' by job on the
-- resource creation day; 'p' by job on a given day or the resource creation day; resources are
-- counted only for 'O' and 'P'; a type without default period has groups without period.
create or replace function bvx_charge.group_rules(
  a_accounting_type char, inout period varchar, inout is_auto bigint, inout calc_day bigint,
  inout auto_date_calc_type bigint, inout stat_type char, inout use_wires bigint,
  inout wire_type_list varchar, inout wire_subtype_list varchar)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_def varchar;
begin
  select nullif(btrim(a.def_period), '') into v_def from accounting_types a where a.accounting_type = a_accounting_type;
  if v_def is null or v_def = 'ANY' then
    period := 'ANY';
  end if;
  is_auto := coalesce(is_auto, 0);
  calc_day := coalesce(calc_day, 1);
  if a_accounting_type = 'S' then
    period := 'MM';
    is_auto := 0;
    calc_day := 31;
    stat_type := coalesce(stat_type, 't');
  elsif a_accounting_type in ('o', 'u') then
    is_auto := 1;
    calc_day := -3;
  elsif a_accounting_type = 'p' then
    is_auto := 1;
    if calc_day not between 1 and 31 then
      calc_day := -3;
    end if;
  elsif calc_day < -2 or (is_auto = 0 and calc_day < 1) then
    calc_day := 1;
  end if;
  if a_accounting_type in ('o', 'p', 'u') then
    auto_date_calc_type := coalesce(auto_date_calc_type, 0);
  elsif is_auto = 0 and a_accounting_type not in ('O', 'P') then
    auto_date_calc_type := null;
  end if;
  if a_accounting_type is distinct from 'O' and a_accounting_type is distinct from 'P' then
    use_wires := 0;
  end if;
  use_wires := coalesce(use_wires, 0);
  if use_wires = 0 then
    wire_type_list := null;
    wire_subtype_list := null;
  end if;
end
$$;

-- Writes a plan group (a_id null: a new one) under the rules of its accounting type; returns its id.
create or replace function bvx_charge.save_group(
  a_id bigint, a_name varchar, a_currency varchar, a_accounting_type char, a_period varchar,
  a_is_subtable bigint, a_is_auto bigint, a_service_class char, a_calc_day bigint, a_auto_date_calc_type bigint,
  a_use_wires bigint, a_wire_type_list varchar, a_wire_subtype_list varchar, a_plan_category_id bigint,
  a_lock_srv_wire_for_prev bigint, a_is_obsolete bigint, a_stat_type char, a_private_sg_id bigint,
  a_company_id bigint, a_company_info_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
  r record;
  v_old_stat char;
begin
  perform bvx_rights.check('charge_plan_groups', case when a_id is null then 'C' else 'E' end);
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20670, 'Укажите "Название группы"');
  end if;
  if a_currency is null then
    perform raise_application_error(-20670, 'Укажите "Валюта"');
  end if;
  if a_accounting_type is null
     or not exists (select 1 from accounting_types a where a.accounting_type = a_accounting_type
                                                      and upper(a.table_name) = 'CHARGE_PLANS') then
    perform raise_application_error(-20671, 'Тип расчёта не рассчитывается по планам платежей');
  end if;
  select * into r
    from bvx_charge.group_rules(a_accounting_type, coalesce(a_period, 'MM'), a_is_auto, a_calc_day,
                                a_auto_date_calc_type, nullif(a_stat_type, ''), a_use_wires,
                                nullif(a_wire_type_list, ''), nullif(a_wire_subtype_list, ''));
  if r.use_wires = 1 and r.wire_type_list is null then
    perform raise_application_error(-20672, 'Не выбраны типы ресурсов для учета в оплате');
  end if;
  if v_id is null then
    v_id := nextval('charge_plan_groups_seq');
    insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, is_subtable,
                                    is_auto, service_class, calc_day, auto_date_calc_type, use_wires,
                                    wire_type_list, wire_subtype_list, plan_category_id, lock_srv_wire_for_prev,
                                    is_obsolete, stat_type, private_sg_id, company_id, company_info_id,
                                    create_dt, owner)
    values (v_id, btrim(a_name), a_currency, a_accounting_type, r.period, coalesce(a_is_subtable, 0), r.is_auto,
            a_service_class, r.calc_day, r.auto_date_calc_type, r.use_wires, r.wire_type_list, r.wire_subtype_list,
            a_plan_category_id, coalesce(a_lock_srv_wire_for_prev, 0), coalesce(a_is_obsolete, 0), r.stat_type,
            a_private_sg_id, a_company_id, a_company_info_id, localtimestamp(0), bvx_current_personal_id());
  else
    select g.stat_type into v_old_stat from charge_plan_groups g where g.charge_plan_group_id = v_id for update;
    if not found then
      perform raise_application_error(-20673, format('Группа планов платежей #%s не найдена', v_id));
    end if;
    -- Whether the plans are conditional decides how each was written: it stays while there are plans.
    if (v_old_stat is null) <> (r.stat_type is null)
       and exists (select 1 from charge_plans p where p.charge_plan_group_id = v_id) then
      perform raise_application_error(-20674, 'У группы есть планы: условную абонплату нельзя включить или выключить');
    end if;
    update charge_plan_groups
       set name = btrim(a_name), currency = a_currency, accounting_type = a_accounting_type, period = r.period,
           is_subtable = coalesce(a_is_subtable, 0), is_auto = r.is_auto, service_class = a_service_class,
           calc_day = r.calc_day, auto_date_calc_type = r.auto_date_calc_type, use_wires = r.use_wires,
           wire_type_list = r.wire_type_list, wire_subtype_list = r.wire_subtype_list,
           plan_category_id = a_plan_category_id, lock_srv_wire_for_prev = coalesce(a_lock_srv_wire_for_prev, 0),
           is_obsolete = coalesce(a_is_obsolete, 0), stat_type = r.stat_type, private_sg_id = a_private_sg_id,
           company_id = a_company_id, company_info_id = a_company_info_id,
           changed = localtimestamp(0), changer = bvx_current_personal_id()
     where charge_plan_group_id = v_id;
    update charge_plans set currency = a_currency where charge_plan_group_id = v_id;
  end if;
  return v_id;
end
$$;

-- Writes a plan with everything that hangs on it, replacing what it had: the prepaid traffic
-- (a_prepaid: [{"service_type_id", "prepaid_value", "value_type", "use_tvalue"}]), the bands
-- (a_bands: [{"value_from", "value_to", "tariff"}], -1 = no upper end) and the service types of a
-- conditional plan. A new plan may come with the id its card took from the sequence. Returns the id.
create or replace function bvx_charge.save_plan(
  a_id bigint, a_is_new boolean, a_group_id bigint, a_begin_dt timestamp, a_end_dt timestamp, a_qty_sum numeric,
  a_note varchar, a_can_charge_partly bigint, a_discount_method_id bigint, a_discount_method_params varchar,
  a_group_func char, a_prepaid_mode char, a_bw_base numeric, a_bw_value_type char, a_bw_ignore_percent numeric,
  a_wires_from bigint, a_wires_till bigint, a_prepaid jsonb, a_bands jsonb, a_service_types bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
  g record;
  b record;
  v_expect numeric;
  v_last numeric;
  v_n bigint := 0;
begin
  perform bvx_rights.check('charge_plans', case when a_is_new then 'C' else 'E' end);
  select * into g from charge_plan_groups where charge_plan_group_id = a_group_id for share;
  if not found then
    perform raise_application_error(-20673, format('Группа планов платежей #%s не найдена', a_group_id));
  end if;
  if a_begin_dt is null then
    perform raise_application_error(-20670, 'Укажите "Начало действия"');
  end if;
  if a_end_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20675, 'Конец действия плана раньше его начала');
  end if;
  if a_wires_from is not null and a_wires_till is not null and a_wires_till < a_wires_from then
    perform raise_application_error(-20675, 'Число ресурсов "до" меньше числа "от"');
  end if;
  if g.stat_type is not null then
    if coalesce(array_length(a_service_types, 1), 0) = 0 then
      perform raise_application_error(-20676, 'Не выбраны типы услуг, на которые распространяется план!');
    end if;
    -- Bandwidth is measured by its statistics type; the others compute their value by a method.
    if g.accounting_type is distinct from 'S' and (a_discount_method_id is null or not exists (select 1 from discount_methods m
                                                    where m.discount_method_id = a_discount_method_id
                                                      and m.discount_type = 'S')) then
      perform raise_application_error(-20676, 'Укажите метод расчёта значения по статистике');
    end if;
  elsif g.accounting_type is distinct from 'S' and a_qty_sum is null then
    perform raise_application_error(-20670, 'Укажите "Сумма"');
  end if;
  if jsonb_array_length(coalesce(a_prepaid, '[]')) > 0 and a_prepaid_mode is null then
    perform raise_application_error(-20677, 'Необходимо указать способ учета трафика');
  end if;

  -- Bandwidth: the bands run without gap from the base, and the last has no end, so that every
  -- bandwidth above the base has its price.
  if g.accounting_type = 'S' then
    if a_bw_base is null or a_bw_value_type is null then
      perform raise_application_error(-20678, 'Укажите базовую полосу пропускания и её единицу');
    end if;
    v_expect := a_bw_base;
    v_last := null;
    for b in select (e->>'value_from')::numeric vf, (e->>'value_to')::numeric vt, (e->>'tariff')::numeric tr
               from jsonb_array_elements(coalesce(a_bands, '[]')) e order by 1 loop
      if v_last = -1 or b.vf <> v_expect then
        perform raise_application_error(-20678,
          format('Полосы тарификации превышения должны идти без разрывов: ожидалось начало %s, указано %s',
                 v_expect, b.vf));
      end if;
      if b.tr is null then
        perform raise_application_error(-20678, 'Укажите тариф полосы');
      end if;
      v_last := b.vt;
      v_expect := b.vt;
      v_n := v_n + 1;
    end loop;
    if v_n = 0 or v_last <> -1 then
      perform raise_application_error(-20678, 'Последняя полоса тарификации превышения должна быть без верхней границы');
    end if;
  elsif jsonb_array_length(coalesce(a_bands, '[]')) > 0 then
    perform raise_application_error(-20678, 'Полосы пропускания есть только у планов типа расчёта по полосе');
  end if;

  -- Services take the latest begun plan of a group that is not chosen plan by plan: two plans of
  -- such a group beginning on the same day for the same number of resources leave it undecided.
  if g.is_subtable = 0 and exists (
       select 1 from charge_plans p
        where p.charge_plan_group_id = a_group_id and p.charge_plan_id is distinct from v_id
          and p.begin_dt = a_begin_dt
          and (g.use_wires = 0
               or (coalesce(p.wires_from, 0) <= coalesce(a_wires_till, 9999)
                   and coalesce(p.wires_till, 9999) >= coalesce(a_wires_from, 0)))) then
    perform raise_application_error(-20679, 'В группе уже есть план, начинающийся в тот же день');
  end if;

  if a_is_new then
    v_id := coalesce(v_id, nextval('charge_plans_seq'));
    insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum, currency, note,
                              can_charge_partly, discount_method_id, discount_method_params, group_func,
                              prepaid_mode, bw_base, bw_value_type, bw_ignore_percent, wires_from, wires_till,
                              create_dt, owner)
    values (v_id, a_group_id, a_begin_dt, a_end_dt, a_qty_sum, g.currency, a_note, coalesce(a_can_charge_partly, 1),
            a_discount_method_id, a_discount_method_params, coalesce(a_group_func, 'S'), a_prepaid_mode,
            a_bw_base, a_bw_value_type, a_bw_ignore_percent, a_wires_from, a_wires_till,
            localtimestamp(0), bvx_current_personal_id());
  else
    -- A plan moves only to a group that charges alike.
    if exists (select 1 from charge_plans p join charge_plan_groups o on o.charge_plan_group_id = p.charge_plan_group_id
                where p.charge_plan_id = v_id and o.charge_plan_group_id <> a_group_id
                  and (o.currency is distinct from g.currency or o.period <> g.period
                       or o.accounting_type is distinct from g.accounting_type
                       or (o.stat_type is null) <> (g.stat_type is null))) then
      perform raise_application_error(-20675,
        'План можно перенести только в группу с тем же типом расчёта, валютой, периодом и видом абонплаты');
    end if;
    update charge_plans
       set charge_plan_group_id = a_group_id, begin_dt = a_begin_dt, end_dt = a_end_dt, qty_sum = a_qty_sum,
           currency = g.currency, note = a_note, can_charge_partly = coalesce(a_can_charge_partly, 1),
           discount_method_id = a_discount_method_id, discount_method_params = a_discount_method_params,
           group_func = coalesce(a_group_func, 'S'), prepaid_mode = a_prepaid_mode, bw_base = a_bw_base,
           bw_value_type = a_bw_value_type, bw_ignore_percent = a_bw_ignore_percent,
           wires_from = a_wires_from, wires_till = a_wires_till,
           changed = localtimestamp(0), changer = bvx_current_personal_id()
     where charge_plan_id = v_id;
    if not found then
      perform raise_application_error(-20673, format('План платежей #%s не найден', v_id));
    end if;
  end if;

  delete from prepaid_service_types where charge_plan_id = v_id;
  insert into prepaid_service_types (charge_plan_id, service_type_id, prepaid_value, value_type, use_tvalue)
  select v_id, (e->>'service_type_id')::bigint, (e->>'prepaid_value')::numeric, nullif(e->>'value_type', ''),
         coalesce((e->>'use_tvalue')::bigint, 0)
    from jsonb_array_elements(coalesce(a_prepaid, '[]')) e;
  delete from bw_tariff_tables where charge_plan_id = v_id;
  insert into bw_tariff_tables (charge_plan_id, value_from, value_to, tariff)
  select v_id, (e->>'value_from')::numeric, (e->>'value_to')::numeric, (e->>'tariff')::numeric
    from jsonb_array_elements(coalesce(a_bands, '[]')) e;
  delete from charge_service_types where charge_plan_id = v_id;
  if g.stat_type is not null then
    insert into charge_service_types (charge_plan_id, service_type_id)
    select distinct v_id, t from unnest(a_service_types) t;
  end if;
  return v_id;
end
$$;

-- A group individual to one service group with its first plan, in one piece (the quick plan of a
-- service); the group's settings follow the rules of its accounting type. Returns the group id.
create or replace function bvx_charge.quick_plan(
  a_name varchar, a_private_sg_id bigint, a_accounting_type char, a_currency varchar, a_period varchar,
  a_calc_day bigint, a_is_auto bigint, a_use_wires bigint, a_wire_type_list varchar,
  a_begin_dt timestamp, a_end_dt timestamp, a_qty_sum numeric, a_note varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_group bigint;
begin
  perform bvx_rights.check('charge_plan_groups', 'C');
  -- A bandwidth plan is priced by its bands above the base, which only the plan card gives.
  if a_accounting_type = 'S' then
    perform raise_application_error(-20678, 'План по полосе пропускания создается в карточке плана: укажите полосы тарификации');
  end if;
  v_group := bvx_charge.save_group(null, a_name, a_currency, a_accounting_type, a_period, 0, a_is_auto, null,
                                   a_calc_day, null, a_use_wires, a_wire_type_list, null, null, 0, 0, null,
                                   a_private_sg_id, null, null);
  perform bvx_charge.save_plan(null, true, v_group, a_begin_dt, a_end_dt, a_qty_sum, a_note, 1, null, null, 'S',
                               null, null, null, null, null, null, null, null, null);
  return v_group;
end
$$;

-- The services whose plan is the group (a_plan_id null) or the plan, as "client: service type".
create or replace function bvx_charge.linked_services(a_group_id bigint, a_plan_id bigint)
returns setof varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(c.name, '#' || s.service_group_id) || ': ' || st.name
    from services s
    join service_types st on st.service_type_id = s.service_type_id
    join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
    left join service_groups sg on sg.service_group_id = s.service_group_id
    left join client_contracts cc on cc.contract_id = sg.contract_id
    left join clients c on c.client_id = cc.client_id
   where s.table_id = a_group_id and (a_plan_id is null or s.subtable_id = a_plan_id)
   order by 1
$$;

-- Deletes a plan (a_plan_id) or a group with its plans. Services that name them are refused with
-- their names, unless a_clear_links: then they lose their plan in the same transaction.
create or replace procedure bvx_charge.delete_plan(a_group_id bigint, a_plan_id bigint, a_clear_links boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_users text;
begin
  if a_plan_id is null then
    perform bvx_rights.check('charge_plan_groups', 'D');
  else
    perform bvx_rights.check('charge_plans', 'D');
  end if;
  if not coalesce(a_clear_links, false) then
    select string_agg(u, ', ') into v_users
      from (select u from bvx_charge.linked_services(a_group_id, a_plan_id) u limit 10) x;
    if v_users is not null then
      perform raise_application_error(-20680, 'План используется услугами: ' || v_users);
    end if;
  else
    update services s
       set table_id = case when a_plan_id is null or g.is_subtable = 1 then null else s.table_id end,
           subtable_id = null, changed = localtimestamp(0), changer = bvx_current_personal_id()
      from service_types st, accounting_types a, charge_plan_groups g
     where st.service_type_id = s.service_type_id and a.accounting_type = st.accounting_type
       and upper(a.table_name) = 'CHARGE_PLANS' and g.charge_plan_group_id = a_group_id
       and s.table_id = a_group_id and (a_plan_id is null or s.subtable_id = a_plan_id);
  end if;
  if a_plan_id is null then
    delete from charge_plans where charge_plan_group_id = a_group_id;
    delete from charge_plan_groups where charge_plan_group_id = a_group_id;
  else
    delete from charge_plans where charge_plan_id = a_plan_id and charge_plan_group_id = a_group_id;
  end if;
  if not found then
    perform raise_application_error(-20673, 'План платежей не найден');
  end if;
end
$$;

revoke execute on function bvx_charge.save_group(bigint, varchar, varchar, char, varchar, bigint, bigint, char, bigint,
                                                 bigint, bigint, varchar, varchar, bigint, bigint, bigint, char, bigint,
                                                 bigint, bigint),
                           bvx_charge.save_plan(bigint, boolean, bigint, timestamp, timestamp, numeric, varchar, bigint,
                                                bigint, varchar, char, char, numeric, char, numeric, bigint, bigint,
                                                jsonb, jsonb, bigint[]),
                           bvx_charge.quick_plan(varchar, bigint, char, varchar, varchar, bigint, bigint, bigint,
                                                 varchar, timestamp, timestamp, numeric, varchar),
                           bvx_charge.linked_services(bigint, bigint) from public;
revoke execute on procedure bvx_charge.delete_plan(bigint, bigint, boolean) from public;
grant execute on function bvx_charge.save_group(bigint, varchar, varchar, char, varchar, bigint, bigint, char, bigint,
                                                bigint, bigint, varchar, varchar, bigint, bigint, bigint, char, bigint,
                                                bigint, bigint),
                          bvx_charge.save_plan(bigint, boolean, bigint, timestamp, timestamp, numeric, varchar, bigint,
                                               bigint, varchar, char, char, numeric, char, numeric, bigint, bigint,
                                               jsonb, jsonb, bigint[]),
                          bvx_charge.quick_plan(varchar, bigint, char, varchar, varchar, bigint, bigint, bigint,
                                                varchar, timestamp, timestamp, numeric, varchar),
                          bvx_charge.linked_services(bigint, bigint) to brovix_staff;
grant execute on procedure bvx_charge.delete_plan(bigint, bigint, boolean) to brovix_staff;
