-- The objects of the tables that only a granted right writes, as the programs check them for
-- their containers.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'CBED', v.area
  from (values ('Глобальные параметры', 'global_params', 'Администрирование'),
               ('Счета', 'bills', 'Счета'),
               ('Группы тарифных планов', 'tariff_plan_groups', 'Тарифы'),
               ('Тарифные планы', 'tariff_plans', 'Тарифы'),
               ('Тарифные планы группы', 'tariff_groups', 'Тарифы'),
               ('Строки тарифов', 'tariff_tables', 'Тарифы'),
               ('Коды строк тарифов', 'tariff_tables_phone_codes', 'Тарифы'),
               ('Группы планов начислений', 'charge_plan_groups', 'Тарифы'),
               ('Планы начислений', 'charge_plans', 'Тарифы'),
               ('Группы планов скидок', 'discount_plan_groups', 'Тарифы'),
               ('Планы скидок', 'discount_plans', 'Тарифы'),
               ('Группы планов минимального платежа', 'minpaymt_plan_groups', 'Тарифы'),
               ('Планы минимального платежа', 'minpaymt_plans', 'Тарифы')) as v(obj_name, obj_code, area)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);

-- Whatever earlier files granted the staff on tables, only this file's rules give writes.
do $$
declare
  t record;
begin
  for t in select c.relname from pg_class c
            where c.relnamespace = 'brovix'::regnamespace and c.relkind in ('r', 'p') loop
    execute format('revoke insert, update, delete, truncate on brovix.%I from brovix_staff', t.relname);
  end loop;
end
$$;
-- Rights administration is decided by the rights, not by membership of brovix_admin.
revoke insert, update, delete
  on personal, personal_groups, personal_groups_belongs, applications, user_app_belong_to,
     personal_group_apps, app_sec_verbs, app_sec_objects, app_sec, app_sec_cols, view_cols_access
  from brovix_admin;
