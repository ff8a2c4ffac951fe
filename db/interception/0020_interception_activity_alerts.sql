insert into parameter_types (param_code, param_category_id, name, value_type, def_value, is_readonly, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.def_value, 0, v.position, null
  from (values
  ('MSG_ACTIVITY_VARS', 'Параметры шаблона оповещения об активности',
   E'%GROUP%    - группа услуг\n%DATE%     - проверенные сутки\n%VALUE%    - трафик за сутки\n%AVERAGE%  - эталонное значение\n%PRC%      - отклонение, %\n%DAYS%     - дней в эталоне', 40),
  ('MSG_ACTIVITY_INC', 'Шаблон оповещения о повышении активности',
   'Группа услуг %GROUP%: трафик за %DATE% %VALUE% выше эталона %AVERAGE% на %PRC%%', 41),
  ('MSG_ACTIVITY_DEC', 'Шаблон оповещения о понижении активности',
   'Группа услуг %GROUP%: трафик за %DATE% %VALUE% ниже эталона %AVERAGE% на %PRC%%', 42),
  ('activity_email', 'Адреса оповещения об активности по умолчанию', null, 43)) as v(code, name, def_value, position)
  cross join parameter_categories c
 where c.code = 'SYSTEM'
on conflict do nothing;
