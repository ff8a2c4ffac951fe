-- Tariff packages of the demo: both groups keep the catalogue; a small tree of package groups
-- and types with packages filed under it, one package in use by service groups, a combined
-- package with its members and an option that a package allows. Two spare tariff plans: one that services use (through a
-- group of its own) and one that nothing uses, so that both ways of deleting a plan can be seen.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code = 'tariff_packages'
on conflict do nothing;

update accounting_types set table_name = 'TARIFF_PLANS' where accounting_type = 'T' and table_name is null;

insert into tariff_package_groups (tariff_package_group_id, parent_tpg_id, name) values
  (7301, null, 'Частные клиенты'), (7302, 7301, 'Телефония'), (7303, 7301, 'Интернет'), (7304, null, 'Опции')
on conflict do nothing;
insert into tariff_package_types (tariff_package_type_id, name, weight) values
  (7301, 'Основной', 0), (7302, 'Дополнительный', 1)
on conflict do nothing;
insert into tariff_packages (tariff_package_id, name, tariff_package_group_id, tariff_package_type_id, service_class,
                             zone_group_id, is_option, is_union, remark) values
  (7301, 'Телефон + Интернет', 7301, null, null, null, 0, 1, 'Комбинированный пакет для семьи'),
  (7302, 'Телефония Эконом', 7302, 7301, 'T', null, 0, 0, null),
  (7303, 'Телефония Стандарт 2027', 7302, 7301, 'T', 4201, 0, 0, null),
  (7304, 'Интернет 200', 7303, 7301, 'I', null, 0, 0, 'Безлимитный, 200 Мбит/с'),
  (7305, 'Опция: турбо', 7304, 7302, 'I', null, 1, 0, null)
on conflict (tariff_package_id) do nothing;
insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, service_type_id, accounting_type, _currency)
values (7301, 7303, 201, 'C', 'RUB'), (7302, 7303, 202, 'T', 'RUB'), (7303, 7304, 203, 'C', 'RUB'),
       (7304, 7305, 203, 'C', 'RUB')
on conflict (tariff_package_detail_id) do nothing;
insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id) values (7301, 7303), (7301, 7304)
on conflict do nothing;
insert into tariff_package_allowed_opts (tariff_package_id, tariff_package_opt_id) values (7304, 7305)
on conflict do nothing;
select setval('tariff_packages_seq', greatest((select max(tariff_package_id) from tariff_packages), 1));
select setval('tariff_package_groups_seq', greatest((select max(tariff_package_group_id) from tariff_package_groups), 1));
select setval('tariff_package_types_seq', greatest((select max(tariff_package_type_id) from tariff_package_types), 1));
select setval('tariff_package_details_seq', greatest((select max(tariff_package_detail_id) from tariff_package_details), 1));

-- The last two telephony groups hold the economy package (which names no plans) from their start.
insert into service_group_packages (service_group_id, tariff_package_id, begin_dt)
select sg.service_group_id, 7302, date_trunc('day', coalesce(sg.begin_dt, timestamp '2026-01-01'))
  from (select service_group_id, begin_dt from service_groups where service_class = 'T'
         order by service_group_id desc limit 2) sg
 where not exists (select 1 from service_group_packages p where p.tariff_package_id = 7302);

insert into tariff_plans (tariff_plan_id, name, currency, service_class, tariff_units_qty, zone_group_id, begin_dt, is_active)
values (7301, 'Городской 2027 — проект', 'RUB', 'T', 60, 4301, '2027-01-01', 1),
       (7302, 'Городской 2027 — льготный', 'RUB', 'T', 60, 4301, '2027-01-01', 1)
on conflict do nothing;
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (7301, 'Льготные тарифы', 'RUB', 'T')
on conflict do nothing;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (7301, 7302, '2027-01-01')
on conflict do nothing;
update services set table_id = 7301, subtable_id = 7302
 where service_id in (select s.service_id from services s join service_types st on st.service_type_id = s.service_type_id
                       where st.accounting_type = 'T' and s.table_id is null order by s.service_id limit 2)
   and not exists (select 1 from services where table_id = 7301);
