-- The demo's printed document: one template for every document type, linked to the documents
-- of bxBill; a code for the first document group, so that its registries carry it; and the
-- correction of invoices.
\set bill_document `cat db/demo/reports/bill_document.xml`

insert into report_groups (report_group_id, application_id, parent_id, name)
select 9840, application_id, null, 'Документы' from applications where name = 'Brovix3.Bill'
on conflict do nothing;
select setval('report_groups_seq', greatest((select max(report_group_id) from report_groups), 1));
insert into reports (report_id, application_id, report_group_id, name, remark, state_ch, version)
select 9840, a.application_id, 9840, 'Платёжный документ', 'Документ со статьями для печати из bxBill', 'A', '1.0'
  from applications a
 where a.name = 'Brovix3.Bill'
on conflict do nothing;
update reports r
   set rawdata = convert_to(:'bill_document', 'UTF8'),
       rawsize = length(convert_to(:'bill_document', 'UTF8')),
       rawhash = encode(sha256(convert_to(:'bill_document', 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
 where r.report_id = 9840;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select a.application_id, 'Платёжные документы', 'bill_documents', 'B', 'Отчеты'
  from applications a
 where a.name = 'Brovix3.Bill'
   and not exists (select 1 from app_sec_objects o where o.application_id = a.application_id and o.obj_code = 'bill_documents');
insert into rep_app_sec (report_id, obj_id)
select r.report_id, o.obj_id
  from reports r join app_sec_objects o on o.application_id = r.application_id and o.obj_code = 'bill_documents'
 where r.report_id = 9840
on conflict do nothing;

update bill_groups set code = 'Р' where code is null
   and bill_group_id = (select min(bill_group_id) from bill_groups);
