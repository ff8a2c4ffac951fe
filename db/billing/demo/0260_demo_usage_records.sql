-- Demo usage records: the central exchange writes semicolon-separated files with a heading; its
-- local-call services of groups 2 and 3 are rated by the city plan. One file of October 2026 is
-- loaded and rated: priced calls, an unknown destination, an unknown number, a repeat and two
-- unreadable lines.
insert into protocols (protocol, name, service_class, wire_types, file_format, delimiter, skip_lines)
values ('A', 'АТС, CSV', 'T', 'PR', 'D', ';', 1)
on conflict do nothing;
insert into protocol_fields (protocol, field_code, col_no) values
  ('A', 'wire', 1), ('A', 'phone', 2), ('A', 'call_dt', 3), ('A', 'value', 4), ('A', 'call_type', 5)
on conflict do nothing;
update sources set protocol = 'A', source = 'ats-central', begin_date = timestamp '2026-01-01 00:00'
 where source_id = 201 and protocol is null;

insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (5501, 'Городские тарифы', 'RUB', 'T')
on conflict do nothing;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (5501, 4701, '2026-01-01')
on conflict do nothing;
update services set table_id = 5501 where service_id in (51, 52) and table_id is null;

-- The statistics of the calls entered before.
insert into billing_stat (service_id, call_dt, wire_id, call_qty, value_sum, cost_sum)
select service_id, date_trunc('month', call_dt), coalesce(wire_id, 0), count(*), sum(value), sum(cost)
  from billing_calls where cost is not null group by 1, 2, 3
on conflict do nothing;

-- The months of the demo's calls have their partitions before they are rated, as the rating jobs
-- make them ahead; the calls entered before move into them.
call bvx_billing.ensure_months('billing_calls', '2026-10-01', '2026-12-01');
call bvx_billing.ensure_months('unknown_calls', '2026-10-01', '2026-12-01');
select bvx_billing.begin_load() as demo_load_id \gset
\copy bvx_billing.file_lines (raw) from 'db/demo/550_demo_calls.cdr' with (format csv, delimiter E'\x01', quote E'\x02')
select bvx_billing.load_lines(:demo_load_id, 201, '550_demo_calls.cdr');

-- The demo staff may load files and work the records.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  join (values ('file_sources', 'C'), ('file_sources', 'B'), ('billing_calls', 'E'), ('billing_calls', 'D'),
               ('billing_calls', 'B'), ('unknown_calls', 'E'), ('unknown_calls', 'B'), ('broken_calls', 'E'),
               ('broken_calls', 'B')) v(code, verb) on v.code = o.obj_code
 where o.application_id is null
on conflict do nothing;
