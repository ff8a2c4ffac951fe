-- Rights that routines check but nothing registered: a right no row grants is refused, so a
-- routine behind an unregistered object would be closed to every staff member.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'CBED', v.area
  from (values ('Протоколы тарификации', 'protocols', 'Тарификация')) as v(obj_name, obj_code, area)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
