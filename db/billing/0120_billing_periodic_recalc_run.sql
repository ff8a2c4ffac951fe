-- The right to start the recalculation (verb "create").
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Перерасчет абонентской платы', 'RPERIODIC_SERVICES', 'C', 'Балансовые счета'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'RPERIODIC_SERVICES');
