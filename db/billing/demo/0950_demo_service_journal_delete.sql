-- Both demo groups may delete operations of the service journal.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'D', 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code = 'soper'
on conflict do nothing;
