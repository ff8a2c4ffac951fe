-- Demo report templates of the clients program (Brovix3.Clients): a client card, a bill and an act, in a folder of
-- bxClients and linked to the client list, so that a fresh database can print. The templates
-- are the files beside this one.
\set client_card `cat db/demo/reports/client_card.xml`
\set bill `cat db/demo/reports/bill.xml`
\set act `cat db/demo/reports/act.xml`

insert into report_groups (report_group_id, application_id, parent_id, name)
select 9490, application_id, null, 'Клиенты' from applications where name = 'Brovix3.Clients'
on conflict do nothing;
insert into report_groups (report_group_id, application_id, parent_id, name)
select 9491, application_id, 9490, 'Документы' from applications where name = 'Brovix3.Clients'
on conflict do nothing;
select setval('report_groups_seq', greatest((select max(report_group_id) from report_groups), 1));

insert into reports (report_id, application_id, report_group_id, name, remark, state_ch, version)
select v.id, a.application_id, v.grp, v.name, v.remark, 'A', '1.0'
  from applications a,
       (values (9490, 9490, 'Карточка клиента', 'Реквизиты, договоры и счета клиента'),
               (9491, 9491, 'Счёт на оплату', 'Последний счёт клиента'),
               (9492, 9491, 'Акт оказанных услуг', 'Все счета клиента одним актом')) as v(id, grp, name, remark)
 where a.name = 'Brovix3.Clients'
on conflict do nothing;

update reports r
   set rawdata = convert_to(v.body, 'UTF8'),
       rawsize = length(convert_to(v.body, 'UTF8')),
       rawhash = encode(sha256(convert_to(v.body, 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
  from (values (9490, :'client_card'), (9491, :'bill'), (9492, :'act')) as v(id, body)
 where r.report_id = v.id;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));

-- The client list's report menu: the code of its container.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select a.application_id, 'Клиенты', 'clients', 'B', 'Отчеты'
  from applications a
 where a.name = 'Brovix3.Clients'
   and not exists (select 1 from app_sec_objects o where o.application_id = a.application_id and o.obj_code = 'clients');
insert into rep_app_sec (report_id, obj_id)
select r.report_id, o.obj_id
  from reports r join app_sec_objects o on o.application_id = r.application_id and o.obj_code = 'clients'
 where r.report_id in (9490, 9491, 9492)
on conflict do nothing;

-- Both demo groups see, run and edit the templates; only the administrators delete them.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join (values ('B'), ('C'), ('E')) as v(verb)
 where o.obj_code = 'reports' and o.application_id is null
on conflict do nothing;
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'D', 1
  from app_sec_objects o join personal_groups g on g.name = 'Администраторы'
 where o.obj_code = 'reports' and o.application_id is null
on conflict do nothing;
