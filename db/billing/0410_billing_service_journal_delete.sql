-- The right to delete operations of the service journal ("delete" on soper); the routine that
-- deletes them is defined with the registration times of usage records.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Операции операционного счета', 'soper', 'D', 'Балансовые счета'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'soper');
