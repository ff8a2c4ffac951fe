-- Discount plans and minimum-payment plans. A discount plan group fixes the currency, statistics
-- type, calculation period and the way and day of the calculation; its dated plans name a
-- value-calculation method of type 'S', the service types the discount is granted on ('1') and
-- those whose statistics are collected ('0'). A minimum-payment plan group fixes the same and
-- the charge type; its dated plans give the minimum sum over the service types they cover.
-- Staff write them only through bvx_discount and bvx_minpay: a plan is written with its service
-- types in one call, and a delete clears or refuses every reference to what it deletes.

create sequence if not exists discount_plan_groups_seq start 100001;
create sequence if not exists discount_plans_seq start 100001;
create sequence if not exists minpaymt_plan_groups_seq start 100001;
create sequence if not exists minpaymt_plans_seq start 100001;
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'discount_plan_groups_day_chk') then
    alter table discount_plan_groups add constraint discount_plan_groups_day_chk
      check (is_auto = 1 or calc_day >= 1);
  end if;
end $$;

alter table discount_plans
  add column if not exists note                   varchar(1000),
  add column if not exists discount_method_id     bigint references discount_methods,
  add column if not exists discount_method_params varchar(4000),
  add column if not exists group_func             char(1) not null default 'S' check (group_func in ('S', 'M', 'N')),
  add column if not exists sort_type              char(1) check (sort_type in ('A', 'D', 'Y')),
  add column if not exists create_dt              timestamp(0) default localtimestamp(0),
  add column if not exists owner                  bigint,
  add column if not exists changed                timestamp(0),
  add column if not exists changer                bigint;
create index if not exists discount_plans_group_ix on discount_plans (discount_plan_group_id, begin_dt);

-- '1': a service type the discount is granted on; '0': one whose statistics are collected.
create table if not exists discount_service_types (
  discount_plan_id bigint not null references discount_plans on delete cascade,
  is_disc_srv_type char(1) not null check (is_disc_srv_type in ('0', '1')),
  service_type_id  bigint not null references service_types,
  seq              bigint,
  primary key (discount_plan_id, is_disc_srv_type, service_type_id)
);
create index if not exists minpaymt_plans_group_ix on minpaymt_plans (minpaymt_plan_group_id, begin_dt);

create table if not exists minpaymt_service_types (
  minpaymt_plan_id bigint not null references minpaymt_plans on delete cascade,
  service_type_id  bigint not null references service_types,
  primary key (minpaymt_plan_id, service_type_id)
);

create schema if not exists bvx_discount authorization brovix_owner;
grant usage on schema bvx_discount to brovix_staff;
create schema if not exists bvx_minpay authorization brovix_owner;
grant usage on schema bvx_minpay to brovix_staff;

-- The checks every group of both kinds passes: a name, a currency, a known period, counted
-- resource types when resources are counted.
create or replace function bvx_discount.check_group(a_name varchar, a_currency varchar, a_stat_type char,
                                                    a_use_wires bigint, a_wire_type_list varchar)
returns void
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20810, 'Укажите "Название группы"');
  end if;
  if a_currency is null then
    perform raise_application_error(-20810, 'Укажите "Валюта"');
  end if;
  if a_stat_type is null then
    perform raise_application_error(-20810, 'Укажите "Тип статистики"');
  end if;
  if coalesce(a_use_wires, 0) = 1 and nullif(a_wire_type_list, '') is null then
    perform raise_application_error(-20811, 'Выберите типы ресурсов для учета');
  end if;
end
$$;

-- Clears the references to a plan group (a_plan null) or to one plan of it of the kind
-- a_kind ('DISCOUNT_PLANS' or 'MINPAYMT_PLANS'): of services, of every package detail and of
-- service templates.
create or replace function bvx_discount.clear_links(a_kind varchar, a_group bigint, a_plan bigint)
returns void
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_types char(1)[];
begin
  select coalesce(array_agg(accounting_type), '{}') into v_types
    from accounting_types where upper(table_name) = a_kind;
  if a_plan is null then
    update services s set table_id = null, subtable_id = null, changed = localtimestamp(0),
                          changer = bvx_current_personal_id()
      from service_types st
     where st.service_type_id = s.service_type_id and st.accounting_type = any (v_types) and s.table_id = a_group;
    update tariff_package_details set table_id = null, subtable_id = null
     where accounting_type = any (v_types) and table_id = a_group;
    update tmpl_details d set plan_group_id = null, subtable_id = null
      from service_types st
     where st.service_type_id = d.service_type_id and st.accounting_type = any (v_types) and d.plan_group_id = a_group;
  else
    update services s set subtable_id = null, changed = localtimestamp(0), changer = bvx_current_personal_id()
      from service_types st
     where st.service_type_id = s.service_type_id and st.accounting_type = any (v_types)
       and s.table_id = a_group and s.subtable_id = a_plan;
    update tariff_package_details set subtable_id = null
     where accounting_type = any (v_types) and table_id = a_group and subtable_id = a_plan;
    update tmpl_details d set subtable_id = null
      from service_types st
     where st.service_type_id = d.service_type_id and st.accounting_type = any (v_types)
       and d.plan_group_id = a_group and d.subtable_id = a_plan;
  end if;
end
$$;
revoke all on function bvx_discount.check_group(varchar, varchar, char, bigint, varchar) from public;
revoke all on function bvx_discount.clear_links(varchar, bigint, bigint) from public;

-- ---- Discount plans ------------------------------------------------------------------------

-- Writes a discount plan group (a_id null: a new one); returns its id. At billing the day is a
-- day of the month; by job it is the day (charge type 1) or the code of the charge type.
create or replace function bvx_discount.save_group(
  a_id bigint, a_name varchar, a_currency varchar, a_stat_type char, a_period varchar, a_is_auto bigint,
  a_calc_day bigint, a_auto_date_calc_type bigint, a_use_wires bigint, a_wire_type_list varchar,
  a_plan_category_id bigint, a_private_sg_id bigint, a_company_id bigint, a_company_info_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
  v_auto bigint := coalesce(a_is_auto, 0);
  v_day bigint := coalesce(a_calc_day, 1);
  v_wires bigint := coalesce(a_use_wires, 0);
begin
  perform bvx_rights.check('discount_plan_groups', case when a_id is null then 'C' else 'E' end);
  perform bvx_discount.check_group(a_name, a_currency, a_stat_type, v_wires, a_wire_type_list);
  if v_day > 31 or v_day < -2 or (v_auto = 0 and v_day < 1) then
    perform raise_application_error(-20812, 'День расчёта должен быть от 1 до 31');
  end if;
  if v_id is null then
    v_id := nextval('discount_plan_groups_seq');
    insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period, is_auto, calc_day,
                                      auto_date_calc_type, use_wires, wire_type_list, plan_category_id,
                                      private_sg_id, company_id, company_info_id, create_dt, owner)
    values (v_id, btrim(a_name), a_currency, a_stat_type, coalesce(a_period, 'MM'), v_auto, v_day,
            case when v_auto = 1 then coalesce(a_auto_date_calc_type, 0) end, v_wires,
            case when v_wires = 1 then nullif(a_wire_type_list, '') end, a_plan_category_id, a_private_sg_id,
            a_company_id, a_company_info_id, localtimestamp(0), bvx_current_personal_id());
  else
    update discount_plan_groups
       set name = btrim(a_name), currency = a_currency, stat_type = a_stat_type, period = coalesce(a_period, 'MM'),
           is_auto = v_auto, calc_day = v_day,
           auto_date_calc_type = case when v_auto = 1 then coalesce(a_auto_date_calc_type, 0) end,
           use_wires = v_wires, wire_type_list = case when v_wires = 1 then nullif(a_wire_type_list, '') end,
           plan_category_id = a_plan_category_id, private_sg_id = a_private_sg_id, company_id = a_company_id,
           company_info_id = a_company_info_id, changed = localtimestamp(0), changer = bvx_current_personal_id()
     where discount_plan_group_id = v_id;
    if not found then
      perform raise_application_error(-20813, format('Группа планов скидок #%s не найдена', v_id));
    end if;
  end if;
  return v_id;
end
$$;

-- Writes a discount plan with both of its service-type sets, replacing what it had. A new plan
-- (a_id null) gets its id here. Returns the id.
create or replace function bvx_discount.save_plan(
  a_id bigint, a_group_id bigint, a_begin_dt timestamp, a_end_dt timestamp, a_note varchar,
  a_discount_method_id bigint, a_discount_method_params varchar, a_group_func char, a_sort_type char,
  a_disc_types bigint[], a_stat_types bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
begin
  perform bvx_rights.check('discount_plans', case when a_id is null then 'C' else 'E' end);
  perform 1 from discount_plan_groups where discount_plan_group_id = a_group_id for share;
  if not found then
    perform raise_application_error(-20813, format('Группа планов скидок #%s не найдена', a_group_id));
  end if;
  if a_begin_dt is null then
    perform raise_application_error(-20810, 'Укажите "Начало действия"');
  end if;
  if a_end_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20814, 'Конец действия плана раньше его начала');
  end if;
  if a_discount_method_id is null
     or not exists (select 1 from discount_methods m where m.discount_method_id = a_discount_method_id
                                                       and m.discount_type = 'S') then
    perform raise_application_error(-20815, 'Укажите "Метод расчёта значения скидки"');
  end if;
  if coalesce(cardinality(a_disc_types), 0) = 0 then
    perform raise_application_error(-20816, 'Не выбраны типы услуг, по которым предоставляется скидка!');
  end if;
  if coalesce(cardinality(a_stat_types), 0) = 0 then
    perform raise_application_error(-20816, 'Не выбраны типы услуг, по которым собирается статистика!');
  end if;
  if v_id is null then
    v_id := nextval('discount_plans_seq');
    insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, end_dt, note, discount_method_id,
                                discount_method_params, group_func, sort_type, create_dt, owner)
    values (v_id, a_group_id, a_begin_dt, a_end_dt, nullif(a_note, ''), a_discount_method_id,
            nullif(a_discount_method_params, ''), coalesce(a_group_func, 'S'), nullif(a_sort_type, ''),
            localtimestamp(0), bvx_current_personal_id());
  else
    update discount_plans
       set discount_plan_group_id = a_group_id, begin_dt = a_begin_dt, end_dt = a_end_dt, note = nullif(a_note, ''),
           discount_method_id = a_discount_method_id, discount_method_params = nullif(a_discount_method_params, ''),
           group_func = coalesce(a_group_func, 'S'), sort_type = nullif(a_sort_type, ''),
           changed = localtimestamp(0), changer = bvx_current_personal_id()
     where discount_plan_id = v_id;
    if not found then
      perform raise_application_error(-20813, format('План скидок #%s не найден', v_id));
    end if;
  end if;
  delete from discount_service_types where discount_plan_id = v_id;
  insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id, seq)
  select v_id, k.kind, t.id, row_number() over (partition by k.kind order by t.n)
    from (values ('1', a_disc_types), ('0', a_stat_types)) k(kind, ids)
    cross join lateral (select distinct on (u.id) u.id, u.n from unnest(k.ids) with ordinality u(id, n)
                         order by u.id, u.n) t;
  return v_id;
end
$$;

-- Deletes a discount plan (a_plan_id) or a group with its plans. While services use them the
-- delete is refused unless a_links_confirmed; then their references go in the same transaction.
create or replace procedure bvx_discount.delete_plan(a_group_id bigint, a_plan_id bigint,
                                                     a_links_confirmed bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_plan_id is null then
    perform bvx_rights.check('discount_plan_groups', 'D');
    perform 1 from discount_plan_groups where discount_plan_group_id = a_group_id for update;
  else
    perform bvx_rights.check('discount_plans', 'D');
    perform 1 from discount_plans where discount_plan_id = a_plan_id and discount_plan_group_id = a_group_id
       for update;
  end if;
  if not found then
    perform raise_application_error(-20813, 'План скидок не найден');
  end if;
  perform bvx_plan_links.confirm_services('DISCOUNT_PLANS', a_group_id, coalesce(a_plan_id, 0), 0,
                                          a_links_confirmed,
                                          case when a_plan_id is null then 'Эта группа планов скидок'
                                               else 'Этот план скидок' end);
  perform bvx_discount.clear_links('DISCOUNT_PLANS', a_group_id, a_plan_id);
  if a_plan_id is null then
    delete from discount_plans where discount_plan_group_id = a_group_id;
    delete from discount_plan_groups where discount_plan_group_id = a_group_id;
  else
    delete from discount_plans where discount_plan_id = a_plan_id;
  end if;
end
$$;

-- ---- Minimum-payment plans -----------------------------------------------------------------

create or replace function bvx_minpay.save_group(
  a_id bigint, a_name varchar, a_currency varchar, a_stat_type char, a_period varchar, a_is_subtable bigint,
  a_is_auto bigint, a_charge_type char, a_calc_day bigint, a_use_wires bigint, a_wire_type_list varchar,
  a_use_wires_separate bigint, a_plan_category_id bigint, a_private_sg_id bigint, a_company_id bigint,
  a_company_info_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
  v_wires bigint := coalesce(a_use_wires, 0);
begin
  perform bvx_rights.check('minpaymt_plan_groups', case when a_id is null then 'C' else 'E' end);
  perform bvx_discount.check_group(a_name, a_currency, a_stat_type, v_wires, a_wire_type_list);
  if a_charge_type is null or a_charge_type not in ('M', 'F') then
    perform raise_application_error(-20810, 'Укажите "Способ начисления"');
  end if;
  if a_calc_day is null or a_calc_day not between 1 and 31 then
    perform raise_application_error(-20812, 'День расчёта должен быть от 1 до 31');
  end if;
  if v_id is null then
    v_id := nextval('minpaymt_plan_groups_seq');
    insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, stat_type, period, is_subtable, is_auto,
                                      charge_type, calc_day, use_wires, wire_type_list, use_wires_separate,
                                      plan_category_id, private_sg_id, company_id, company_info_id, create_dt, owner)
    values (v_id, btrim(a_name), a_currency, a_stat_type, coalesce(a_period, 'MM'), coalesce(a_is_subtable, 0),
            coalesce(a_is_auto, 0), a_charge_type, a_calc_day, v_wires,
            case when v_wires = 1 then nullif(a_wire_type_list, '') end,
            case when v_wires = 1 then coalesce(a_use_wires_separate, 0) else 0 end, a_plan_category_id,
            a_private_sg_id, a_company_id, a_company_info_id, localtimestamp(0), bvx_current_personal_id());
  else
    update minpaymt_plan_groups
       set name = btrim(a_name), currency = a_currency, stat_type = a_stat_type, period = coalesce(a_period, 'MM'),
           is_subtable = coalesce(a_is_subtable, 0), is_auto = coalesce(a_is_auto, 0), charge_type = a_charge_type,
           calc_day = a_calc_day, use_wires = v_wires,
           wire_type_list = case when v_wires = 1 then nullif(a_wire_type_list, '') end,
           use_wires_separate = case when v_wires = 1 then coalesce(a_use_wires_separate, 0) else 0 end,
           plan_category_id = a_plan_category_id, private_sg_id = a_private_sg_id, company_id = a_company_id,
           company_info_id = a_company_info_id, changed = localtimestamp(0), changer = bvx_current_personal_id()
     where minpaymt_plan_group_id = v_id;
    if not found then
      perform raise_application_error(-20813, format('Группа планов минимальных платежей #%s не найдена', v_id));
    end if;
  end if;
  return v_id;
end
$$;

-- Writes a minimum-payment plan with the service types it covers, replacing what it had.
create or replace function bvx_minpay.save_plan(
  a_id bigint, a_group_id bigint, a_begin_dt timestamp, a_end_dt timestamp, a_note varchar, a_qty_sum numeric,
  a_group_func char, a_service_types bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
begin
  perform bvx_rights.check('minpaymt_plans', case when a_id is null then 'C' else 'E' end);
  perform 1 from minpaymt_plan_groups where minpaymt_plan_group_id = a_group_id for share;
  if not found then
    perform raise_application_error(-20813, format('Группа планов минимальных платежей #%s не найдена', a_group_id));
  end if;
  if a_begin_dt is null then
    perform raise_application_error(-20810, 'Укажите "Начало действия"');
  end if;
  if a_end_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20814, 'Конец действия плана раньше его начала');
  end if;
  if a_qty_sum is null or a_qty_sum < 0 then
    perform raise_application_error(-20810, 'Укажите "Сумма"');
  end if;
  if coalesce(cardinality(a_service_types), 0) = 0 then
    perform raise_application_error(-20816, 'Укажите типы услуг, на которые распространяется план');
  end if;
  if v_id is null then
    v_id := nextval('minpaymt_plans_seq');
    insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, end_dt, note, qty_sum, group_func,
                                create_dt, owner)
    values (v_id, a_group_id, a_begin_dt, a_end_dt, nullif(a_note, ''), a_qty_sum, coalesce(a_group_func, 'S'),
            localtimestamp(0), bvx_current_personal_id());
  else
    update minpaymt_plans
       set minpaymt_plan_group_id = a_group_id, begin_dt = a_begin_dt, end_dt = a_end_dt, note = nullif(a_note, ''),
           qty_sum = a_qty_sum, group_func = coalesce(a_group_func, 'S'),
           changed = localtimestamp(0), changer = bvx_current_personal_id()
     where minpaymt_plan_id = v_id;
    if not found then
      perform raise_application_error(-20813, format('План минимальных платежей #%s не найден', v_id));
    end if;
  end if;
  delete from minpaymt_service_types where minpaymt_plan_id = v_id;
  insert into minpaymt_service_types (minpaymt_plan_id, service_type_id)
  select distinct v_id, t from unnest(a_service_types) t;
  return v_id;
end
$$;

create or replace procedure bvx_minpay.delete_plan(a_group_id bigint, a_plan_id bigint,
                                                   a_links_confirmed bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_plan_id is null then
    perform bvx_rights.check('minpaymt_plan_groups', 'D');
    perform 1 from minpaymt_plan_groups where minpaymt_plan_group_id = a_group_id for update;
  else
    perform bvx_rights.check('minpaymt_plans', 'D');
    perform 1 from minpaymt_plans where minpaymt_plan_id = a_plan_id and minpaymt_plan_group_id = a_group_id
       for update;
  end if;
  if not found then
    perform raise_application_error(-20813, 'План минимальных платежей не найден');
  end if;
  perform bvx_plan_links.confirm_services('MINPAYMT_PLANS', a_group_id, coalesce(a_plan_id, 0), 0,
                                          a_links_confirmed,
                                          case when a_plan_id is null then 'Эта группа планов минимальных платежей'
                                               else 'Этот план минимальных платежей' end);
  perform bvx_discount.clear_links('MINPAYMT_PLANS', a_group_id, a_plan_id);
  if a_plan_id is null then
    delete from minpaymt_plans where minpaymt_plan_group_id = a_group_id;
    delete from minpaymt_plan_groups where minpaymt_plan_group_id = a_group_id;
  else
    delete from minpaymt_plans where minpaymt_plan_id = a_plan_id;
  end if;
end
$$;

revoke all on function bvx_discount.save_group(bigint, varchar, varchar, char, varchar, bigint, bigint, bigint, bigint,
                                               varchar, bigint, bigint, bigint, bigint),
                       bvx_discount.save_plan(bigint, bigint, timestamp, timestamp, varchar, bigint, varchar, char, char,
                                              bigint[], bigint[]),
                       bvx_minpay.save_group(bigint, varchar, varchar, char, varchar, bigint, bigint, char, bigint,
                                             bigint, varchar, bigint, bigint, bigint, bigint, bigint),
                       bvx_minpay.save_plan(bigint, bigint, timestamp, timestamp, varchar, numeric, char, bigint[])
  from public;
revoke all on procedure bvx_discount.delete_plan(bigint, bigint, bigint),
                        bvx_minpay.delete_plan(bigint, bigint, bigint) from public;
grant execute on function bvx_discount.save_group(bigint, varchar, varchar, char, varchar, bigint, bigint, bigint,
                                                  bigint, varchar, bigint, bigint, bigint, bigint),
                          bvx_discount.save_plan(bigint, bigint, timestamp, timestamp, varchar, bigint, varchar, char,
                                                 char, bigint[], bigint[]),
                          bvx_minpay.save_group(bigint, varchar, varchar, char, varchar, bigint, bigint, char, bigint,
                                                bigint, varchar, bigint, bigint, bigint, bigint, bigint),
                          bvx_minpay.save_plan(bigint, bigint, timestamp, timestamp, varchar, numeric, char, bigint[])
  to brovix_staff;
grant execute on procedure bvx_discount.delete_plan(bigint, bigint, bigint),
                           bvx_minpay.delete_plan(bigint, bigint, bigint) to brovix_staff;
