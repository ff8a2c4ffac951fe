-- The rights of bxTrafora's NetFlow pages: "netflow" shows the flow records (allowed unless a rule
-- refuses it), "stat_nf" their summaries (refused unless a rule allows it).
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'B', 'Статистика'
  from (values ('Просмотр NetFlow', 'netflow'), ('Статистика NetFlow', 'stat_nf')) v(obj_name, obj_code)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
