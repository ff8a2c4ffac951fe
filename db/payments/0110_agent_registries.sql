-- Registries of balances and of accounts to close for the bank (7) and the payment agent (7, 9).
-- The period's ends are days: the balance is the one at the end of the last day. Clients of the
-- test group stay out; clients of no group are in.

-- The bank's service number in its registry 7.
insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select 'sberbank_reestr_7_service', c.param_category_id, 'Номер услуги в реестре 7 Сбербанка', 'C', 90,
       'Пишется в строку #SERVICE реестра 7-сальдо'
  from parameter_categories c where c.code = 'PAYMENTS'
on conflict (param_code) do nothing;

-- The event the exports of these registries are logged under.
insert into event_types (event_code, description) values ('EXPORT_REESTR', 'Экспорт реестра')
on conflict (event_code) do nothing;
