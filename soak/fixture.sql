-- The soak's population: %P% clients 880001.. each with an account, a service group with a number
-- on the demo exchange (source 201), a phone service priced by plan 880001 (Moscow 1.50, St
-- Petersburg 5.00 a minute) or 880002 (2.00 / 6.00), and a monthly charge of 300.00; %Q% clients
-- 890001.. with a contract only, which the archive may take. Document type 880001 (VAT 20 %
-- included) with entries "Связь" and "Абонентская плата".
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (880001, 'Телефония (нагрузка)', 'T', 'T'), (880002, 'Абонплата (нагрузка)', 'T', 'C');
insert into tariff_plans (tariff_plan_id, name, service_class, currency, zone_group_id, round_len, tariff_units_qty,
                          begin_dt, is_active) values
  (880001, 'Нагрузка 1', 'T', 'RUB', 4301, 2, 60, '2020-01-01', 1),
  (880002, 'Нагрузка 2', 'T', 'RUB', 4301, 2, 60, '2020-01-01', 1);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, qty_units, start_dt, time_start,
                           time_end, is_active, no_tariff) values
  (880001, 880001, 4301, 4701, 1.50, '2020-01-01', '0000', '2400', 1, 0),
  (880002, 880001, 4703, 4701, 5.00, '2020-01-01', '0000', '2400', 1, 0),
  (880003, 880002, 4301, 4701, 2.00, '2020-01-01', '0000', '2400', 1, 0),
  (880004, 880002, 4703, 4701, 6.00, '2020-01-01', '0000', '2400', 1, 0);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (880001, 'Нагрузка 1', 'RUB', 'T'), (880002, 'Нагрузка 2', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values
  (880001, 880001, '2020-01-01'), (880002, 880002, '2020-01-01');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period) values
  (880001, 'Абонплата (нагрузка)', 'RUB', 'C', 'MM');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) values
  (880001, 880001, '2020-01-01', 300.00, 'RUB');
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values
  (880001, 'Счет (нагрузка)', 1, 20, 1);
insert into bill_entry_types (bill_entry_type_id, name) values (880001, 'Связь'), (880002, 'Абонентская плата');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (880001, 880001);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (880001, 880001, 1), (880001, 880002, 2);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values
  (880001, 880001, 880001), (880001, 880002, 880002);
insert into clients (client_id, code, name, begin_dt)
select 880000 + i, 'Н-' || i, 'Нагрузка ' || i, '2020-01-01' from generate_series(1, %P%) i;
insert into client_contracts (contract_id, client_id, ident, begin_dt)
select 880000 + i, 880000 + i, 'Н-' || i, '2020-01-01' from generate_series(1, %P%) i;
insert into accounts (account_id, client_id, contract_id, currency)
select 880000 + i, 880000 + i, 880000 + i, 'RUB' from generate_series(1, %P%) i;
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class)
select 880000 + i, 880000 + i, 'Офис', '2020-01-01', 880000 + i, 'T' from generate_series(1, %P%) i;
insert into client_wires (wire_id, name, source_id, service_group_id, wire_type, begin_dt, state_id)
select 880000 + i, '49588' || lpad(i::text, 5, '0'), 201, 880000 + i, 'P', '2020-01-01', 'A' from generate_series(1, %P%) i;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active)
select 8800000 + 10 * i + k, 880000 + i, 880000 + k, '2020-01-01', 'RUB', 880000 + case when k = 1 then 1 + i % 2 else 1 end, 1
  from generate_series(1, %P%) i, generate_series(1, 2) k;
insert into clients (client_id, code, name, begin_dt)
select 890000 + i, 'З-' || i, 'Запас ' || i, '2020-01-01' from generate_series(1, %Q%) i;
insert into client_contracts (contract_id, client_id, ident, begin_dt)
select 890000 + i, 890000 + i, 'З-' || i, '2020-01-01' from generate_series(1, %Q%) i;
