-- The demo's cashier works with debtors: their imports, the list and the notification results.
update client_side_features set value = '1' where name = 'CLIENT_DEBTS';

-- Both demo groups see and make notifications.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join (values ('B'), ('C'), ('E'), ('D')) v(verb)
 where o.obj_code = 'notifications' and o.application_id is null
   and not exists (select 1 from app_sec s where s.personal_group_id = g.personal_group_id and s.obj_id = o.obj_id
                      and s.verb = v.verb and s.application_id is null);
