-- The demo staff work the job console: start, stop, view and clear the queues; and delete
-- unrated and broken records.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  join (values ('jt_codes', 'C'), ('jt_codes', 'E'), ('jt_codes', 'D'), ('jt_codes', 'B'),
               ('unknown_calls', 'D'), ('broken_calls', 'D')) v(code, verb) on v.code = o.obj_code
 where o.application_id is null
on conflict do nothing;
