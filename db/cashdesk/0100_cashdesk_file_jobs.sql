insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select 'DOC_TYPES', c.param_category_id, 'Документы по e-mail', 'C', 40,
       'Коды типов документов через ";", которые клиент получает по почте'
  from parameter_categories c where c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.vt, v.dv, v.pos, v.remark
  from (values ('LE_EMAIL', 'Распечатки по e-mail', 'B', '0', 41, '1 - группа получает распечатки звонков по почте'),
               ('email_calls_rep', 'E-mail для распечаток', 'C', null, 42, null))
       v(code, name, vt, dv, pos, remark)
  join parameter_categories c on c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;
