-- The RADIUS authorisation test of the tariff calculator: would the server let this login in?
-- The answer goes into the calculator's result rows like a rating does. The password is an
-- argument only: its digest is compared with the login's and it is never written anywhere, neither into
-- the result rows nor into the server output.

insert into tariff_calc_sections (section, name, captcolor, cellcolor) values
  ('R', 'Авторизация', 10079487, 15658734)
on conflict do nothing;
insert into tariff_calc_params (param_code, name, seq) values
  ('user_name', 'Логин', 310), ('nas_ip_address', 'Адрес оборудования', 320), ('calling_station_id', 'АОН', 330),
  ('called_station_id', 'Набираемый номер', 340), ('nas_port_type', 'Тип порта', 350),
  ('rad_result', 'Ответ', 410), ('rad_reason', 'Причина', 420), ('rad_wire', 'Ресурс', 430),
  ('rad_max_sessions', 'Одновременных соединений', 440)
on conflict do nothing;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Проверка авторизации RADIUS-сервера', 'rad_auth_test', 'B', 'Тарифы'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'rad_auth_test');
