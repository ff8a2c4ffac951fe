-- A switchable group of the demo: the city plans switch by the month's call duration of local
-- calls, the day plan up to 6000 seconds, the night plan from there on; one counted month.
insert into stat_types (stat_type, name, service_classes, value_types, accounting_types) values
  ('M', 'Длительность разговоров', 'T', 'D', 'T')
on conflict do nothing;
update value_types set short_name = 'сек' where value_type = 'D' and short_name is null;

insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, zone_group_id, stat_type, period,
                                group_func)
values (8001, 'Городские переключаемые', 'RUB', 'T', 4301, 'M', 'M', 'S')
on conflict do nothing;
insert into tgroup_service_types (tariff_plan_group_id, service_type_id) values (8001, 202) on conflict do nothing;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, value_from, value_to, priority) values
  (8001, 4701, '2026-01-01', 0, 6000, 1), (8001, 4702, '2026-01-01', 6000, null, 2)
on conflict do nothing;

insert into tgroup_stats (tariff_plan_group_id, service_group_id, create_dt, from_dt, to_dt, sum, tariff_plan_id)
select 8001, sg.service_group_id, date_trunc('month', localtimestamp(0)) + interval '1 day',
       date_trunc('month', localtimestamp(0)), date_trunc('month', localtimestamp(0)) + interval '1 month - 1 second',
       7200, 4701
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code = 'CNT-2001' and sg.service_class = 'T'
on conflict do nothing;
