-- The right to make notifications (the bulk commands check it on the server).
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Оповещения клиентов', 'notifications', 'BCED', 'Оповещения'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'notifications');
