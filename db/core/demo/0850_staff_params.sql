-- A custom parameter of the staff, as the staff card of bxAdmin shows it.
insert into category_types (category_type, name) values ('E', 'Параметры сотрудников') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('E', 'personal_params') on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'E', 'Сотрудник', 'DEMO_PRS'
 where not exists (select 1 from parameter_categories where code = 'DEMO_PRS');
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select 'PRS_ROOM', c.param_category_id, 'Кабинет', 'C', 1 from parameter_categories c where c.code = 'DEMO_PRS'
on conflict do nothing;
