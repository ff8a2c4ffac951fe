insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Наборы ограничений', 'limit_sets', 'CBED', 'Лимиты'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'limit_sets');
