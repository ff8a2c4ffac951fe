-- Zones of the demo: a code grid, the scheme "Москва и область" with local, long-distance and
-- mobile zones, a small code tree (7 → 7495 → 74957, 7812, 7916) and their links from 2026.
-- Administrators and operators keep zones, codes and links.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join (values ('B'), ('C'), ('E'), ('D')) v (verb)
 where o.obj_code in ('zones', 'phone_codes', 'zones_phone_codes') and o.application_id is null
on conflict do nothing;

insert into phone_code_groups (phone_code_group_id, service_class, name) values (4501, 'T', 'Единая нумерация')
on conflict do nothing;
update zone_groups set phone_code_group_id = 4501, service_class = 'T' where zone_group_id = 4201;

insert into zones (zone_id, zone_group_id, zone_name, zone_num, service_class, call_type, source_id, par_zone_id) values
  (4501, 4201, 'Россия', '1', 'T', 'M', 201, null),
  (4502, 4201, 'Москва', '2', 'T', 'L', 201, 4501),
  (4503, 4201, 'Санкт-Петербург', '3', 'T', 'M', 201, 4501),
  (4504, 4201, 'Мобильные МТС', '4', 'T', 'M', 201, 4501)
on conflict do nothing;

insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, phone_code_name,
                         phone_code_group_id, service_class, call_type, source_id) values
  (4501, null, '7', '7', 'Россия', 4501, 'T', 'M', 201),
  (4502, 4501, '495', '7495', 'Москва', 4501, 'T', 'L', 201),
  (4503, 4502, '7', '74957', 'Москва, центр', 4501, 'T', 'L', 201),
  (4504, 4501, '812', '7812', 'Санкт-Петербург', 4501, 'T', 'M', 201),
  (4505, 4501, '916', '7916', 'МТС Москва', 4501, 'T', 'M', 201)
on conflict do nothing;

insert into zones_phone_codes (phone_code_id, zone_id, begin_dt, end_dt) values
  (4501, 4501, '2026-01-01', null),
  (4502, 4502, '2026-01-01', null),
  (4503, 4502, '2026-01-01', null),
  (4504, 4503, '2026-01-01', null),
  (4505, 4504, '2026-01-01', '2026-12-31');
update billing_calls set need_rebill = 0 where need_rebill = 1;
