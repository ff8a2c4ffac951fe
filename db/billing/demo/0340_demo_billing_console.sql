-- The demo staff work the job console: start, stop, view and clear the queues; and delete
-- unrated and broken records.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  join (values ('jt_codes', 'C'), ('jt_codes', 'E'), ('jt_codes', 'D'), ('jt_codes', 'B'),
               ('unknown_calls', 'D'), ('broken_calls', 'D')) v(code, verb) on v.code = o.obj_code
 where o.application_id is null
on conflict do nothing;

-- A file of November read but not rated yet: the BILLING job of the console has work.
select bvx_billing.begin_load() as demo_staged_load_id \gset
\copy bvx_billing.file_lines (raw) from 'db/demo/620_demo_staged_calls.cdr' with (format csv, delimiter E'\x01', quote E'\x02')
select bvx_billing.load_lines(:demo_staged_load_id, 201, '620_demo_staged_calls.cdr', 0, 0);

-- The demo installation rates telephony: bxBilling shows its unrated records page.
insert into client_side_features (name, value, remark) values ('TELE', '1', 'Телефония')
on conflict (name) do update set value = excluded.value;
