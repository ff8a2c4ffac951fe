insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, 'BCED', 'Импорт кодов и тарифов'
  from (values ('Таблицы AOT', 'aot_tables'), ('Импорт файлов для аналитики AOT', 'import_aot')) v(name, code)
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = v.code);
