insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.position, v.remark
  from (values
  ('use_bill_date_in_doc_date_1C', 'Дата документа в 1С - дата выставления', 'I', '0', 40,
   '1 - DOC_DATE из даты выставления, иначе из конца периода'),
  ('c1_use_custom_view', 'Представление для экспорта в 1С', 'C', null, 41,
   'Имя представления этой схемы; пусто - стандартная таблица экспорта'),
  ('c1_file_name_fmt', 'Имя файла экспорта в 1С', 'C', null, 42,
   'Образец имени: {beg}, {end} - период (ггггммдд), {date} - рабочая дата'))
       as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);
