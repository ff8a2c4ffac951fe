-- Demo of payment documents in packs: a template that prints one document, the rule that picks it
-- for the bills, PDF as the stored file type, e-mail addresses of the corporate clients and the
-- rights of both demo groups to export and mail documents.
\set bill_document `cat db/demo/reports/bill_document.xml`

-- Outside the programs' catalogues: it is reached through the print rules only.
insert into reports (report_id, name, remark, state_ch, version)
values (9493, 'Счёт (документ пакета)', 'Один документ: печать, экспорт и рассылка пакетами', 'A', '1.0')
on conflict do nothing;
update reports r
   set rawdata = convert_to(:'bill_document', 'UTF8'),
       rawsize = length(convert_to(:'bill_document', 'UTF8')),
       rawhash = encode(sha256(convert_to(:'bill_document', 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
 where r.report_id = 9493;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));

insert into doc_print_types (doc_print_code, service_class, doc_type_id, name, remark)
values ('BILL_DOC', 'T', 201, 'Счёт (документ)', 'Счёт, печатаемый по одному документу')
on conflict do nothing;
insert into client_docs (doc_print_code, report_id, begin_date)
select 'BILL_DOC', 9493, timestamp '2024-01-01'
 where not exists (select 1 from client_docs where doc_print_code = 'BILL_DOC');

insert into bill_file_types (code, ext, description) values ('PDF', 'pdf', 'Документ PDF')
on conflict do nothing;

-- Corporate clients without an e-mail contact get a billing address among their requisites.
insert into client_params (client_id, param_code, value)
select c.client_id, 'EMAIL', 'bills-' || c.client_id || '@demo-client.example'
  from clients c
 where c.client_group_id = 201
   and not exists (select 1 from client_contacts x where x.client_id = c.client_id and x.param_code = 'EMAIL')
on conflict do nothing;

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'C', 1
  from app_sec_objects o join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.obj_code in ('bill_files', 'send_bills') and o.application_id is null
on conflict do nothing;
