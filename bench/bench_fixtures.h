// Generated data that several benchmarks build the same way, as SQL text. A benchmark's stamp of
// its generated data covers this file too (bench_libpq.h), so a change here makes them again.
#pragma once

namespace bvxbench {

// The rating benchmarks' usage source 95501 (protocol "B"), 50 zones over 5,000 codes, 50 plans
// in groups of their own, and 10,000 resources each with a service and a service group. Runs
// with session_replication_role = replica.
inline constexpr const char *kRatingFixtureSql = R"(
insert into protocols (protocol, name, service_class, file_format, delimiter) values ('B', 'Бенч', 'T', 'D', ';');
insert into protocol_fields (protocol, field_code, col_no) values
  ('B', 'wire', 1), ('B', 'phone', 2), ('B', 'call_dt', 3), ('B', 'value', 4), ('B', 'call_type', 5);
insert into sources (source_id, name, service_class, protocol, source) values (95501, 'Бенч', 'T', 'B', 'bench');
insert into zone_groups (zone_group_id, name) values (95501, 'Бенч');
insert into zones (zone_id, zone_group_id, zone_name) select 95500 + z, 95501, 'Зона ' || z from generate_series(1, 50) z;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name)
select 9550000 + g, '89' || lpad(g::text, 4, '0'), 'Код ' || g from generate_series(0, 4999) g;
insert into zones_phone_codes (phone_code_id, zone_id, zone_group_id)
select 9550000 + g, 95501 + g % 50, 95501 from generate_series(0, 4999) g;
insert into day_groups (day_group_id, name, weekdays) values (95501, 'Все дни бенча', 127);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          begin_dt, is_active)
select 95500 + p, 'Бенч ' || p, 'RUB', 'T', 95501, 60, 2, '2020-01-01', 1 from generate_series(1, 50) p;
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class)
select 95500 + p, 'Бенч ' || p, 'RUB', 'T' from generate_series(1, 50) p;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt)
select 95500 + p, 95500 + p, '2020-01-01' from generate_series(1, 50) p;
insert into service_types (service_type_id, name, accounting_type, service_class) values (95501, 'Бенч', 'T', 'T');
insert into service_groups (service_group_id, contract_id, name, service_class, begin_dt)
select 9550000 + i, (select min(contract_id) from client_contracts), 'Бенч ' || i, 'T', '2020-01-01'
  from generate_series(1, 10000) i;
insert into services (service_id, service_group_id, service_type_id, begin_dt, table_id, currency)
select 9550000 + i, 9550000 + i, 95501, '2020-01-01', 95501 + i % 50, 'RUB' from generate_series(1, 10000) i;
insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id)
select 9550000 + i, '49580' || lpad(i::text, 5, '0'), 95501, 'P', '2020-01-01', 'A' from generate_series(1, 10000) i;
)";

// The prices of the 50 plans in every zone; run with the triggers on (they derive the ranges the
// rating matches on).
inline constexpr const char *kRatingPricesSql = R"(
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active)
select 9550000 + p * 100 + z, 95500 + p, 95500 + z, 95501, '2020-01-01', '0000', '2400', 1 + (p + z) / 100.0, 1
  from generate_series(1, 50) p, generate_series(1, 50) z;
)";

// The grouped statistics' source 86201, its 50 zones and 5,000 codes and 2,000 services of one
// client.
inline constexpr const char *kGroupedFixtureSql = R"(
insert into sources (source_id, name, service_class, source) values (86201, 'Бенч группировки', 'T', 'group-bench');
insert into zone_groups (zone_group_id, name) values (86201, 'Бенч группировки');
insert into zones (zone_id, zone_group_id, zone_name) select 86200 + z, 86201, 'Зона ' || z from generate_series(1, 50) z;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name)
select 9720000 + g, '87' || lpad(g::text, 4, '0'), 'Код ' || g from generate_series(0, 4999) g;
insert into clients (client_id, code, name) values (86201, 'GROUP-BENCH', 'Бенч группировки');
insert into client_contracts (contract_id, client_id, ident) values (86201, 86201, 'GROUP-BENCH');
insert into service_types (service_type_id, name, accounting_type, service_class) values (86201, 'Бенч группировки', 'T', 'T');
insert into service_groups (service_group_id, contract_id, name, service_class, begin_dt)
select 9720000 + i, 86201, 'Бенч ' || i, 'T', '2020-01-01' from generate_series(0, 1999) i;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency)
select 9720000 + i, 9720000 + i, 86201, '2020-01-01', 'RUB' from generate_series(0, 1999) i;
)";

// January 2026's %CALLS% rated calls of source 86201, spread over the month, its zones, codes
// and services (the caller puts the count in place of %CALLS%).
inline constexpr const char *kGroupedJanuarySql = R"(
insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, phone_code_id, zone_id, value,
                           rated_value, cost, currency, service_class, source_id)
select 972000000000 + g, timestamp '2026-01-01' + (g * 2678000 / %CALLS%) * interval '1 second',
       9720000 + g % 2000, '4972' || lpad((g % 2000)::text, 6, '0'), (array['L', 'M', 'I'])[1 + g % 3],
       '87' || lpad(((g * 7919) % 5000)::text, 4, '0') || lpad((g % 100000)::text, 5, '0'),
       9720000 + (g * 7919) % 5000, 86201 + g % 50, 1 + g % 600, 60 * (1 + g % 10), round((1 + g % 600) * 0.0125, 4),
       'RUB', 'T', 86201
  from generate_series(0::bigint, %CALLS% - 1) g;
)";

} // namespace bvxbench
