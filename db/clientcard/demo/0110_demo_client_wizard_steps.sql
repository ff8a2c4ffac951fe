-- What the contract and service steps of the client creation wizard offer: the activity types
-- of contracts, the contract types, long-distance operators for sub-agreements, tariff packages
-- with their details, a tariff option, a zone scheme and free resources.
insert into contract_activity_types (contract_activity_type_id, name, has_operators_distinct, has_many_wires, service_classes)
values (4201, 'Телефония', 1, 0, 'T'), (4202, 'Интернет', 0, 1, 'I')
on conflict (contract_activity_type_id) do nothing;
insert into contract_types (contract_type_id, name) values (4201, 'Типовой'), (4202, 'Рамочный')
on conflict (contract_type_id) do nothing;
insert into operators (oper_code, name, priority) values
  ('MGRT', 'Ростелеком', 1), ('MGTT', 'ТрансТелеКом', 2), ('LOCAL', 'Местный оператор', null)
on conflict (oper_code) do nothing;
insert into zone_groups (zone_group_id, name) values (4201, 'Москва и область') on conflict (zone_group_id) do nothing;
insert into tariff_packages (tariff_package_id, name, zone_group_id) values
  (4201, 'Телефония Стандарт', 4201), (4202, 'Интернет 100', null), (4203, 'Опция: ночной безлимит', null)
on conflict (tariff_package_id) do nothing;
update tariff_packages set is_option = 1 where tariff_package_id = 4203;
insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, service_type_id, accounting_type, _currency)
values (4201, 4201, 201, 'C', 'RUB'), (4202, 4201, 202, 'T', 'RUB'), (4203, 4202, 203, 'C', 'RUB')
on conflict (tariff_package_detail_id) do nothing;
select setval('tariff_packages_seq', greatest((select max(tariff_package_id) from tariff_packages), 1));
select setval('tariff_package_details_seq', greatest((select max(tariff_package_detail_id) from tariff_package_details), 1));
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, begin_dt, state_id, wire_qty) values
  (4201, null, '4957004201', 201, 'P', '2026-01-01', 'A', 1),
  (4202, null, '4957004202', 201, 'P', '2026-01-01', 'A', 1),
  (4203, null, '10.0.42.1', 202, 'N', '2026-01-01', 'A', 1)
on conflict (wire_id) do nothing;
select setval('client_wires_seq', greatest((select max(wire_id) from client_wires), 1));
