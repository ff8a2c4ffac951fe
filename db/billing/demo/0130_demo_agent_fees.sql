-- Agent fees of the demo: the local calls of "Телефония Северсталь-Связь" (group 2) can be
-- re-rated at the plan of "Телефония Ромашка" (group 1): a plan group with one plan whose rates
-- price Moscow and mobile destinations per minute, two currency rates and a few calls of
-- December 2026.

update accounting_types set table_name = 'TARIFF_PLANS' where accounting_type = 'T' and table_name is null;

insert into currency_rates (currency_from, currency_to, rate_date, rate) values
  ('USD', 'RUB', '2026-01-01', 90), ('EUR', 'RUB', '2026-01-01', 100)
on conflict do nothing;

insert into zone_groups (zone_group_id, name)
select 4301, 'Агентская схема' where not exists (select 1 from zone_groups where zone_group_id = 4301);
insert into zones (zone_id, zone_group_id, zone_name) values
  (4301, 4301, 'Москва'), (4302, 4301, 'Мобильные')
on conflict do nothing;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values
  (4301, '7495', 'Москва'), (4302, '7916', 'МТС Москва')
on conflict do nothing;

insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (4301, 'Агентские тарифы', 'RUB', 'T')
on conflict do nothing;
insert into tariff_plans (tariff_plan_id, name, currency, service_class, tariff_units_qty) values
  (4301, 'Агентский 2026', 'RUB', 'T', 60)
on conflict do nothing;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values
  (4301, 4301, '2026-01-01')
on conflict do nothing;
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, qty_units, round_len, start_dt, phone_code_id) values
  (4301, 4301, 4301, 1.20, 60, '2026-01-01', 4301),
  (4302, 4301, 4302, 3.00, 1, '2026-01-01', null)
on conflict do nothing;
insert into tariff_tables_phone_codes (tariff_table_id, phone_code_id) values (4302, 4302)
on conflict do nothing;

-- The agent plan rates by a scheme of its own whose codes are linked for the traffic group 2
-- only: the count finds the destinations of group 2's calls, while the billing of group 1's own
-- lines by this plan still finds none. The rows of the older scheme stay as they were.
insert into zone_groups (zone_group_id, name)
select 4302, 'Агентская схема трафика' where not exists (select 1 from zone_groups where zone_group_id = 4302);
insert into zones (zone_id, zone_group_id, zone_name) values
  (4303, 4302, 'Москва'), (4304, 4302, 'Мобильные')
on conflict do nothing;
insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt)
select v.pc, v.z, 2, timestamp '2026-01-01'
  from (values (4301, 4303), (4302, 4304)) v(pc, z)
 where not exists (select 1 from zones_phone_codes q where q.phone_code_id = v.pc and q.zone_id = v.z);
update tariff_plans set zone_group_id = 4302 where tariff_plan_id = 4301 and zone_group_id is null;
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, qty_units, round_len, start_dt) values
  (4303, 4301, 4303, 1.20, 60, '2026-01-01'),
  (4304, 4301, 4304, 3.00, 1, '2026-01-01')
on conflict do nothing;

-- The local-call service of group 1 is rated by the agent plan group.
update services set table_id = 4301 where service_id = 50 and table_id is null;

insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, phone_code_id, value, cost, currency)
values
  (4301, '2026-12-01 10:15:00', 51, '74957001001', 'L', '74951234567', 4301, 95, 1.50, 'RUB'),
  (4302, '2026-12-02 12:00:00', 51, '74957001001', 'L', '79161112233', 4302, 30, 0.90, 'RUB'),
  (4303, '2026-12-10 18:40:00', 51, '74957001001', 'L', '74959876543', 4301, 0, 0, 'RUB'),
  (4304, '2026-12-15 09:05:00', 51, '74957001001', 'L', '78121234567', null, 120, 2.00, 'RUB')
on conflict do nothing;
select setval('billing_calls_seq', greatest((select max(call_id) from billing_calls), 1));
