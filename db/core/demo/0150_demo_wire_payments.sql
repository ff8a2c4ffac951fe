-- Payments onto resource accounts are entered by the administrators; operators see the account only.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'C', 1
  from app_sec_objects o join personal_groups g on g.name = 'Администраторы'
 where o.obj_code = 'wires_add_payment' and o.application_id is null
on conflict do nothing;
