-- Options of mailing payment documents from the program: the file name, splitting by packs or
-- files, the format, and whether the reply and copy addresses are the user's own.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.position, v.remark
  from (values
  ('bills_send_mail_file_name', 'Имя файла', 'C', 'bills', 14, null),
  ('bills_send_mail_separate_packs', 'Разбивать по комплектам', 'B', '0', 15,
   '1 - отдельное письмо на каждый комплект документов клиента'),
  ('bills_send_mail_separate_files', 'Разбивать по файлам', 'B', '0', 16,
   '1 - каждый документ отдельным файлом'),
  ('bill_send_mail_format', 'Формат файла', 'C', 'PDF', 17, null),
  ('bill_send_mail_reply_user_mail', 'Обратный адрес и копия - e-mail пользователя', 'B', '0', 18,
   '1 - обратный адрес и копия писем - e-mail пользователя, отправляющего документы'))
       as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'MAIL'
on conflict (param_code) do nothing;
