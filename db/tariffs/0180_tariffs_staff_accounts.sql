-- The rights that bxAdmin (the application "Brovix3.Admin") checks on the server.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select a.application_id, v.obj_name, v.obj_code, v.verbs, v.area
  from applications a,
       (values ('Сотрудники', 'personal', 'CBED', 'Сотрудники'),
               ('Права доступа', 'app_sec', 'BE', 'Безопасность')) as v(obj_name, obj_code, verbs, area)
 where a.name = 'Brovix3.Admin'
   and not exists (select 1 from app_sec_objects o
                    where o.application_id = a.application_id and o.obj_code = v.obj_code);
