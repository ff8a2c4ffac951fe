insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'C', null, v.position,
       'Представление, которое читает отчёт вместо встроенного запроса (пусто: встроенный запрос)'
  from (values
  ('all_client_payments_view', 'Представление отчёта "Платежи всех клиентов"', 101),
  ('all_bill_sums_view', 'Представление отчёта по сумме платежных документов всех клиентов', 102),
  ('all_client_balances_view', 'Представление отчёта "Баланс всех клиентов"', 103))
       as v(code, name, position)
  join parameter_categories c on c.code = 'SYSTEM'
on conflict (param_code) do nothing;
