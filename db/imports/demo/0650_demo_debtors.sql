-- Debtors for the demo staff: both groups import and process debtor files, keep the debtor
-- list and its history, and set the notification options. A template reads the demo debtor
-- file (db/demo/debtors_2026-12.csv: four demo clients and one unknown).
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join (values ('client_debts_files', 'C'), ('client_debts_files', 'E'), ('client_debts_files', 'D'),
               ('jt_client_debts', 'C'), ('jt_client_debts', 'E'), ('jt_client_debts', 'D'), ('jt_client_debts', 'B'),
               ('jt_client_debts_history', 'C'), ('jt_client_debts_history', 'E'), ('jt_client_debts_history', 'D'),
               ('jt_client_debts_options', 'E')) v(code, verb) on v.code = o.obj_code
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null
on conflict do nothing;

insert into import_templates (table_name, template_name, options)
values ('client_debts_file_lines', 'Список должников (CSV)',
        'format=1' || chr(7) || 'charset=2' || chr(7) || 'separator=0' || chr(7) || 'header=1' || chr(7) ||
        'skip_first=1' || chr(7))
on conflict do nothing;
insert into import_template_fields (import_template_id, field_name, position, is_checked, file_field, format)
select t.import_template_id, v.f, v.p, 1, v.ff, v.fmt
  from import_templates t,
       (values ('client_name', 1, 'Клиент', null), ('phones', 2, 'Телефоны', null), ('mails', 3, 'Почта', null),
               ('debt', 4, 'Долг', null), ('date_on', 5, 'Дата долга', 'dd.mm.yyyy'),
               ('type_name', 6, 'Тип', null)) v(f, p, ff, fmt)
 where t.table_name = 'client_debts_file_lines' and t.template_name = 'Список должников (CSV)'
on conflict do nothing;
