-- Three clients for the export files: a natural person with a structured address and one
-- number on two contracts, an organisation with free-text and structured addresses, bank
-- details and a contact text, and a natural person without contracts.
insert into wire_types (wire_type, name) values ('E', 'E-mail') on conflict do nothing;
insert into sorm_wire_kinds (wire_type, kind) values ('P', 'T'), ('N', 'I'), ('E', 'E') on conflict do nothing;
insert into parameter_types (param_code, param_category_id, name)
select c, (select param_category_id from parameter_categories where code = 'SYSTEM'), c
  from unnest(array['SORM_ABONENT', 'SORM_CONTACT', 'SORM_CL_PASSPORT', 'BANK_INN', 'BANK_R_ACCOUNT', 'BANK_NAME',
                    'WORK.PHONE', 'HOME.PHONE', 'SORM_PAYER', 'SORM_CONTR_NUM', 'IS_OPEN_MG_MN', 'SORM_LOGIN',
                    'SORM_TARIF', 'C_PASSERIES', 'C_PASNUMBER', 'SORM_NOTES', 'C_INN', 'SORM_ADDR_UST']) c
on conflict do nothing;

insert into clients (client_id, code, name, physical, legal_address_str, postal_address_str, remark) values
  (9101, 'Сидоров', 'Сидоров Пётр Ильич', 1, E'101000\x07260\x074351\x070\x0712\x0745\x07\x07', null,
   'Постоянный клиент'),
  (9102, 'Вектор-М', 'ООО «Вектор-М»', 0, 'г. Москва, ул. Лесная, д. 5',
   E'\x07260\x074352\x070\x0730\x07\x07\x07', null),
  (9103, 'Пустов', 'Пустов Иван', 1, null, null, null);
insert into client_params (client_id, param_code, value) values
  (9101, 'C_PASSERIES', '4510'), (9101, 'C_PASNUMBER', '123456'), (9101, 'WORK.PHONE', '+7 495 100-00-01'),
  (9102, 'SORM_ABONENT', 'ООО "Вектор-М" (Москва)'), (9102, 'BANK_INN', '7701000001'),
  (9102, 'BANK_NAME', 'ПАО Банк'), (9102, 'BANK_R_ACCOUNT', '40702810000000000001'), (9102, 'C_INN', '7701000001'),
  (9102, 'SORM_CONTACT', 'Орлов Олег Олегович 01.02.1980 84951112233 84951112234 orlov@vector.ru');
insert into contact_persons (person_id, client_id, last_name, first_name, sec_name)
values (9501, 9101, 'Сидорова', 'Анна', 'Петровна');
insert into person_contacts (person_id, param_code, value) values (9501, 'HOME.PHONE', '84950000001');
insert into accounts (account_id, client_id, account_cat, name, currency) values (9601, 9101, 'D', '9101-Д', 'RUB');

insert into client_contracts (contract_id, client_id, ident, begin_dt, end_dt, manager_id, remark) values
  (9201, 9101, 'Д-101', '2020-01-15', null, 1, null),
  (9202, 9102, 'Д-202', '2015-03-02', null, 2, 'Основной'),
  (9203, 9102, 'Д-203', '2019-06-01', '2023-12-31', null, null),
  (9204, 9101, 'Д-104', '2021-01-01', null, 1, null);
insert into contract_params (contract_id, param_code, value) values
  (9202, 'SORM_CONTR_NUM', 'В-2015/7'), (9202, 'SORM_PAYER', 'Орлов Олег Олегович'),
  (9203, 'SORM_ADDR_UST', 'Склад на Дмитровском ш.');
insert into service_groups (service_group_id, contract_id, name) values
  (9301, 9201, 'Связь'), (9302, 9202, 'Связь'), (9303, 9203, 'Склад'), (9304, 9204, 'Дача');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt, end_dt, remark) values
  (9401, 9301, '4951230001', 201, 'P', 'A', '2020-01-15', null, null),
  (9402, 9304, '4951230001', 201, 'P', 'A', '2021-01-01', '2024-03-04', null),
  (9403, 9302, '10.1.1.0 - 10.1.1.255', 202, 'N', 'A', '2021-05-05', null, 'Канал'),
  (9404, 9301, '10.2.0.7', 202, 'N', 'A', '2024-03-06', null, null),
  (9405, 9301, 'petr@example.ru', 202, 'E', 'A', '2020-02-01', null, null),
  (9406, 9303, '4951230002', 201, 'P', 'A', '2019-06-01', '2023-12-31', null);
insert into client_wire_params (wire_id, param_code, begin_date, end_date, value) values
  (9401, 'IS_OPEN_MG_MN', '2020-01-01', null, '1'),
  (9401, 'IS_OPEN_MG_MN', '2019-01-01', '2020-01-01', '9'),
  (9403, 'SORM_LOGIN', '2021-05-05', null, 'vector'),
  (9403, 'SORM_TARIF', '2021-05-05', null, '100 Мбит');
