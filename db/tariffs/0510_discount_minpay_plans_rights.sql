insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'CBED', 'Тарифы'
  from (values ('Группы планов скидок', 'discount_plan_groups'), ('Планы скидок', 'discount_plans'),
               ('Группы планов минимального платежа', 'minpaymt_plan_groups'),
               ('Планы минимального платежа', 'minpaymt_plans')) as v(obj_name, obj_code)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
