-- Both staff groups may test a login's authorisation.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'B', 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.obj_code = 'rad_auth_test' and o.application_id is null
on conflict do nothing;
