-- The programs' main windows may add the current client's wire names to their caption.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select 'show_wire_names_in_title', c.param_category_id, 'Имена линий клиента в заголовке окна', 'B', '0', 20,
       'Заголовок главного окна показывает имена линий текущего клиента'
  from parameter_categories c
 where c.code = 'SYSTEM'
on conflict (param_code) do nothing;
