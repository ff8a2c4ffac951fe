-- The demo staff create, change and delete services in bulk.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code = 'service_group_operations'
on conflict do nothing;
