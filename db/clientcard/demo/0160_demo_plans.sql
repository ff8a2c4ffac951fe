-- Plans for the periodic services of the demo: the periodic accounting type charges by the
-- charge plans, and each periodic service type has a plan group with one plan, so that a
-- subscription fee, an Internet access or a dedicated address can be given to a client. The
-- per-call services use the tariff plans of the agent fees.

update accounting_types set table_name = 'CHARGE_PLANS' where accounting_type = 'C' and table_name is null;

insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class) values
  (4451, 'Абонентская плата за телефон', 'RUB', 'T'),
  (4452, 'Доступ в Интернет', 'RUB', 'I'),
  (4453, 'Выделенный IP-адрес', 'RUB', 'I')
on conflict do nothing;
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, note) values
  (4451, 4451, '2026-01-01', 350.00, 'RUB', 'Абонентская плата за месяц'),
  (4452, 4452, '2026-01-01', 600.00, 'RUB', 'Безлимитный доступ за месяц'),
  (4453, 4453, '2026-01-01', 150.00, 'RUB', 'Выделенный адрес за месяц')
on conflict do nothing;
