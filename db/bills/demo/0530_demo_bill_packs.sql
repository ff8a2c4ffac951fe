-- Demo of payment documents in packs: the body of the template that the print rules pick for the
-- bills, PDF as the stored file type, e-mail addresses of the corporate clients and the
-- rights of both demo groups to export and mail documents.
\set bill_document `cat db/demo/reports/bill_pack_document.xml`

-- The standard bill template of the print rules gets its body, and the bill print type its
-- document type, so that the rules choose it for the demo's bills.
update reports r
   set rawdata = convert_to(:'bill_document', 'UTF8'),
       rawsize = length(convert_to(:'bill_document', 'UTF8')),
       rawhash = encode(sha256(convert_to(:'bill_document', 'UTF8')), 'hex'),
       state_ch = 'A', version = '1.0', modified_dt = localtimestamp(0)
 where r.report_id = 9501 and r.rawdata is null;
update doc_print_types set doc_type_id = 201 where doc_print_code = 'BILL' and doc_type_id is null;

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
