-- The payment schemes of the credit limits and their rights for the demo administrators.
insert into zntrs_payment_schemes (payment_scheme_id, name) values (1, 'Авансовая'), (2, 'Кредитная')
on conflict do nothing;
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 cross join (values ('C'), ('E'), ('D')) v(verb)
 where o.application_id is null and o.obj_code = 'zntrs_acc_qty_lmt'
on conflict do nothing;
-- Promised payments are entered by both groups.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 cross join (values ('C'), ('E'), ('D')) v(verb)
 where o.application_id is null and o.obj_code = 'account_promises'
on conflict do nothing;
