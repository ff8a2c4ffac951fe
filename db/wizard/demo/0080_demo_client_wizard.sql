-- What the client creation wizard offers: the legal-form groups with their forms, banks and the
-- kinds of contact persons.
insert into client_form_groups (client_form_group_id, name, code) values
  (1, 'Физические лица', 'phys'), (2, 'Юридические лица', 'jur'), (3, 'Индивидуальные предприниматели', 'ip')
on conflict (client_form_group_id) do update set code = excluded.code;
insert into client_forms (client_form_id, name, client_form_group_id) values
  (11, 'Частное лицо', 1), (21, 'ООО', 2), (22, 'АО', 2), (23, 'ПАО', 2), (31, 'ИП', 3)
on conflict (client_form_id) do update set client_form_group_id = excluded.client_form_group_id;
insert into banks (bank_id, name, bik, corr_account) values
  (1, 'ПАО Сбербанк', '044525225', '30101810400000000225'),
  (2, 'АО «Альфа-Банк»', '044525593', '30101810200000000593'),
  (3, 'Банк ВТБ (ПАО)', '044525187', '30101810700000000187')
on conflict (bank_id) do nothing;
select setval('banks_seq', greatest((select max(bank_id) from banks), 1));
insert into contact_types (contact_type_id, name, position) values
  (1, 'Руководитель', 'Генеральный директор'), (2, 'Бухгалтерия', 'Главный бухгалтер'),
  (3, 'Технический специалист', 'Системный администратор')
on conflict (contact_type_id) do nothing;
select setval('contact_types_seq', greatest((select max(contact_type_id) from contact_types), 1));
