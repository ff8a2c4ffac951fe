-- The demo rates Internet traffic of the NetFlow collector: its export lines of 13 fields
-- separated by "|" (flow start and end, router, source and destination addresses, interfaces in
-- and out, AS numbers, IP protocol, ports, bytes) are read as usage records of the downlink: the
-- destination is the client's address, the source the remote one whose prefix gives the zone.
-- Three companies' addresses pay for their traffic by a plan per megabyte: 1.00 outside, 0.10 in
-- the city network. Five flows of an hour of 1 December 2026 are loaded and rated.
update protocols set delimiter = '|', skip_lines = 0, file_format = 'D'
 where protocol = 'N' and not exists (select 1 from protocol_fields f where f.protocol = 'N');
insert into protocol_fields (protocol, field_code, col_no) values
  ('N', 'call_dt', 1), ('N', 'phone', 4), ('N', 'wire', 5), ('N', 'ext_in', 6), ('N', 'ext_out', 7), ('N', 'value', 13)
on conflict do nothing;

-- The zones of the traffic: address prefixes (with their dot, so that no telephone code is one).
insert into zone_groups (zone_group_id, name) values (99801, 'Интернет-трафик NetFlow') on conflict do nothing;
insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type) values
  (99801, 99801, 'Внешние ресурсы', 'I', 'N'),
  (99802, 99801, 'Городская сеть', 'I', 'N')
on conflict do nothing;
insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, zone_group_id, service_class)
values (99801, '93.', '93.', 'Сети 93.0.0.0/8', 99801, 'I'),
       (99802, '87.', '87.', 'Сети 87.0.0.0/8', 99801, 'I'),
       (99803, '10.20.', '10.20.', 'Городская сеть 10.20.0.0/16', 99801, 'I'),
       (99804, '192.168.', '192.168.', 'Серверы города 192.168.0.0/16', 99801, 'I')
on conflict do nothing;
insert into zones_phone_codes (phone_code_id, zone_id)
select c, z from (values (99801, 99801), (99802, 99801), (99803, 99802), (99804, 99802)) v(c, z)
 where not exists (select 1 from zones_phone_codes x where x.phone_code_id = v.c and x.zone_id = v.z);

-- Bytes in kilobytes of 1024, the price per 1024 of them (a megabyte), in kopecks.
insert into tariff_plans (tariff_plan_id, name, currency, service_class, tariff_units_qty, zone_group_id,
                          begin_dt, is_active, round_len, value_type, remark)
values (99801, 'Трафик NetFlow 2026', 'RUB', 'I', 1024, 99801, '2026-01-01', 1, 2, 'K', 'За мегабайт входящего трафика')
on conflict do nothing;
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active)
values (99801, 99801, 99801, 4701, '2026-01-01', '0000', '2400', 1.00, 1),
       (99802, 99801, 99802, 4701, '2026-01-01', '0000', '2400', 0.10, 1)
on conflict do nothing;
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (99801, 'Интернет-трафик', 'RUB', 'I')
on conflict do nothing;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt)
select 99801, 99801, '2026-01-01'
 where not exists (select 1 from tariff_groups where tariff_plan_group_id = 99801 and tariff_plan_id = 99801);

insert into service_types (service_type_id, name, accounting_type, service_class) values
  (99801, 'Интернет-трафик', 'T', 'I')
on conflict do nothing;
-- The traffic services of the groups of the addresses 10.20.53.1, 10.20.57.1 and 10.20.63.1.
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id)
select 99800 + row_number() over (order by w.wire_id), w.service_group_id, 99801, sg.begin_dt, 'RUB', 99801
  from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id
 where w.source_id = 202 and w.name in ('10.20.53.1', '10.20.57.1', '10.20.63.1')
   and not exists (select 1 from services s where s.service_id between 99801 and 99809)
 order by w.wire_id;

select bvx_billing.begin_load() as demo_nf_load_id \gset
\copy bvx_billing.file_lines (raw) from 'db/demo/998_demo_netflow.flw' with (format csv, delimiter E'\x01', quote E'\x02')
select bvx_billing.load_lines(:demo_nf_load_id, 202, 'nf-20261201-07.txt');
