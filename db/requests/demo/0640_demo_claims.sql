-- The demo claim form of bxPos (Brovix3.POS) and the mail settings of the claim types; both demo
-- groups make, edit, mail and delete claims.
-- The operator sends claims to its debtors: the claims screens are switched on.
insert into client_side_features (name, value, remark) values ('CLIENT_CLAIMS', '1', 'Претензии клиентам')
on conflict (name) do update set value = excluded.value;
\set claim_form `cat db/demo/reports/claim.xml`

insert into report_groups (report_group_id, application_id, parent_id, name)
select 9885, application_id, null, 'Обращения' from applications where name = 'Brovix3.POS'
on conflict do nothing;
select setval('report_groups_seq', greatest((select max(report_group_id) from report_groups), 1));

insert into reports (report_id, application_id, report_group_id, name, remark, state_ch, version)
select 9885, a.application_id, 9885, 'Претензия клиенту', 'Печатная форма обращения к клиенту', 'A', '1.0'
  from applications a
 where a.name = 'Brovix3.POS'
on conflict do nothing;

update reports r
   set rawdata = convert_to(:'claim_form', 'UTF8'),
       rawsize = length(convert_to(:'claim_form', 'UTF8')),
       rawhash = encode(sha256(convert_to(:'claim_form', 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
 where r.report_id = 9885;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));

update claim_types t
   set report_id = 9885,
       mail_header = v.header,
       mail_text = v.txt,
       reply_email = 'claims@brovix-demo.example'
  from (values (0, 'Претензия об оплате задолженности', 'Во вложении претензия об оплате задолженности.'),
               (1, 'Уведомление', 'Во вложении уведомление.'),
               (2, 'Предложение', 'Во вложении наше предложение.')) v(id, header, txt)
 where t.claim_type_id = v.id;

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join (values ('B'), ('C'), ('E'), ('D')) v(verb)
 where o.obj_code = 'client_claims' and o.application_id is null
on conflict do nothing;
