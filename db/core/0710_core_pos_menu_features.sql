-- The switches of bxPos's "Дополнительно" menu: each shows its commands when on. They start off;
-- an installation turns on what it uses.
insert into client_side_features (name, version, value, remark) values
  ('STORNO', 1, '0', 'Сторнирование платёжных документов из главного меню кассы'),
  ('REGISTER_SB', 1, '0', 'Реестры Сбербанка'),
  ('REGISTER_CITY', 1, '0', 'Реестры "Город"'),
  ('IMPORT_PAYMENTS', 1, '0', 'Импорт платежей из файлов'),
  ('UNKNOWN_PAYMENTS', 1, '0', 'Ошибочные платежи от платёжных агентов'),
  ('BAR_CODES', 1, '0', 'Оплата по штрих-кодам')
on conflict (name) do nothing;
