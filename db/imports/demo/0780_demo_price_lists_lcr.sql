-- Demo of the price lists and routing tables: the rights of the demo groups, the menus switched
-- on, and a price list over the two demo operators with a routing table ranked from it. Both
-- are only defined: once the demo price files (db/demo/902) are processed, "Сформировать" builds
-- the list and the table.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join lateral unnest(string_to_array(o.verbs, null)) v(verb)
 where o.application_id is null
   and o.obj_code in ('opc_price_list', 'lcr_tables', 'aot_tables', 'import_aot')
on conflict do nothing;

insert into client_side_features (name, value, remark) values
  ('INTERCONNECT_LCR', '1', 'Прайс-листы операторов и таблицы LCR'), ('INTERCONNECT_AOT', '1', 'Аналитика AOT')
on conflict (name) do update set value = excluded.value;

insert into opc_price_list (opc_price_list_id, price_list_dt, name, currency, remark)
values (9221, '2026-12-15', 'Международные направления', 'RUB', 'Ростелеком и ТрансТелеКом')
on conflict do nothing;
insert into opc_price_list_params (opc_price_list_id, param_code, param_value)
values (9221, 'b_oper_code', 'MGRT'), (9221, 'b_oper_code', 'MGTT')
on conflict do nothing;
insert into lcr_tables (lcr_table_id, lcr_table_dt, name, currency, opc_price_list_id, choice_cnt)
values (9221, '2026-12-15', 'Международный LCR', 'RUB', 9221, 2)
on conflict do nothing;
select setval('opc_price_list_seq', greatest((select max(opc_price_list_id) from opc_price_list), 1));
select setval('lcr_tables_seq', greatest((select max(lcr_table_id) from lcr_tables), 1));

-- The routing files: their rights and a template that reads lcr_routes_2026-12.csv (UTF-8,
-- ";", a header line, three choices).
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join lateral unnest(string_to_array(o.verbs, null)) v(verb)
 where o.application_id is null and o.obj_code = 'import_lcr'
on conflict do nothing;
insert into import_templates (table_name, template_name, options)
values ('lcr_file_lines', 'LCR (CSV)',
        'format=1' || chr(7) || 'charset=2' || chr(7) || 'separator=0' || chr(7) || 'header=1' || chr(7) ||
        'skip_first=1' || chr(7) || 'currency=RUB' || chr(7))
on conflict do nothing;
insert into import_template_fields (import_template_id, field_name, position, is_checked, file_field, format)
select t.import_template_id, v.f, v.p, 1, v.ff, null
  from import_templates t
  join (values ('code', 1, 'Код'), ('destination', 2, 'Направление'), ('p1', 3, 'Цена 1'), ('o1', 4, 'Оператор 1'),
               ('p2', 5, 'Цена 2'), ('o2', 6, 'Оператор 2'), ('p3', 7, 'Цена 3'), ('o3', 8, 'Оператор 3')) v(f, p, ff)
    on true
 where t.table_name = 'lcr_file_lines' and t.template_name = 'LCR (CSV)'
on conflict do nothing;

-- The AOT files: a template that reads aot_targets_2026-12.csv (UTF-8, ";", a header line) as
-- clients' targets in roubles.
insert into import_templates (table_name, template_name, options)
values ('aot_file_lines', 'AOT (CSV)',
        'format=1' || chr(7) || 'charset=2' || chr(7) || 'separator=0' || chr(7) || 'header=1' || chr(7) ||
        'skip_first=1' || chr(7) || 'currency=RUB' || chr(7) || 'aot_code=C' || chr(7))
on conflict do nothing;
insert into import_template_fields (import_template_id, field_name, position, is_checked, file_field, format)
select t.import_template_id, v.f, v.p, 1, v.ff, null
  from import_templates t
  join (values ('area_name', 1, 'Направление'), ('codes', 2, 'Коды'), ('price', 3, 'Цена'),
               ('duration', 4, 'Объём, мин')) v(f, p, ff)
    on true
 where t.table_name = 'aot_file_lines' and t.template_name = 'AOT (CSV)'
on conflict do nothing;
