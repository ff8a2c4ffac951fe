-- Charge plans in the demo: the periodic type charges by month; both demo groups keep the plans.
update accounting_types set def_period = 'MM' where accounting_type = 'C' and def_period is null;
update charge_plan_groups set accounting_type = 'C' where charge_plan_group_id in (4451, 4452, 4453)
   and accounting_type is null;

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code in ('charge_plan_groups', 'charge_plans')
on conflict do nothing;

-- The charge plans menu and the bandwidth plans are switched on in the demo.
insert into client_side_features (name, value, remark) values
  ('ABONS', '1', 'Планы платежей'), ('BANDWIDTH', '1', 'Тарификация по полосе пропускания')
on conflict (name) do nothing;

-- A bandwidth type for the Internet: base bandwidth in the sum, the excess priced by bands.
insert into accounting_types (accounting_type, name, table_name, def_period, service_class) values
  ('S', 'Полоса пропускания', 'CHARGE_PLANS', 'MM', 'I')
on conflict do nothing;
insert into value_types (value_type, name, base_conv_coeff) values
  ('A', 'Кбит/с', 1), ('B', 'Мбит/с', 1024)
on conflict do nothing;
insert into stat_types (stat_type, name, service_classes, accounting_types) values
  ('t', 'Полоса пропускания', 'I', 'S')
on conflict do nothing;
insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class, accounting_type, period,
                                calc_day, stat_type) values
  (6701, 'Полоса для юрлиц', 'RUB', 'I', 'S', 'MM', 31, 't')
on conflict do nothing;
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, note, bw_base,
                          bw_value_type, bw_ignore_percent) values
  (6701, 6701, '2026-01-01', null, 'RUB', 'Базовая полоса 10 Мбит/с', 10, 'B', 5)
on conflict do nothing;
insert into bw_tariff_tables (charge_plan_id, value_from, value_to, tariff) values
  (6701, 10, 50, 12.50), (6701, 50, -1, 9.75)
on conflict do nothing;
-- The telephone fee includes five hours of local calls.
insert into prepaid_service_types (charge_plan_id, service_type_id, prepaid_value, value_type, use_tvalue)
select 4451, 202, 18000, 'D', 0 where not exists (select 1 from prepaid_service_types where charge_plan_id = 4451);
update charge_plans set prepaid_mode = 'E' where charge_plan_id = 4451 and prepaid_mode is null;
