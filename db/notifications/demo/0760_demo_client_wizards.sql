-- The client creation wizard is offered in the demo; the Orvantel wizard's switch-on services
-- are there for an installation whose operator code is set to ORVANTEL.
insert into client_side_features (name, version, value, remark)
values ('CREATE_CLIENT_WIZARD', 1, '1', 'Мастер создания клиента')
on conflict (name) do update set value = excluded.value;

insert into service_classes (service_class, name) values ('A', 'Подключение') on conflict do nothing;
insert into service_activity_types (service_activity_type_id, name) values (919, 'Подключение')
on conflict do nothing;
insert into service_types (service_type_id, name, accounting_type, service_class, service_activity_type_id) values
  (9191, 'Включение телефона', 'C', 'A', 919), (9192, 'Включение Интернета', 'C', 'A', 919)
on conflict do nothing;

-- The potential state the Orvantel wizard offers beside the current one. Installations add it to their
-- own states; the schema keeps none, so a single-state installation's card still picks its state itself.
insert into client_state_types (client_state_id, name, code, is_enable)
select coalesce((select max(client_state_id) from client_state_types), 0) + 1, 'Потенциальный', 'POTENTIAL', 1
 where not exists (select 1 from client_state_types where code = 'POTENTIAL');

-- The switch-on services are priced by a one-off charge plan: the sum is the service's quantity.
insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class, accounting_type, period, calc_day)
values (9191, 'Разовое включение', 'RUB', 'A', 'C', 'ANY', 0)
on conflict do nothing;
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, note) values
  (9191, 9191, '2026-01-01', 1.00, 'RUB', 'Сумма включения за единицу')
on conflict do nothing;
