-- A common report of bxBill with a dialog page and a chart: the year and the kind of chart are
-- asked first, then the month totals are drawn and listed.
\set charges_by_month `cat db/demo/reports/charges_by_month.xml`

insert into reports (report_id, application_id, report_group_id, name, remark, state_ch, version)
select 9994, a.application_id, 9840, 'Начисления по месяцам', 'Год и вид диаграммы спрашиваются перед построением', 'A', '1.0'
  from applications a
 where a.name = 'Brovix3.Bill'
   and exists (select 1 from report_groups g where g.report_group_id = 9840)
on conflict do nothing;
update reports r
   set rawdata = convert_to(:'charges_by_month', 'UTF8'),
       rawsize = length(convert_to(:'charges_by_month', 'UTF8')),
       rawhash = encode(sha256(convert_to(:'charges_by_month', 'UTF8')), 'hex'),
       modified_dt = localtimestamp(0)
 where r.report_id = 9994;
select setval('reports_seq', greatest((select max(report_id) from reports), 1));
