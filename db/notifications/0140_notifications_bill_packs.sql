-- Options of the mails the job writes.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position)
select v.code, c.param_category_id, v.name, 'C', v.def_value, v.position
  from (values
  ('bill_send_mail_header', 'Заголовок для e-mail', 'Рассылка счетов', 10),
  ('bill_send_mail_text', 'Текст для e-mail', 'Рассылка счетов', 11),
  ('bill_send_mail_copy', 'Копия на e-mail', null, 12),
  ('reply_to_email', 'E-Mail обратного адреса', null, 13))
       as v(code, name, def_value, position)
  join parameter_categories c on c.code = 'MAIL'
on conflict (param_code) do nothing;
