-- Demo document templates: two groups, the old bill template filed in one of them, a few
-- parameter codes, and the rights of both demo groups.
insert into doc_template_groups (doc_template_group_id, parent_id, name) values
  (9501, null, 'Счета'), (9502, 9501, 'Корпоративные клиенты')
on conflict do nothing;
select setval('doc_template_groups_seq', greatest((select max(doc_template_group_id) from doc_template_groups), 1));
update doc_templates set doc_template_group_id = 9501, ext = 'tex', remark = 'Счёт в формате TeX'
 where doc_template_id = 9501;
insert into template_params (templ_param_code, db_table, db_field, remark) values
  ('bill_num', 'bills', 'bill_number', 'Номер документа'),
  ('bill_date', 'bills', 'bill_date', 'Дата документа'),
  ('client_name', 'clients', 'name', 'Наименование клиента')
on conflict do nothing;
insert into doc_template_params (templ_param_code, doc_template_id, doc_print_code)
select v.code, v.tmpl, null
  from (values ('bill_num', 9501::bigint), ('bill_date', null), ('client_name', null)) v(code, tmpl)
 where not exists (select 1 from doc_template_params);

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join (values ('B'), ('C'), ('E'), ('D')) v(verb)
 where o.obj_code = 'doc_templates' and o.application_id is null
on conflict do nothing;

-- An additional parameter of the templates: its own category type, so it shows only there.
insert into category_types (category_type, name) values ('T', 'Параметры шаблонов документов') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('T', 'doc_templ_params') on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'T', 'Шаблон документа', 'DEMO_TPL'
 where not exists (select 1 from parameter_categories where code = 'DEMO_TPL');
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select 'TPL_SIGN_CITY', c.param_category_id, 'Город подписания', 'C', 1
  from parameter_categories c where c.code = 'DEMO_TPL'
on conflict do nothing;
