-- Demo clients of a small operator: persons and companies of Moscow and its region, with their
-- contracts, service groups, services, resources (phone numbers, logins, IP addresses), balance
-- accounts with payments and bills, contact persons, contacts, parameters, notes, complaints,
-- web users and a chain of clients that replaced one another. Reference rows that another demo
-- file may bring as well are added only when missing; the clients are told apart by their
-- export codes ("EX-2001" ...).

-- The operator takes requests and runs a self-care site.
insert into client_side_features (name, value, remark) values
  ('COMPLAINTS', '1', 'Обращения клиентов'), ('CLIENT_WEB', '1', 'Личный кабинет')
on conflict (name) do update set value = excluded.value;

insert into client_types (client_type_id, name, color) values
  (201, 'Физическое лицо', null), (202, 'Юридическое лицо', null), (203, 'VIP', 255)
on conflict do nothing;
insert into client_state_types (client_state_id, name, color, code, is_enable) values
  (201, 'Активный', null, 'ACTIVE', 1), (202, 'Приостановлен', 8421504, 'SUSPENDED', 1),
  (203, 'Расторгнут', 8421504, 'CLOSED', 0)
on conflict do nothing;
insert into client_groups (client_group_id, name) values
  (201, 'Корпоративные'), (202, 'Частные'), (203, 'Бюджетные организации')
on conflict do nothing;
insert into contract_state_types (contract_state_id, name, code) values (6, 'Действует', 'ACTIVE')
on conflict do nothing;
insert into service_classes (service_class, name, wire_types) values
  ('T', 'Телефония', 'PR'), ('I', 'Интернет', 'LN')
on conflict do nothing;
insert into accounting_types (accounting_type, name) values ('C', 'Периодические'), ('T', 'Тарифы')
on conflict do nothing;
insert into service_types (service_type_id, name, accounting_type, service_class) values
  (201, 'Абонентская плата за телефон', 'C', 'T'), (202, 'Местная связь', 'T', 'T'),
  (203, 'Доступ в Интернет', 'C', 'I'), (204, 'Выделенный IP-адрес', 'C', 'I')
on conflict do nothing;
insert into wire_types (wire_type, name) values
  ('P', 'Телефонный номер'), ('R', 'Блок номеров'), ('L', 'Логин'), ('N', 'IP-адрес'), ('K', 'PIN-карта')
on conflict do nothing;
update wire_types set search_type = 'D' where wire_type = 'R';
update wire_types set search_type = 'I' where wire_type = 'N';
update wire_types set can_gen_pincode = 1 where wire_type = 'K';
insert into wire_type_states (state_id, name, code, is_enable) values ('A', 'Активен', 'ACTIVE', 1)
on conflict do nothing;
insert into sources (source_id, name, service_class) values
  (201, 'АТС Центральная', 'T'), (202, 'BRAS Север', 'I')
on conflict do nothing;
insert into account_cats (account_cat, name) values ('D', 'Дебетовый'), ('S', 'Сервисный'), ('W', 'Кошелёк')
on conflict do nothing;
insert into doc_types (doc_type_id, name) values (201, 'Счёт'), (202, 'Акт')
on conflict do nothing;
insert into known_buildings (known_building_id, name, address) values
  (201, 'БЦ «Северный»', 'г. Москва, ул. Новослободская, д. 23'),
  (202, 'ЖК «Солнечный»', 'г. Химки, ул. Лавочкина, д. 5')
on conflict do nothing;
insert into companies (company_id, name) values (201, 'ООО «Бровикс Телеком»') on conflict do nothing;
insert into company_info (company_info_id, company_id, code, is_default, ceo_name) values
  (201, 201, 'Бровикс Телеком', 1, 'Петров Пётр Петрович')
on conflict do nothing;
insert into note_categories (note_category_id, name) values (201, 'Общая'), (202, 'Финансы')
on conflict do nothing;
insert into bxclients_custom_filter (filter_id, name, where_condition) values
  (201, 'Только юридические лица', 'c.physical = 0'),
  (202, 'С выделенным менеджером', 'c.manager_id is not null')
on conflict do nothing;

insert into category_types (category_type, name) values ('K', 'Контакты'), ('P', 'Параметры объектов')
on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select v.t, v.n, v.c from (values ('K', 'Контакты', 'DEMO_CONTACTS'), ('P', 'Параметры', 'DEMO_PARAMS')) v(t, n, c)
 where not exists (select 1 from parameter_categories p where p.code = v.c);
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.pos
  from (values
    ('PHONE', 'DEMO_CONTACTS', 'Телефон', 1), ('EMAIL', 'DEMO_CONTACTS', 'E-mail', 2),
    ('PASSPORT', 'DEMO_PARAMS', 'Паспорт', 3), ('OKPO', 'DEMO_PARAMS', 'ОКПО', 4),
    ('SG_SPEED', 'DEMO_PARAMS', 'Скорость доступа', 5), ('WIRE_MAC', 'DEMO_PARAMS', 'MAC-адрес', 6),
    ('cc_debt_sent_dt', 'DEMO_PARAMS', 'Дата отправки уведомления', 7),
    ('cc_debt_received_dt', 'DEMO_PARAMS', 'Дата получения уведомления', 8),
    ('cc_debt_pay_dt', 'DEMO_PARAMS', 'Дата погашения задолженности', 9),
    ('cc_debt_status', 'DEMO_PARAMS', 'Состояние задолженности', 10),
    ('cc_debt_remark', 'DEMO_PARAMS', 'Примечание к задолженности', 11)) v(code, cat, name, pos)
  join parameter_categories c on c.code = v.cat
on conflict do nothing;

-- The clients: short name, official name, person, type, state, group, manager, legal and postal
-- addresses, remark.
create temp table demo_clients (
  n integer primary key, code varchar, name varchar, physical smallint, type_id bigint, state_id bigint,
  group_id bigint, manager varchar, legal varchar, postal varchar, remark varchar, building bigint
) on commit drop;
insert into demo_clients values
  (1, 'Ромашка', 'Общество с ограниченной ответственностью «Ромашка»', 0, 202, 201, 201, 'IVANOV',
   'г. Москва, ул. Тверская, д. 7, офис 12', 'г. Москва, а/я 15', 'Оплата по счёту до 10-го числа', 201),
  (2, 'Северсталь-Связь', 'АО «Северсталь-Связь»', 0, 203, 201, 201, 'PETROV',
   'г. Москва, ул. Новослободская, д. 23', null, null, 201),
  (3, 'Иванов С.П.', 'Иванов Сергей Петрович', 1, 201, 201, 202, null,
   'г. Москва, ул. Лесная, д. 4, кв. 18', null, null, null),
  (4, 'Кузнецова М.А.', 'Кузнецова Мария Александровна', 1, 201, 201, 202, 'IVANOV',
   'г. Химки, ул. Лавочкина, д. 5, кв. 101', null, null, 202),
  (5, 'Смит & Партнёры', 'ООО «Смит & Партнёры» <юридические услуги>', 0, 202, 201, 201, 'IVANOV',
   'г. Москва, Пресненская наб., д. 12', 'г. Москва, Пресненская наб., д. 12, этаж 40',
   'Директор просит звонить после <b>14:00</b> & не раньше', null),
  (6, 'Школа № 1287', 'ГБОУ «Школа № 1287»', 0, 202, 201, 203, 'PETROV',
   'г. Москва, ул. Вавилова, д. 38', null, null, null),
  (7, 'Попов А.В.', 'Попов Андрей Викторович', 1, 201, 202, 202, null,
   'г. Москва, ул. Профсоюзная, д. 56, кв. 7', null, 'Временно приостановлен по заявлению', null),
  (8, 'Скидка 50%', 'ООО «Скидка 50%»', 0, 202, 201, 201, null,
   'г. Москва, ул. Арбат, д. 20', null, null, null),
  (9, 'О''Брайен Д.', 'О''Брайен Дэниел', 1, 201, 201, 202, null,
   'г. Москва, ул. Остоженка, д. 3, кв. 2', null, null, null),
  (10, 'Васильев Е.Н.', 'Васильев Евгений Николаевич', 1, 201, 201, 202, 'IVANOV',
   'г. Москва, ул. Садовая-Кудринская, д. 11, кв. 40', null, null, null),
  (11, 'ТехноСервис', 'ООО «ТехноСервис»', 0, 202, 201, 201, 'PETROV',
   'г. Зеленоград, корп. 1130', null, null, null),
  (12, 'Морозова Е.И.', 'Морозова Елена Игоревна', 1, 201, 201, 202, null,
   'г. Москва, ул. Гарибальди, д. 15, кв. 9', null, null, null),
  (13, 'Поликлиника № 3', 'ГБУЗ «Городская поликлиника № 3»', 0, 202, 201, 203, 'IVANOV',
   'г. Москва, 1-я Владимирская ул., д. 33', null, null, null),
  (14, 'Новиков Д.С.', 'Новиков Дмитрий Сергеевич', 1, 201, 203, 202, null,
   'г. Москва, ул. Миклухо-Маклая, д. 42, кв. 77', null, 'Договор расторгнут, долг передан взыскателю', null),
  (15, 'Лебедев И.К.', 'Лебедев Игорь Константинович', 1, 201, 201, 202, null,
   'г. Королёв, пр-т Космонавтов, д. 9, кв. 3', null, null, null),
  (16, 'Грузовик-Транс', 'ООО «Грузовик-Транс»', 0, 202, 201, 201, 'PETROV',
   'г. Москва, Варшавское ш., д. 125', null, null, null),
  (17, 'Соколова Т.В.', 'Соколова Татьяна Владимировна', 1, 201, 201, 202, null,
   'г. Москва, ул. Удальцова, д. 17, кв. 55', null, null, null),
  (18, 'Фарм-Плюс', 'ООО «Фарм-Плюс»', 0, 202, 201, 201, 'IVANOV',
   'г. Москва, ул. Бутлерова, д. 2', null, null, 201),
  (19, 'Егоров П.А.', 'Егоров Павел Алексеевич', 1, 201, 201, 202, null,
   'г. Мытищи, ул. Колпакова, д. 10, кв. 21', null, null, null),
  (20, 'Волкова Н.С.', 'Волкова Наталья Сергеевна', 1, 201, 201, 202, null,
   'г. Москва, ул. Молодёжная, д. 4, кв. 12', null, null, null),
  (21, 'Альфа-Строй', 'АО «Альфа-Строй»', 0, 202, 201, 201, 'PETROV',
   'г. Москва, ул. Большая Ордынка, д. 40', null, null, null),
  (22, 'Зайцев Р.М.', 'Зайцев Роман Михайлович', 1, 201, 201, 202, null,
   'г. Москва, ул. Ткацкая, д. 1, кв. 30', null, null, null),
  (23, 'Библиотека им. Чехова', 'ГБУК «Библиотека им. А. П. Чехова»', 0, 202, 201, 203, null,
   'г. Москва, Страстной б-р, д. 8', null, null, null),
  (24, 'Павлова О.Д.', 'Павлова Ольга Дмитриевна', 1, 201, 201, 202, null,
   'г. Москва, ул. Шаболовка, д. 34, кв. 8', null, null, null),
  -- A shop that changed hands twice: each new owner took over the line as a new client.
  (25, 'Уголёк (2019)', 'ИП Семёнов Олег Ильич (магазин «Уголёк»)', 1, 201, 203, 202, null,
   'г. Москва, ул. Нижегородская, д. 70', null, 'Первый владелец магазина', null),
  (26, 'Уголёк (2022)', 'ИП Семёнова Ирина Олеговна (магазин «Уголёк»)', 1, 201, 203, 202, null,
   'г. Москва, ул. Нижегородская, д. 70', null, null, null),
  (27, 'Уголёк', 'ООО «Уголёк»', 0, 202, 201, 201, 'IVANOV',
   'г. Москва, ул. Нижегородская, д. 70', null, null, null),
  (28, 'Федоров К.Л.', 'Федоров Кирилл Львович', 1, 201, 201, 202, null,
   'г. Москва, ул. Никулинская, д. 27, кв. 61', null, null, null),
  (29, 'Медиа-Групп', 'ООО «Медиа-Групп»', 0, 202, 201, 201, 'PETROV',
   'г. Москва, ул. Правды, д. 24', null, null, null),
  (30, 'Орлова А.А.', 'Орлова Анастасия Андреевна', 1, 201, 201, 202, null,
   'г. Москва, ул. Вешняковская, д. 18, кв. 14', null, null, null);

insert into clients (code, name, physical, client_type_id, state_id, client_group_id, manager_id,
                     legal_address_str, postal_address_str, remark, export_code, known_building_id,
                     begin_dt, company_info_id, company_id)
select d.code, d.name, d.physical, d.type_id, d.state_id, d.group_id, p.personal_id,
       d.legal, d.postal, d.remark, 'EX-' || (2000 + d.n), d.building,
       date '2019-01-01' + (d.n * 37) % 1500, 201, 201
  from demo_clients d left join personal p on p.user_login = d.manager
 order by d.n;
-- The card shows the formatted twin of each address, which the card keeps in step on edits.
update clients set legal_address_fmt = bvx_fmt.address(legal_address_str),
                   postal_address_fmt = bvx_fmt.address(postal_address_str)
 where export_code like 'EX-%';

-- The chain of the shop: the 2022 owner replaced the first one, the company the second.
update clients c set prev_client_id = (select client_id from clients where export_code = 'EX-2025'),
                     begin_dt = date '2022-03-01'
 where c.export_code = 'EX-2026';
update clients c set prev_client_id = (select client_id from clients where export_code = 'EX-2026'),
                     begin_dt = date '2024-06-01'
 where c.export_code = 'EX-2027';
update clients set begin_dt = date '2019-05-01', end_dt = date '2022-02-28' where export_code = 'EX-2025';
update clients set end_dt = date '2024-05-31' where export_code = 'EX-2026';
update clients set delivery_address_str = 'г. Москва, ул. Тверская, д. 7, склад 2' where export_code = 'EX-2001';

insert into clients_groups_belongs (client_id, client_group_id)
select client_id, 203 from clients where export_code in ('EX-2002', 'EX-2011');

-- One contract per client, a second one for the companies; contracts of the closed client ended.
insert into client_contracts (client_id, ident, export_code, begin_dt, end_dt, manager_id, economist_id,
                              contract_no, known_building_id, company_info_id, company_id)
select c.client_id, 'Д-' || to_char(c.begin_dt, 'YYYY') || '/' || lpad(d.n::text, 4, '0'),
       'CNT-' || (2000 + d.n), c.begin_dt,
       case when d.state_id = 203 then c.begin_dt + 700 end,
       c.manager_id,
       case when d.physical = 0 then (select personal_id from personal where user_login = 'PETROV') end,
       lpad(d.n::text, 6, '0'), d.building, 201, 201
  from clients c join demo_clients d on c.export_code = 'EX-' || (2000 + d.n);
insert into client_contracts (client_id, ident, export_code, begin_dt, manager_id, contract_no, company_info_id, company_id)
select c.client_id, 'ДС-' || lpad(d.n::text, 4, '0') || '/И', 'CNT-' || (2100 + d.n), c.begin_dt + 90,
       c.manager_id, lpad((100 + d.n)::text, 6, '0'), 201, 201
  from clients c join demo_clients d on c.export_code = 'EX-' || (2000 + d.n)
 where d.physical = 0;

-- A service group per contract: telephony on the main contracts, internet on the second ones
-- and for every third person.
insert into service_groups (contract_id, name, service_class, begin_dt, end_dt, company_info_id, company_id)
select cc.contract_id, 'Телефония ' || c.code, 'T', cc.begin_dt, cc.end_dt, 201, 201
  from client_contracts cc join clients c on c.client_id = cc.client_id
 where cc.export_code between 'CNT-2001' and 'CNT-2099';
insert into service_groups (contract_id, name, service_class, begin_dt, company_info_id, company_id)
select cc.contract_id, 'Интернет ' || c.code, 'I', cc.begin_dt, 201, 201
  from client_contracts cc join clients c on c.client_id = cc.client_id
  join demo_clients d on c.export_code = 'EX-' || (2000 + d.n)
 where cc.export_code between 'CNT-2101' and 'CNT-2199'
    or (cc.export_code between 'CNT-2001' and 'CNT-2099' and d.physical = 1 and d.n % 3 = 0);

insert into services (service_group_id, service_type_id, begin_dt, end_dt, currency)
select sg.service_group_id, case sg.service_class when 'T' then 201 else 203 end, sg.begin_dt, sg.end_dt, 'RUB'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code like 'CNT-2%';
insert into services (service_group_id, service_type_id, begin_dt, end_dt, currency)
select sg.service_group_id, 202, sg.begin_dt, sg.end_dt, 'RUB'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code like 'CNT-2%' and sg.service_class = 'T';

-- Balance accounts: one per contract.
insert into accounts (client_id, contract_id, account_cat, account_type, name, remark, currency, balance, company_info_id, company_id)
select cc.client_id, cc.contract_id, 'D', null, 'ЛС-' || (100000 + substr(cc.export_code, 5)::integer),
       'Лицевой счёт по договору ' || cc.ident, 'RUB', 0, 201, 201
  from client_contracts cc
 where cc.export_code like 'CNT-2%';
update accounts set remark = E'Счёт открыт по письму № 15\\2026 от 01.12.2026'
 where contract_id = (select contract_id from client_contracts where export_code = 'CNT-2030');
update service_groups sg set account_id = a.account_id
  from accounts a where a.contract_id = sg.contract_id and a.name like 'ЛС-1%';

-- Resources: a number for every telephony group, a login for every internet group, an IP
-- address for the internet groups of companies, a block of numbers and a subnet for two of them.
insert into client_wires (service_group_id, account_id, name, source_id, wire_type, begin_dt, end_dt, state_id, remark)
select sg.service_group_id, sg.account_id, '495' || lpad((7001000 + substr(cc.export_code, 5)::integer)::text, 7, '0'),
       201, 'P', sg.begin_dt, sg.end_dt, 'A', 'Основной номер'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code like 'CNT-2%' and sg.service_class = 'T';
insert into client_wires (service_group_id, account_id, name, source_id, wire_type, begin_dt, state_id, remark)
select sg.service_group_id, sg.account_id, 'user_' || substr(cc.export_code, 5), 202, 'L', sg.begin_dt, 'A', 'Логин PPPoE'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code like 'CNT-2%' and sg.service_class = 'I';
insert into client_wires (service_group_id, account_id, name, source_id, wire_type, begin_dt, state_id, remark)
select sg.service_group_id, sg.account_id, '10.20.' || (substr(cc.export_code, 5)::integer % 256) || '.1', 202, 'N',
       sg.begin_dt, 'A', 'Выделенный адрес'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code between 'CNT-2101' and 'CNT-2199' and sg.service_class = 'I';
insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id, remark)
select sg.service_group_id, '4957002000-4957002099', 201, 'R', sg.begin_dt, 'A', 'Блок номеров офиса'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code = 'CNT-2002' and sg.service_class = 'T';
insert into client_wires_ext (wire_id, range_from, range_to)
select wire_id, 4957002000, 4957002099 from client_wires where name = '4957002000-4957002099';
insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id, remark)
select sg.service_group_id, '192.168.50.0/24', 202, 'N', sg.begin_dt, 'A', 'Подсеть офиса'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code = 'CNT-2111' and sg.service_class = 'I';
insert into client_wires_ext (wire_id, range_from, range_to)
select wire_id, ip_to_num('192.168.50.0'), ip_to_num('192.168.50.255') from client_wires where name = '192.168.50.0/24';
insert into client_wire_params (wire_id, param_code, begin_date, value)
select w.wire_id, 'WIRE_MAC', w.begin_dt, '00:1A:2B:3C:' || lpad(to_hex(w.wire_id % 256), 2, '0') || ':01'
  from client_wires w where w.wire_type = 'L';

insert into service_group_params (service_group_id, param_code, value)
select sg.service_group_id, 'SG_SPEED', case when sg.name like '%Ромашка%' then '500 Мбит/с' else '100 Мбит/с' end
  from service_groups sg where sg.service_class = 'I' and sg.name like 'Интернет %';

-- Contact persons of the companies and contacts.
insert into contact_persons (client_id, last_name, first_name, sec_name, position)
select c.client_id, v.l, v.f, v.s, v.p
  from (values ('EX-2001', 'Сидорова', 'Анна', 'Викторовна', 'Главный бухгалтер'),
               ('EX-2001', 'Громов', 'Виктор', 'Павлович', 'Директор'),
               ('EX-2002', 'Белов', 'Артём', 'Игоревич', 'Начальник ИТ-отдела'),
               ('EX-2005', 'Смит', 'Джон', null, 'Управляющий партнёр'),
               ('EX-2006', 'Ковалёва', 'Ирина', 'Петровна', 'Директор школы'),
               ('EX-2016', 'Тарасов', 'Олег', 'Николаевич', 'Диспетчер')) v(code, l, f, s, p)
  join clients c on c.export_code = v.code;
insert into person_contacts (person_id, param_code, value)
select cp.person_id, 'EMAIL', lower(v.e)
  from contact_persons cp join (values ('Сидорова', 'sidorova@romashka.ru'), ('Белов', 'belov@sstal-svyaz.ru'),
                                       ('Смит', 'j.smith@smith-partners.ru')) v(l, e) on v.l = cp.last_name;
insert into client_contacts (client_id, param_code, value)
select c.client_id, 'PHONE', '+7 (495) ' || lpad((1000000 + d.n * 7919)::text, 7, '0')
  from clients c join demo_clients d on c.export_code = 'EX-' || (2000 + d.n);
insert into client_contacts (client_id, param_code, value)
select c.client_id, 'EMAIL', v.e
  from (values ('EX-2001', 'info@romashka.ru'), ('EX-2002', 'office@sstal-svyaz.ru'),
               ('EX-2011', 'support@technoservice.ru')) v(code, e)
  join clients c on c.export_code = v.code;
insert into client_params (client_id, param_code, value)
select c.client_id, 'PASSPORT', '45' || lpad((d.n * 3)::text, 2, '0') || ' ' || lpad((100000 + d.n * 4111)::text, 6, '0')
  from clients c join demo_clients d on c.export_code = 'EX-' || (2000 + d.n)
 where d.physical = 1;
insert into client_params (client_id, param_code, value)
select c.client_id, 'OKPO', lpad((40000000 + d.n * 1237)::text, 8, '0')
  from clients c join demo_clients d on c.export_code = 'EX-' || (2000 + d.n)
 where d.physical = 0;

-- Debt notices on the contract of the closed client.
insert into contract_params (contract_id, param_code, value)
select cc.contract_id, v.code, v.value
  from client_contracts cc,
       (values ('cc_debt_sent_dt', '15.10.2026'), ('cc_debt_received_dt', '22.10.2026'),
               ('cc_debt_status', 'Передано взыскателю'), ('cc_debt_remark', 'Долг 4 312,50 руб. & пени')) v(code, value)
 where cc.export_code = 'CNT-2014';
insert into contract_params (contract_id, param_code, value)
select cc.contract_id, 'cc_debt_status', 'Уведомление готовится'
  from client_contracts cc where cc.export_code = 'CNT-2007';
insert into contract_params (contract_id, param_code, value)
select cc.contract_id, v.code, v.value
  from client_contracts cc,
       (values ('cc_debt_sent_dt', '02.12.2026'), ('cc_debt_status', 'Уведомление отправлено'),
               ('cc_debt_remark', 'Долг прежнего владельца')) v(code, value)
 where cc.export_code = 'CNT-2027';

-- Payments and bills of the last three months on every account.
-- Each is made whole: its client, its account and the VAT of its two lines (db/payments/demo/0350_demo_bills_search.sql).
insert into bills (client_id, account_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, total_sum,
                   nds_sum, bill_number, bill_base)
select cc.client_id, sg.account_id, sg.contract_id, sg.service_group_id, 201, m.b,
       (m.b + interval '1 month' - interval '1 day')::timestamp(0), m.b + interval '1 month',
       case sg.service_class when 'T' then 450 else 690 end,
       case sg.service_class when 'T' then round(0.6 * 450 / 6, 2) + round(0.4 * 450 / 6, 2)
                             else round(0.6 * 690 / 6, 2) + round(0.4 * 690 / 6, 2) end,
       'Б-' || lpad((sg.service_group_id * 10 + m.k)::text, 6, '0'),
       'Услуги связи за ' || (array['сентябрь', 'октябрь', 'ноябрь'])[m.k] || ' 2026 г.'
  from service_groups sg
  join client_contracts cc on cc.contract_id = sg.contract_id
  cross join (values (1, timestamp '2026-09-01'), (2, timestamp '2026-10-01'), (3, timestamp '2026-11-01')) m(k, b)
 where cc.export_code like 'CNT-2%' and cc.end_dt is null;
insert into joper (account_id, oper_dt, amount, bill_id)
select sg.account_id, b.bill_date, -b.total_sum, b.bill_id
  from bills b join service_groups sg on sg.service_group_id = b.service_group_id
 where sg.account_id is not null and b.bill_base like 'Услуги связи за %';
insert into joper (account_id, oper_dt, amount, payment_doc_id)
select a.account_id, timestamp '2026-09-05' + (m.k || ' month')::interval, 1200, 900000 + a.account_id * 10 + m.k
  from accounts a cross join generate_series(0, 2) m(k)
 where a.name like 'ЛС-1%';
update accounts a set balance = (select coalesce(sum(j.amount), 0) from joper j where j.account_id = a.account_id)
 where a.name like 'ЛС-1%';

-- Requests, web users and notes.
insert into complaints (client_id, create_dt, subject)
select c.client_id, ('2026-11-0' || (1 + d.n % 9) || ' 10:00')::timestamp, v.s
  from clients c join demo_clients d on c.export_code = 'EX-' || (2000 + d.n)
  join (values (1, 'Нет гудка на линии'), (3, 'Низкая скорость Интернета'), (7, 'Перерасчёт за простой'),
               (14, 'Несогласие с суммой долга')) v(n, s) on v.n = d.n;
insert into www_users (login, password, contract_id, client_id, fio)
select v.l, null, cc.contract_id, cc.client_id, c.name
  from (values ('romashka_lk', 'CNT-2001'), ('ivanov_sp', 'CNT-2003'), ('smith_partners', 'CNT-2005')) v(l, cnt)
  join client_contracts cc on cc.export_code = v.cnt
  join clients c on c.client_id = cc.client_id;
insert into www_users (login, password, service_group_id, fio)
select 'sstal_noc', null, sg.service_group_id, 'Дежурная смена'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code = 'CNT-2002';

insert into notes (link_name, link_id, note_category_id, body, is_public, create_dt)
select 'CLIENTS', c.client_id, v.cat, v.body, v.pub, v.dt
  from (values
    ('EX-2001', 201, 'Клиент просит присылать счета на e-mail бухгалтерии', 1, timestamp '2026-10-02 11:20'),
    ('EX-2001', 202, E'Согласована рассрочка долга\r\nПлатежи по 5 000 руб. до 15-го числа, последний платёж в феврале', 1,
     timestamp '2026-11-12 16:05'),
    ('EX-2001', 201, 'Внутренняя пометка: не звонить до 10:00', 0, timestamp '2026-11-20 09:00'),
    ('EX-2005', 201, 'Подписать дополнительное соглашение <срочно> & отправить курьером', 1, timestamp '2026-11-25 14:30'),
    ('EX-2007', 201, 'Приостановка по заявлению до 01.02.2027', 0, timestamp '2026-12-01 10:00'),
    ('EX-2027', 201, 'Новый владелец магазина, договор переоформлен', 1, timestamp '2024-06-01 12:00')
  ) v(code, cat, body, pub, dt)
  join clients c on c.export_code = v.code;
insert into notes (link_name, link_id, note_category_id, body, is_public, create_dt)
select 'CONTACT_PERSONS', cp.person_id, 201, 'Предпочитает связь по e-mail', 1, timestamp '2026-09-15 13:00'
  from contact_persons cp where cp.last_name = 'Сидорова';
insert into notes (link_name, link_id, note_category_id, body, is_public, create_dt)
select 'CLIENT_CONTRACTS', cc.contract_id, 202, 'Договор продлён на 2027 год', 1, timestamp '2026-12-10 15:45'
  from client_contracts cc where cc.export_code = 'CNT-2001';
