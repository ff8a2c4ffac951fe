-- Demo notifications, second part: attached files and client-group subscriptions are in use;
-- the new tariffs announcement of client EX-2004 goes to the corporate and budget groups, and the
-- periodic job reaches the corporate clients and leaves the private ones out of contract
-- notifications.

insert into client_side_features (name, value, remark) values
  ('NOTIFICATION_FILES', '1', 'Файлы оповещений'),
  ('NOTIFICATION_SUBSCRIBING', '1', 'Подписка групп клиентов на оповещения'),
  ('NOTIFICATION_AUTO_GEN_FILES', '1', 'Автоматическая генерация файлов оповещений')
on conflict (name) do update set value = excluded.value;

insert into notification_subscribing_types (subscribe_type, remark) values
  ('GROUPS', 'Рассылка подписанным группам клиентов')
on conflict do nothing;

-- A subscription notification is listed apart from the client's own ones (the list's view mode
-- "Подписка на оповещения").
insert into notifications (notification_type, notification_object, notification_call_type, severity, client_id,
                           addresses, msg_template, notification_state, subscribe_type)
select 'CLIENT', 2, 'Mail', 'INFO', c.client_id, 'client' || c.client_id || '@example.ru',
       'Уважаемый %CLIENT_NAME%! Новые тарифы с 01.01.2027.', 'Created', 'GROUPS'
  from clients c
 where c.export_code = 'EX-2004';
insert into notifications_client_groups (notification_id, client_group_id)
select n.notification_id, g.client_group_id
  from notifications n
  join clients c on c.client_id = n.client_id
  join client_groups g on g.client_group_id in (201, 203)
 where c.export_code = 'EX-2004' and n.subscribe_type = 'GROUPS'
on conflict do nothing;

insert into notification_client_groups (client_group_id, notification_object, incl_mode) values
  (201, 2, 0), (202, 1, 1)
on conflict do nothing;
