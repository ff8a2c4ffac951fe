-- Demo rights for the monitoring options and a few options of the demo gateway.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name = 'Администраторы'
  cross join lateral unnest(string_to_array(o.verbs, null)) v(verb)
 where o.application_id is null and o.obj_code = 'notification_monitor_options'
on conflict do nothing;

insert into notification_monitor_options (notification_state, notification_call_type, error_type, dur, dur_qnt_type)
select v.state, v.call_type, null, v.dur, v.unit
  from (values ('Process', 'SMS', 2.5, 1), ('Process', 'Mail', 1, 0), ('Error', 'SMS', 30, 2)) as v(state, call_type, dur, unit)
 where not exists (select 1 from notification_monitor_options)
on conflict do nothing;

insert into client_side_features (name, value, remark) values ('NOTIFICATION_MONITOR', '1', 'Мониторинг оповещений')
on conflict (name) do update set value = excluded.value;
insert into notification_error_types (error_type, remark) values
  ('UNDELIVERED', 'Сообщение не доставлено абоненту'), ('GATEWAY', 'Шлюз не принял сообщение')
on conflict do nothing;
