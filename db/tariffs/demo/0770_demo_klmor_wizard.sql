-- What the Kelmor wizards offer on page 6 in the demo: the package groups they read by name
-- with a package each, telephone numbers ("H") and PPPoE logins ("B") that are free, and an
-- engineer for page 1.
insert into wire_types (wire_type, name) values ('H', 'Телефонный номер (ТФОП)'), ('B', 'Логин PPPoE')
on conflict do nothing;
insert into tariff_package_groups (tariff_package_group_id, name) values
  (9201, 'Физ.Телефония(ТФОП)'), (9202, 'Физики Интернет'), (9203, 'Юр.Телефония(ТФОП)'), (9204, 'Юр.Интернет')
on conflict (tariff_package_group_id) do nothing;
select setval('tariff_package_groups_seq', greatest((select max(tariff_package_group_id) from tariff_package_groups), 1));
insert into tariff_packages (tariff_package_id, name, tariff_package_group_id) values
  (9201, 'Домашний телефон', 9201), (9202, 'Домашний Интернет 50', 9202), (9203, 'Домашний Интернет 100', 9202),
  (9204, 'Офисный телефон', 9203), (9205, 'Офис 100', 9204)
on conflict (tariff_package_id) do nothing;
insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, service_type_id, accounting_type, _currency)
values (9201, 9201, 201, 'C', 'RUB'), (9202, 9201, 202, 'T', 'RUB'), (9203, 9202, 203, 'C', 'RUB'),
       (9204, 9203, 203, 'C', 'RUB'), (9205, 9204, 201, 'C', 'RUB'), (9206, 9205, 203, 'C', 'RUB')
on conflict (tariff_package_detail_id) do nothing;
-- Each service of a package names the plan it takes, as the service card and the wizards ask:
-- the telephone line's monthly fee, the Internet access, the calls' tariff.
update tariff_package_details set table_id = case service_type_id when 201 then 4451 when 203 then 4452 else 4301 end
 where tariff_package_detail_id between 9201 and 9206 and table_id is null;
select setval('tariff_packages_seq', greatest((select max(tariff_package_id) from tariff_packages), 1));
select setval('tariff_package_details_seq', greatest((select max(tariff_package_detail_id) from tariff_package_details), 1));
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, begin_dt, state_id, wire_qty) values
  (9201, null, '4957009201', 201, 'H', '2026-01-01', 'A', 1),
  (9202, null, '4957009202', 201, 'H', '2026-01-01', 'A', 1),
  (9203, null, 'klm_home_1', 202, 'B', '2026-01-01', 'A', 1),
  (9204, null, 'klm_home_2', 202, 'B', '2026-01-01', 'A', 1)
on conflict (wire_id) do nothing;
select setval('client_wires_seq', greatest((select max(wire_id) from client_wires), 1));
insert into comp_stuff (name) select 'Инженер' where not exists (select 1 from comp_stuff where name = 'Инженер');
insert into personal (last_name, first_name, sec_name, stuff_id)
select 'Кузнецов', 'Олег', 'Игоревич', s.stuff_id from comp_stuff s
 where s.name = 'Инженер' and not exists (select 1 from personal where last_name = 'Кузнецов' and first_name = 'Олег');
-- The legal forms as the legal-entity wizard composes official names from them.
update client_forms set code = 'PH' where client_form_id = 11 and code is null;
update client_forms set remark = name where client_form_id in (21, 22, 23, 31) and remark is null;
