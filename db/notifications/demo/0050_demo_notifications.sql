-- Demo notifications: the operator sends balance and traffic alerts by mail, with default
-- templates per type, a few notifications of clients and contracts, one with a schedule; they
-- belong to the fifth and sixth demo clients, so that the first ones stay without any.

insert into client_side_features (name, value, remark) values
  ('SEND_NOTIFICATIONS', '1', 'Рассылка оповещений'), ('SEND_NOTIFICATIONS_SMS', '1', 'Оповещения по SMS')
on conflict (name) do update set value = excluded.value;

insert into notification_types (notification_type, remark, notification_object, reply_email) values
  ('TRAFFIC', 'Превышение трафика', 0, null),
  ('TRAFFIC_BW', 'Полоса пропускания', 0, null),
  ('COST', 'Стоимость трафика', 0, null),
  ('CONTRACT_THRES', 'Порог по договору', 1, 'billing@example.ru'),
  ('CONTRACT', 'Информация по договору', 1, null),
  ('CLIENT', 'Информация клиенту', 2, null),
  ('PERSONAL_ACCOUNT', 'Личный счет', 2, null),
  ('ACCOUNT_STATE', 'Состояние баланса', 3, 'billing@example.ru')
on conflict do nothing;
insert into notification_severities (severity, remark) values
  ('INFO', 'Информация'), ('WARNING', 'Предупреждение'), ('CRITICAL', 'Критично')
on conflict do nothing;
insert into bw_group_types (bw_group_type, name) values ('I', 'Входящий'), ('O', 'Исходящий')
on conflict do nothing;

insert into notification_templates (notification_type, notif_header, notif_template, threshold, currency) values
  ('CONTRACT_THRES', 'Порог по договору', 'Уважаемый %CLIENT_NAME%! Начисления по договору %CONTRACT% превысили %THRESHOLD% %CURRENCY%.', 1000, 'RUB'),
  ('CONTRACT', 'Договор', 'Уважаемый %CLIENT_NAME%! Информация по договору %CONTRACT%.', null, null),
  ('ACCOUNT_STATE', 'Баланс', 'Уважаемый %CLIENT_NAME%! Баланс вашего счета ниже %THRESHOLD% %CURRENCY%.', 100, 'RUB'),
  ('CLIENT', 'Информация', 'Уважаемый %CLIENT_NAME%! ', null, null)
on conflict do nothing;

-- A contract threshold and a client alert for the first two clients, the first with a
-- schedule repeated every day.
insert into notifications (notification_type, notification_object, notification_call_type, severity, threshold,
                           currency, contract_id, addresses, msg_template, notification_state)
select 'CONTRACT_THRES', 1, 'Mail', 'WARNING', 1000, 'RUB', cc.contract_id, 'client' || c.client_id || '@example.ru',
       'Уважаемый %CLIENT_NAME%! Начисления по договору %CONTRACT% превысили %THRESHOLD% %CURRENCY%.', 'Created'
  from client_contracts cc join clients c on c.client_id = cc.client_id
 where cc.export_code in ('CNT-2005', 'CNT-2006');
insert into notifications (notification_type, notification_object, notification_call_type, severity, client_id,
                           addresses, msg_template, notification_state, sent, is_enabled)
select 'CLIENT', 2, 'Mail', 'INFO', c.client_id, 'client' || c.client_id || '@example.ru',
       'Уважаемый %CLIENT_NAME%! Плановые работы 20.12 с 02:00 до 04:00.', s.state, s.sent, s.enabled
  from clients c
  join (values ('EX-2005', 'Sent', timestamp '2026-12-01 10:00:00', 1),
               ('EX-2006', 'Created', null::timestamp, 0)) s(code, state, sent, enabled) on s.code = c.export_code;
insert into notification_schedule (notification_id, schedule_type, start_time, repeat_each_quant_type, repeat_each_quant)
select n.notification_id, 2, timestamp '2026-12-01 09:00:00', 0, 1
  from notifications n join client_contracts cc on cc.contract_id = n.contract_id
 where cc.export_code = 'CNT-2005' and n.notification_type = 'CONTRACT_THRES';
