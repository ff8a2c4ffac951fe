-- The demo works with NetFlow: the flow records of its collector, and their summaries for all its
-- staff.
insert into client_side_features (name, value, remark) values ('NETFLOW', '1', 'Статистика NetFlow')
on conflict do nothing;
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, null, o.obj_id, 'B', 1
  from app_sec_objects o
 where o.application_id is null and o.obj_code = 'stat_nf'
on conflict do nothing;
