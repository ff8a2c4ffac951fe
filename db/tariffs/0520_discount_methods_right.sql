-- The routines above check the methods' right: its object, as the programs check it for the
-- methods' container.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Методы расчета значений', 'discount_methods', 'CBED', 'Тарифы'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'discount_methods');
