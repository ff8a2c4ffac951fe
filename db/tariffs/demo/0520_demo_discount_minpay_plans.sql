-- Discount and minimum-payment plans in the demo: an accounting type of each kind with a service
-- type, a statistics type, a method by statistics, one common group of each kind with a plan;
-- both demo groups keep the plans.
insert into accounting_types (accounting_type, name, table_name) values
  ('D', 'Скидки', 'DISCOUNT_PLANS'), ('A', 'Минимальный платёж', 'MINPAYMT_PLANS')
on conflict do nothing;
insert into service_types (service_type_id, name, accounting_type, service_class) values
  (8101, 'Скидка за объём', 'D', 'T'), (8102, 'Минимальный платёж', 'A', 'T'),
  (8103, 'Междугородная связь', 'T', 'T')
on conflict do nothing;
insert into stat_types (stat_type, name, accounting_types) values
  ('S', 'Сумма начислений', null)
on conflict do nothing;
insert into discount_methods (discount_method_id, name, discount_type) values
  (8101, 'Скидка 5% от 1000 руб.', 'S')
on conflict do nothing;

insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period, calc_day) values
  (8101, 'Скидки за объём связи', 'RUB', 'S', 'MM', 1)
on conflict do nothing;
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, note, discount_method_id, group_func) values
  (8101, 8101, '2026-01-01', 'Базовая скидка', 8101, 'S')
on conflict do nothing;
insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id, seq) values
  (8101, '1', 202, 1), (8101, '0', 202, 1)
on conflict do nothing;

insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, stat_type, period, charge_type, calc_day) values
  (8101, 'Минимальный платёж за связь', 'RUB', 'S', 'MM', 'M', 1)
on conflict do nothing;
insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, qty_sum, note) values
  (8101, 8101, '2026-01-01', 300, 'Не меньше 300 руб. в месяц')
on conflict do nothing;
insert into minpaymt_service_types (minpaymt_plan_id, service_type_id) values (8101, 202)
on conflict do nothing;

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null
   and o.obj_code in ('discount_plan_groups', 'discount_plans', 'minpaymt_plan_groups', 'minpaymt_plans')
on conflict do nothing;
insert into client_side_features (name, value, remark) values
  ('DISCOUNTS', '1', 'Планы скидок'), ('MINPAYMENTS', '1', 'Планы минимальных платежей')
on conflict (name) do nothing;
