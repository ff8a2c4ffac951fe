-- The calculation mode of debts is set by the administrators and the operators of the demo.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'E', 1
  from app_sec_objects o join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.obj_code = 'jt_client_debts_options' and o.application_id is null
on conflict do nothing;
