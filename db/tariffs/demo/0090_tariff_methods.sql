-- Tariffing conditions of the demo: call types of telephony, defaults of both classes, and the
-- conditions of the first telephony group and of its local-calls service.
insert into call_types (service_class, call_type, name, direction) values
  ('T', 'L', 'Местные', 'O'), ('T', 'M', 'Междугородные', 'O'), ('T', 'W', 'Международные', 'O'),
  ('I', 'N', 'Трафик', 'I')
on conflict do nothing;

insert into service_tariff_methods (service_class, begin_dt, end_dt, discount_method_id, round_len)
values ('T', '2026-01-01', null, 2, 0), ('I', '2026-01-01', null, 3, 2), ('T', '2025-01-01', '2025-12-31', 1, 2);

-- The rating reads them: the group's and the service's are for international calls only, which the
-- demo's zones do not have, so that the demo's own amounts stay those of its plans.
insert into service_tariff_methods (service_group_id, begin_dt, discount_method_id, round_len, call_type)
select sg.service_group_id, '2026-03-01', 3, 1, 'W'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code = 'CNT-2001' and sg.service_class = 'T';

insert into service_tariff_methods (service_group_id, service_id, begin_dt, discount_method_id, round_len, call_type)
select s.service_group_id, s.service_id, '2026-03-01', 2, 0, 'W'
  from services s join service_groups sg on sg.service_group_id = s.service_group_id
  join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code = 'CNT-2001' and s.service_type_id = 202;
