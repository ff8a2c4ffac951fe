-- The alert settings are kept by the administrators and the operators.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join (values ('B'), ('C'), ('E'), ('D')) as v(verb)
 where o.obj_code = 'client_activity' and o.application_id is null
on conflict do nothing;
