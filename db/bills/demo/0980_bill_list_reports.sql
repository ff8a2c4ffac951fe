-- Demo report templates of the document program (Brovix3.Bill): the list of the documents shown,
-- in the document list's menu, and a register of the chosen documents, in the export menu. The
-- templates are the files beside this one; they go into the program's folder "Документы" of the
-- printed document (840).
\set bill_list `cat db/demo/reports/bill_list.xml`
\set bill_export `cat db/demo/reports/bill_export_register.xml`

insert into reports (report_id, application_id, report_group_id, name, remark, state_ch, version)
select v.id, a.application_id, 9840, v.name, v.remark, 'A', '1.0'
  from applications a,
       (values (9710, 'Список документов', 'Документы списка с их суммами'),
               (9711, 'Реестр выгружаемых документов', 'Выбранные документы перед выгрузкой')) as v(id, name, remark)
 where a.name = 'Brovix3.Bill'
on conflict do nothing;

update reports r
   set rawdata = convert_to(v.body, 'UTF8'),
       rawsize = length(convert_to(v.body, 'UTF8')),
       rawhash = encode(sha256(convert_to(v.body, 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
  from (values (9710, :'bill_list'), (9711, :'bill_export')) as v(id, body)
 where r.report_id = v.id;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));

-- The document list's report menu and the export menu's: the codes the program links them to.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select a.application_id, v.obj_name, v.obj_code, 'B', 'Отчеты'
  from applications a,
       (values ('Документы', 'bills'), ('Экспорт документов', '$export')) as v(obj_name, obj_code)
 where a.name = 'Brovix3.Bill'
   and not exists (select 1 from app_sec_objects o where o.application_id = a.application_id and o.obj_code = v.obj_code);
insert into rep_app_sec (report_id, obj_id)
select r.report_id, o.obj_id
  from reports r
  join app_sec_objects o on o.application_id = r.application_id
   and o.obj_code = case r.report_id when 9710 then 'bills' else '$export' end
 where r.report_id in (9710, 9711)
on conflict do nothing;
