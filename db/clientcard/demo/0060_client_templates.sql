-- Demo print templates: the operator's printed documents, a few report templates and text
-- templates, and the default-template rules of the whole system, a client group, a client, a
-- contract and a service group.

insert into bill_groups (bill_group_id, name) values
  (1, 'Ежемесячные счета'), (2, 'Разовые счета')
on conflict do nothing;

insert into doc_print_types (doc_print_code, service_class, name, remark) values
  ('BILL', 'T', 'Счёт', 'Счёт на оплату услуг связи'),
  ('ACT', 'T', 'Акт', 'Акт оказанных услуг'),
  ('INVOICE', 'T', 'Счёт-фактура', null),
  ('INET_BILL', 'I', 'Счёт за интернет', null),
  ('INET_STAT', 'I', 'Статистика трафика', 'Распечатка трафика за период')
on conflict do nothing;

insert into reports (report_id, name) values
  (9501, 'Счёт (стандартный)'), (9502, 'Акт (стандартный)'), (9503, 'Счёт-фактура 2026'),
  (9504, 'Счёт за интернет'), (9505, 'Статистика трафика по дням')
on conflict do nothing;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));

insert into doc_templates (doc_template_id, name, body) values
  (9501, 'Счёт TeX (старый)', convert_to(E'\\documentclass{article}\n\\begin{document}\nСчёт № {bill_num}\n\\end{document}\n', 'UTF8'))
on conflict do nothing;
select setval('doc_templates_seq', greatest((select max(doc_template_id) from doc_templates), 1));

insert into client_docs (doc_print_code, report_id, doc_template_id, client_group_id, client_id, contract_id,
                         bill_group_id, begin_date, end_date)
select v.* from (values
  ('BILL', 9501::bigint, null::bigint, null::bigint, null::bigint, null::bigint, null::bigint,
   '2024-01-01'::timestamp, null::timestamp),
  ('ACT', 9502, null, null, null, null, null, '2024-01-01', null),
  ('BILL', 9501, null, 201, null, null, 1, '2025-01-01', null),
  ('INVOICE', 9503, null, null, 1, null, null, '2026-01-01', null),
  ('BILL', null, 9501, null, null, 1, 2, '2025-06-01', '2026-05-31')) v
 where not exists (select 1 from client_docs);

insert into client_doc_lists (client_group_id, client_id, sg_id, report_id, service_class, doc_print_code,
                              sg_type_id, begin_date, end_date)
select v.* from (values
  (null::bigint, null::bigint, null::bigint, 9505::bigint, 'I', 'INET_STAT', null::bigint, '2024-01-01'::timestamp,
   null::timestamp),
  (201, null, null, 9504, 'I', 'INET_BILL', null, '2025-01-01', null),
  (null, 1, null, 9505, 'I', 'INET_STAT', null, '2026-01-01', null),
  (null, null, 1, 9502, 'T', 'ACT', null, '2026-01-01', null)) v
 where not exists (select 1 from client_doc_lists);
