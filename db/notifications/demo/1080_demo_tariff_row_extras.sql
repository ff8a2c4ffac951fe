-- An Internet plan of the demo with one row that uses the card's second page: speed limits,
-- access group, RADIUS attributes and an ISG service, priced per kilobyte.
insert into zone_groups (zone_group_id, name) values (9891, 'Интернет-трафик')
on conflict do nothing;
insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type) values
  (9891, 9891, 'Весь трафик', 'I', 'N'),
  (9892, 9891, 'Городские ресурсы', 'I', 'N')
on conflict do nothing;
update zones set par_zone_id = 9891 where zone_id = 9892 and par_zone_id is null;
insert into isg_services (isg_service_id, name, note) values (9891, 'Турбо-кнопка', 'Скорость до 100 Мбит/с')
on conflict do nothing;
insert into tariff_plans (tariff_plan_id, name, currency, service_class, tariff_units_qty, zone_group_id,
                          begin_dt, is_active, value_type, remark)
values (9891, 'Интернет 2026', 'RUB', 'I', 1, 9891, '2026-01-01', 1, 'K', 'Трафик с ограничением скорости')
on conflict do nothing;
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active, value_type, value_from, value_to, v_discount_method_id,
                           speed_limit_in, speed_limit_out, access_group, rad_attr_list, isg_service_id)
values (9891, 9891, 9892, 4701, '2026-01-01', '0000', '2400', 0.0010, 1, 'K', 0, -1, 2,
        10485760, 2097152, 12, 'Session-Timeout=3600', 9891)
on conflict do nothing;
