-- Demo of the mailing jobs: the first three clients take their bills by e-mail; the service
-- groups of the first take their call listings by e-mail, and so does every telephony group.
insert into client_params (client_id, param_code, value)
select c.client_id, 'DOC_TYPES', '201'
  from clients c
 where c.client_id in (1, 2, 3)
   and not exists (select 1 from client_params p where p.client_id = c.client_id and p.param_code = 'DOC_TYPES');

insert into service_group_params (service_group_id, param_code, value)
select g.service_group_id, 'LE_EMAIL', '1'
  from service_groups g join client_contracts k on k.contract_id = g.contract_id
 where (k.client_id = 1 or g.service_class = 'T')
   and not exists (select 1 from service_group_params p
                    where p.service_group_id = g.service_group_id and p.param_code = 'LE_EMAIL');

-- The kinds of listings the demo mails.
insert into call_list_types (list_type, name, service_class) values
  ('calls', 'Распечатка звонков', 'T'), ('traffic', 'Распечатка трафика', 'I'), ('all', 'Все записи', null)
on conflict do nothing;

-- Listings in PDF print by the call-listing template: the listing type "calls" prints by the
-- document code CALLS, whose rule for every client names the template beside this file.
\set calls_listing `cat db/demo/reports/calls_listing.xml`
insert into doc_print_types (doc_print_code, service_class, name, remark) values
  ('CALLS', 'T', 'Распечатка звонков', 'Звонки группы услуг за период')
on conflict do nothing;
update call_list_types set doc_print_code = 'CALLS' where list_type = 'calls' and doc_print_code is null;
insert into reports (report_id, name, remark, state_ch, version)
values (9960, 'Распечатка звонков', 'Звонки группы услуг за период, для рассылки', 'A', '1.0')
on conflict do nothing;
update reports r
   set rawdata = convert_to(:'calls_listing', 'UTF8'),
       rawsize = length(convert_to(:'calls_listing', 'UTF8')),
       rawhash = encode(sha256(convert_to(:'calls_listing', 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
 where r.report_id = 9960;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));
insert into client_doc_lists (report_id, service_class, doc_print_code, begin_date)
select 9960, 'T', 'CALLS', '2024-01-01'
 where not exists (select 1 from client_doc_lists where doc_print_code = 'CALLS');
