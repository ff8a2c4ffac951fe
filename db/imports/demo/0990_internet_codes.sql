-- Demo of the Internet-code files: the node of the code tree that the demo file
-- internet_codes_2026-12.csv (UTF-8, ";", a header line) hangs its codes below, and the
-- import template of that layout.
insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, phone_code_name, service_class)
values (9711, null, 'IP', 'IP', 'Интернет-направления', 'I')
on conflict do nothing;

insert into import_templates (table_name, template_name, options)
values ('ipc_file_lines', 'Интернет-коды (CSV)',
        'format=1' || chr(7) || 'charset=2' || chr(7) || 'separator=0' || chr(7) || 'header=1' || chr(7) ||
        'skip_first=1' || chr(7))
on conflict do nothing;
insert into import_template_fields (import_template_id, field_name, position, is_checked, file_field, format)
select t.import_template_id, v.f, v.p, 1, v.ff, v.fmt
  from import_templates t,
       (values ('area_name', 1, 'Наименование', null), ('codes', 2, 'Коды', null),
               ('begin_dt', 3, 'Дата с', 'dd.mm.yyyy'), ('end_dt', 4, 'Дата по', 'dd.mm.yyyy')) v(f, p, ff, fmt)
 where t.table_name = 'ipc_file_lines' and t.template_name = 'Интернет-коды (CSV)'
on conflict do nothing;
