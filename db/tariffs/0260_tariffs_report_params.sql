insert into parameter_types (param_code, param_category_id, name, value_type, def_value, is_readonly, position, remark)
select v.code, c.param_category_id, v.name, 'B', '0', 0, v.position, v.remark
  from (values
  ('ask_print_parameters', 'Спрашивать значения параметров отчетов', 20,
   '1 - перед печатью документов показывать параметры отчетов'),
  ('ask_print_copies', 'Спрашивать количество копий документов', 21,
   '1 - перед печатью документов спрашивать количество копий'))
       as v(code, name, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
on conflict do nothing;
