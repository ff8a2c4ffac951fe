-- Demo rights for the notification history, the group schedule and the transfer, and a sending
-- history for the demo notifications that were sent.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join lateral unnest(string_to_array(o.verbs, null)) v(verb)
 where o.application_id is null
   and o.obj_code in ('notifications_group_schedule', 'notifications_transfer', 'notifications_history')
on conflict do nothing;

insert into notifications_history (notification_id, notification_date, notification_start_date, notification_state,
                                   notification_text, notify_number, notify_result, notify_object_id,
                                   notification_object)
select n.notification_id, n.sent, n.sent, 'Sent', bvx_notifications.get_result_message(n.notification_id),
       n.addresses, 2, n.client_id, n.notification_object
  from notifications n
 where n.sent is not null
   and not exists (select 1 from notifications_history h where h.notification_id = n.notification_id);
