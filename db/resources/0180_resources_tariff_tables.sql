alter table zones add column if not exists call_type char(1);

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Таблицы тарификации', 'tariff_tables', 'BCED', 'Тарифы'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'tariff_tables');
