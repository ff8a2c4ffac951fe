-- Both demo groups take payments at the cash desk; one bank's payment system for the lists.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'C', 1
  from app_sec_objects o join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.obj_code = 'reg_payment' and o.application_id is null
on conflict do nothing;

insert into payment_codes (payment_code, name, is_visible) values
  ('SB', 'Сбербанк', 1), ('OLD', 'Старый шлюз', 0)
on conflict do nothing;
