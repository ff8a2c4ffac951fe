-- The recalculation of periodic charges from the journal is started by administrators and operators.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'C', 1
  from app_sec_objects o join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.obj_code = 'RPERIODIC_SERVICES' and o.application_id is null
on conflict do nothing;
