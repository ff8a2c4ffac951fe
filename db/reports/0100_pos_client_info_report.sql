insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select a.application_id, 'Отчет о клиенте', 'client_info_report', 'BE', 'Клиенты'
  from applications a
 where a.name = 'Brovix3.POS'
   and not exists (select 1 from app_sec_objects o where o.obj_code = 'client_info_report'
                      and o.application_id = a.application_id);
