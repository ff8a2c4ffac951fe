insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.position, v.remark
  from (values
  ('49.BVX_TR_PREFIX', 'Начало имени транка', 'C', 'TR_', 49, 'Имя нового транка начинается с этого текста'),
  ('49.OPER_CLIENT_GROUP', 'Группа клиентов-операторов', 'I', null, 50, 'Новые операторы входят в эту группу'),
  ('49.BVX_TR_SOURCE', 'Источник транков', 'I', null, 51,
   'Пусто - первый источник телефонии')) as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
on conflict (param_code) do nothing;
