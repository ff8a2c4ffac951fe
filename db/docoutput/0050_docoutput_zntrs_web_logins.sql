insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select '31.SERVICE_NAMES', c.param_category_id, 'Договор служебных имён', 'I', 31,
       'Веб-логины этого договора - служебные имена оператора'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position)
select '49.LOGIN_QUARANTINE_DAYS', c.param_category_id, 'Дней карантина логина удалённого абонента', 'I', '90', 54
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select '49.ZNTRS_DELETE_AFTER_WARN_DAYS', c.param_category_id, 'Дней от предупреждения до удаления абонента', 'I', '30',
       56, 'Дата «К удалению» в списке абонентов'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;
