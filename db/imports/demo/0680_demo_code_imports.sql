-- Demo of the code and tariff imports: the rights of the demo groups and the templates that read
-- the demo files agent_codes_2026-12.csv (an agent's destination
-- codes) and opc_prices_*_2026-12.csv (two operators' price files): UTF-8, ";", a header line.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join lateral unnest(string_to_array(o.verbs, null)) v(verb)
 where o.application_id is null
   and o.obj_code in ('tariff_codes_files', 'import_tariffs_codes_options', 'import_opc')
on conflict do nothing;

insert into import_templates (table_name, template_name, options)
values ('tariff_codes_file_lines', 'Коды агента (CSV)',
        'format=1' || chr(7) || 'charset=2' || chr(7) || 'separator=0' || chr(7) || 'header=1' || chr(7) ||
        'skip_first=1' || chr(7) || 'import_kind=0' || chr(7)),
       ('opc_file_lines', 'Прайс оператора (CSV)',
        'format=1' || chr(7) || 'charset=2' || chr(7) || 'separator=0' || chr(7) || 'header=1' || chr(7) ||
        'skip_first=1' || chr(7) || 'call_type=W' || chr(7) || 'currency=RUB' || chr(7))
on conflict do nothing;
insert into import_template_fields (import_template_id, field_name, position, is_checked, file_field, format)
select t.import_template_id, v.f, v.p, 1, v.ff, v.fmt
  from import_templates t
  join (values ('tariff_codes_file_lines', 'date_on', 1, 'Дата', 'dd.mm.yyyy'),
               ('tariff_codes_file_lines', 'zone', 2, 'Зона', null),
               ('tariff_codes_file_lines', 'phone_code', 3, 'Направление', null),
               ('tariff_codes_file_lines', 'new_codes', 4, 'Коды', null),
               ('tariff_codes_file_lines', 'old_codes', 5, 'Старые коды', null),
               ('tariff_codes_file_lines', 'call_type', 6, 'Тип', null),
               ('opc_file_lines', 'zone_name', 1, 'Зона', null),
               ('opc_file_lines', 'area_name', 2, 'Название', null),
               ('opc_file_lines', 'codes', 3, 'Коды', null),
               ('opc_file_lines', 'price', 4, 'Цена', null),
               ('opc_file_lines', 'begin_dt', 5, 'Дата', 'dd.mm.yyyy')) v(t, f, p, ff, fmt) on v.t = t.table_name
 where t.template_name in ('Коды агента (CSV)', 'Прайс оператора (CSV)')
on conflict do nothing;
