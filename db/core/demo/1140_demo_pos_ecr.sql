-- The demo staff may register payments in the fiscal register.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join applications a on a.application_id = o.application_id and a.name = 'Brovix3.POS'
  cross join (values ('C'), ('B')) v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.obj_code = 'payment_docs:ecr'
on conflict do nothing;
