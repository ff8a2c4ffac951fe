-- Two operators' price files as imported and not yet processed: what price lists and routing
-- tables are built on. Rostelecom (MGRT) and TransTeleCom (MGTT) price the same destinations
-- differently from 2026-12-01; the lines are those of opc_prices_rostelecom_2026-12.csv and
-- opc_prices_ttk_2026-12.csv.
insert into opc_files (opc_file_id, file_name, oper_code, call_type, currency, cnt, create_dt,
                       zone_group_name, tariff_plan_name, process_options)
values (9021, 'opc_prices_rostelecom_2026-12.csv', 'MGRT', 'W', 'RUB', 5, '2026-12-02 10:00', 'Ростелеком: зоны',
        'Ростелеком: цены', 'PC,ZG,Z,ZPC,TP'),
       (9022, 'opc_prices_ttk_2026-12.csv', 'MGTT', 'W', 'RUB', 4, '2026-12-02 10:05', 'ТрансТелеКом: зоны',
        'ТрансТелеКом: цены', 'PC,ZG,Z,ZPC,TP')
on conflict do nothing;
insert into opc_file_lines (opc_file_line_id, opc_file_id, file_line_no, zone_name, area_name, codes, price, begin_dt)
values (90211, 9021, 2, 'Германия', 'Германия', '49', 3.1000, '2026-12-01'),
       (90212, 9021, 3, 'Германия моб.', 'Германия мобильные', '4915-4917', 7.2500, '2026-12-01'),
       (90213, 9021, 4, 'Франция', 'Франция', '33', 2.0500, '2026-12-01'),
       (90214, 9021, 5, 'Франция моб.', 'Франция мобильные', '336,337', 6.4000, '2026-12-01'),
       (90215, 9021, 6, 'Казахстан', 'Казахстан', '77', 4.3333, '2026-12-01'),
       (90221, 9022, 2, 'Германия', 'Германия', '49', 2.9500, '2026-12-01'),
       (90222, 9022, 3, 'Германия моб.', 'Германия мобильные', '4915-4917', 7.1000, '2026-12-01'),
       (90223, 9022, 4, 'Франция', 'Франция', '33', 2.1500, '2026-12-01'),
       (90224, 9022, 5, 'Италия', 'Италия', '39', 2.4000, '2026-12-01')
on conflict do nothing;
-- New files and lines are numbered after the demo's.
select setval('opc_files_seq', greatest((select max(opc_file_id) from opc_files), 1));
select setval('opc_file_lines_seq', greatest((select max(opc_file_line_id) from opc_file_lines), 1));
