-- The mass change of tariff costs for the administrators (it also needs the edit right on the
-- tariff rows, which only they hold).
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'C', 1
  from app_sec_objects o
  join personal_groups g on g.name = 'Администраторы'
 where o.obj_code = 'change_cost_tp' and o.application_id is null
on conflict do nothing;
