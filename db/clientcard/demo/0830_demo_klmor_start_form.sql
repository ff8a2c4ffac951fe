-- The start form the Kelmor wizards print for the contract they made: the contract, the client
-- and the services of the contracts in the session's client_contracts_temp. Linked to the
-- objects of both wizards. The template is the file beside this one.
\set start_form `cat db/demo/reports/klmor_start_form.xml`

insert into reports (report_id, application_id, report_group_id, name, remark, state_ch, version)
select 9932, a.application_id, 9491, 'Бланк подключения', 'Договор и услуги, созданные мастером клиента', 'A', '1.0'
  from applications a
 where a.name = 'Brovix3.Clients'
on conflict do nothing;

update reports r
   set rawdata = convert_to(:'start_form', 'UTF8'),
       rawsize = length(convert_to(:'start_form', 'UTF8')),
       rawhash = encode(sha256(convert_to(:'start_form', 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
 where r.report_id = 9932;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));

insert into rep_app_sec (report_id, obj_id)
select 9932, o.obj_id
  from app_sec_objects o
 where o.application_id is null and o.obj_code in ('klmor_wzrd', 'klmor_wzrd2')
   and exists (select 1 from reports where report_id = 9932)
on conflict do nothing;
