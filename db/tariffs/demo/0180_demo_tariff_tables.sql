-- Tariff tables of the demo: the right on the rows for both staff groups (the operators may
-- browse them only), weekday sets of the day groups, a city plan with a child plan and a few
-- rows over the zones of the agent scheme.

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join (values ('B'), ('C'), ('E'), ('D')) v(verb)
 where o.obj_code = 'tariff_tables' and o.application_id is null
   and (g.name = 'Администраторы' or v.verb = 'B')
on conflict do nothing;

insert into day_groups (day_group_id, name, weekdays) values
  (4701, 'Все дни', 127), (4702, 'Будни', 62), (4703, 'Выходные', 65)
on conflict do nothing;

insert into value_types (value_type, name, base_conv_coeff) values
  ('D', 'Секунды', 1), ('K', 'Килобайты', 1024)
on conflict do nothing;

insert into zones (zone_id, zone_group_id, zone_name) values (4703, 4301, 'Санкт-Петербург')
on conflict do nothing;
-- Petersburg's code is the one of the zones' demo (7812); a code of its own would be a duplicate.
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values
  (4704, '79161', 'МТС Москва 1')
on conflict do nothing;
insert into zones_phone_codes (phone_code_id, zone_id)
select c, z from (values (4301, 4301), (4302, 4302), (4504, 4703), (4704, 4302)) v(c, z)
 where not exists (select 1 from zones_phone_codes x where x.phone_code_id = v.c and x.zone_id = v.z);

insert into tariff_plans (tariff_plan_id, name, currency, service_class, tariff_units_qty, zone_group_id,
                          begin_dt, is_active, round_len, discount_method_id, remark)
values (4701, 'Городской 2026', 'RUB', 'T', 60, 4301, '2026-01-01', 1, 2, 2, 'Поминутно, округление вверх'),
       (4702, 'Городской 2026 — ночной', 'RUB', 'T', 60, 4301, '2026-01-01', 1, 2, 2, 'Ночью дешевле')
on conflict do nothing;
update tariff_plans set par_tariff_plan_id = 4701 where tariff_plan_id = 4702 and par_tariff_plan_id is null;

insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active)
values (4701, 4701, 4301, 4701, '2026-01-01', '0000', '2400', 1.50, 1),
       (4702, 4701, 4302, 4702, '2026-01-01', '0800', '2000', 3.20, 1),
       (4703, 4701, 4302, 4702, '2026-01-01', '2000', '0800', 2.40, 1),
       (4704, 4701, 4302, 4703, '2026-01-01', '0000', '2400', 2.00, 1),
       (4705, 4701, 4703, 4701, '2026-01-01', '0000', '2400', 5.00, 1),
       (4706, 4702, 4301, 4701, '2026-01-01', '2300', '0700', 0.90, 1)
on conflict do nothing;
