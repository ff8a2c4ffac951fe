-- The queue worker runs under the demo logins of both groups; both may also put tasks in.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  join (values ('win_srv_queue_process', 'E'), ('win_srv_queue', 'C'), ('win_srv_queue', 'E'),
               ('win_srv_queue', 'B')) as v(obj_code, verb) on v.obj_code = o.obj_code
 where o.application_id is null
on conflict do nothing;
