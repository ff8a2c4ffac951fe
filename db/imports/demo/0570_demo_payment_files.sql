-- Payment files for the demo staff: both groups import and settle them and register the
-- terminals' unidentified payments. A bank-client system with its import template for the demo
-- bank file (db/demo/bank_payments_2026-12.csv: 98 lines for demo accounts, 2 for none).
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join (values ('payment_files', 'C'), ('payment_files', 'E'), ('payment_files', 'D'), ('payment_files', 'B'),
               ('payment_file_lines', 'E'), ('reg_unknown_payment', 'C')) v(code, verb) on v.code = o.obj_code
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null
on conflict do nothing;

insert into payment_codes (payment_code, name, is_visible, check_uniq_payment) values
  ('BK', 'Банк-клиент (выписка)', 0, 1)
on conflict do nothing;

insert into import_templates (table_name, template_name, options)
values ('payment_file_lines', 'Выписка банка (CSV)',
        'file_format=txtcsv' || chr(7) || 'charset=win' || chr(7) || 'field_separator=;' || chr(7) ||
        'header_in_line=1' || chr(7) || 'skip_first_lines=1' || chr(7) || 'skip_count=1' || chr(7) ||
        'payment_code=BK' || chr(7))
on conflict do nothing;
insert into import_template_fields (import_template_id, field_name, position, is_checked, file_field, format)
select t.import_template_id, v.f, v.p, 1, v.ff, v.fmt
  from import_templates t,
       (values ('reestr_num', 1, 'Номер', null), ('create_dt', 2, 'Дата', 'dd.mm.yyyy'), ('summ', 3, 'Сумма', null),
               ('account_no', 4, 'Лицевой счёт', null), ('fio', 5, 'Плательщик', null), ('inn', 6, 'ИНН', null),
               ('payment_info', 7, 'Назначение платежа', null)) v(f, p, ff, fmt)
 where t.table_name = 'payment_file_lines' and t.template_name = 'Выписка банка (CSV)'
on conflict do nothing;

-- Two terminal payments the agent could not place.
insert into unknown_payment_docs (payment_dt, payment_sum, currency, name, payment_code, transaction_no, create_dt)
values (date_trunc('day', localtimestamp(0)) - interval '2 day', 500.00, 'RUB', 'Терминал 0412: счёт 7701', 'SB', 88120001,
        date_trunc('day', localtimestamp(0)) - interval '2 day'),
       (date_trunc('day', localtimestamp(0)) - interval '1 day', 1250.50, 'RUB', 'Терминал 0415: номер 4957001099', 'SB',
        88120002, date_trunc('day', localtimestamp(0)) - interval '1 day');
