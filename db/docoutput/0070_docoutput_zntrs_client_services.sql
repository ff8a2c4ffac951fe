insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select '49.ZNTRS_ADD_WIRE_CHARGE', c.param_category_id, 'Плата за подключение номера', 'C', '0', 55,
       'Разовое списание с лицевого счёта абонента при подключении городского или 8800 номера'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;
