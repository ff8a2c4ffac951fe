-- A custom parameter of the staff groups, as the group card of bxAdmin shows it, with a value for
-- the operators; and bxAdmin's table import switched on.
insert into category_types (category_type, name) values ('J', 'Параметры групп сотрудников') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('J', 'personal_group_params') on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'J', 'Группа сотрудников', 'DEMO_PGRP'
 where not exists (select 1 from parameter_categories where code = 'DEMO_PGRP');
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select 'PGRP_PHONE', c.param_category_id, 'Телефон группы', 'C', 1 from parameter_categories c where c.code = 'DEMO_PGRP'
on conflict do nothing;
insert into personal_group_params (personal_group_id, param_code, value)
select g.personal_group_id, 'PGRP_PHONE', '+7 495 000-00-01' from personal_groups g
 where g.name = 'Операторы'
   and not exists (select 1 from personal_group_params p
                    where p.personal_group_id = g.personal_group_id and p.param_code = 'PGRP_PHONE');
insert into client_side_features (name, value) values ('IMPORT_TABLES', '1') on conflict do nothing;
