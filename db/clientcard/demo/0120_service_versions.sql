-- A service whose terms changed: the telephone subscription of «Медиа-Групп» ran on the old terms
-- until the end of 2025 and on new ones since; the old row is the outdated version that the
-- services pane can hide.
update services s set end_dt = date '2025-12-31', remark = 'Тариф до 2026 года'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where s.service_group_id = sg.service_group_id and cc.export_code = 'CNT-2029' and s.service_type_id = 201;
insert into services (service_group_id, service_type_id, begin_dt, currency, qty, remark)
select sg.service_group_id, 201, date '2026-01-01', 'RUB', 1, 'Новый тариф с 2026 года'
  from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
 where cc.export_code = 'CNT-2029' and sg.service_class = 'T';
