-- The demo receipt of bxPos (Brovix3.POS): printed after a payment onto a balance account, by its
-- link to the payment documents. The template is the file beside this one.
\set receipt `cat db/demo/reports/payment_receipt.xml`

insert into report_groups (report_group_id, application_id, parent_id, name)
select 9571, application_id, null, 'Касса' from applications where name = 'Brovix3.POS'
on conflict do nothing;
select setval('report_groups_seq', greatest((select max(report_group_id) from report_groups), 1));

insert into reports (report_id, application_id, report_group_id, name, remark, state_ch, version)
select 9571, a.application_id, 9571, 'Квитанция об оплате', 'Квитанция кассира о платеже на балансовый счёт', 'A', '1.0'
  from applications a
 where a.name = 'Brovix3.POS'
on conflict do nothing;

update reports r
   set rawdata = convert_to(:'receipt', 'UTF8'),
       rawsize = length(convert_to(:'receipt', 'UTF8')),
       rawhash = encode(sha256(convert_to(:'receipt', 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
 where r.report_id = 9571;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));

insert into rep_app_sec (report_id, obj_id)
select r.report_id, o.obj_id
  from reports r join app_sec_objects o on o.application_id = r.application_id and o.obj_code = 'payment_docs'
 where r.report_id = 9571
on conflict do nothing;

-- Both demo groups print receipts.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'B', 1
  from app_sec_objects o
  join applications a on a.application_id = o.application_id and a.name = 'Brovix3.POS'
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.obj_code = 'payment_docs'
on conflict do nothing;
