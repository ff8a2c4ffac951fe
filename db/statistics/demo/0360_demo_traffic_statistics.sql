-- The demo staff keep their own search templates; the administrators also those of others.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join (values ('Администраторы', 'C'), ('Администраторы', 'D'), ('Администраторы', 'E'),
               ('Операторы', 'C'), ('Операторы', 'D')) v(grp, verb) on true
  join personal_groups g on g.name = v.grp
 where o.obj_code = 'search_templates' and o.application_id is null
on conflict do nothing;
