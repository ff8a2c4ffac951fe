-- bxAdmin for the demo administrator: the staff and rights objects of the program for the
-- administrators' group (operators get none: staff and rights administration is not theirs).
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select o.application_id, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join applications a on a.application_id = o.application_id and a.name = 'Brovix3.Admin'
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name = 'Администраторы'
 where o.obj_code in ('personal', 'app_sec')
on conflict do nothing;
insert into user_app_belong_to (application_id, personal_id)
select a.application_id, p.personal_id from applications a, personal p
 where a.name = 'Brovix3.Admin' and p.user_login = 'PETROV'
on conflict do nothing;
