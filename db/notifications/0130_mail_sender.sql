-- Settings of the mail sender (bxMailSender), which takes the queued mails of brovix.mail_queue
-- to an SMTP server. Without "mail_smtp_server" it delivers to the server it was started with
-- (tools/bxdb starts it with the local test sink).
insert into parameter_categories (category_type, name, code)
select 'G', 'Почта', 'MAIL' where not exists (select 1 from parameter_categories where code = 'MAIL');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.position, v.remark
  from (values
  ('mail_smtp_server', 'SMTP-сервер', 'C', null, 1, 'Имя или адрес сервера, через ":" порт (по умолчанию 25)'),
  ('mail_smtp_tls', 'Шифрование SMTP', 'I', '0', 2, '0 - нет, 1 - STARTTLS, 2 - TLS'),
  ('mail_sender_address', 'Адрес отправителя', 'C', null, 3, 'Для писем, в которых отправитель не указан'))
       as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'MAIL'
on conflict (param_code) do nothing;
