-- Demo of the Internet-code files: the rights of the demo groups.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join lateral unnest(string_to_array(o.verbs, null)) v(verb)
 where o.application_id is null and o.obj_code = 'import_ipc'
on conflict do nothing;
