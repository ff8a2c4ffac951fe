-- A bill template of bxBill whose script adds up the bill's entries and writes the total in
-- words, from the data components of the report module (a query of entries, a single-pass head).
\set bill_in_words `cat db/demo/reports/bill_in_words.xml`

insert into reports (report_id, application_id, report_group_id, name, remark, state_ch, version)
select 9993, a.application_id, 9840, 'Счёт с суммой прописью', 'Итог и сумма прописью считаются сценарием шаблона', 'A', '1.0'
  from applications a
 where a.name = 'Brovix3.Bill'
   and exists (select 1 from report_groups g where g.report_group_id = 9840)
on conflict do nothing;
update reports r
   set rawdata = convert_to(:'bill_in_words', 'UTF8'),
       rawsize = length(convert_to(:'bill_in_words', 'UTF8')),
       rawhash = encode(sha256(convert_to(:'bill_in_words', 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
 where r.report_id = 9993;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));
