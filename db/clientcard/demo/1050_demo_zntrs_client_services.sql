-- The final deletion of deleted subscribers is left to the demo administrators.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'D', 1
  from app_sec_objects o
  join personal_groups g on g.name = 'Администраторы'
 where o.application_id is null and o.obj_code = 'zntrs_clients'
on conflict do nothing;

-- The demo VoIP subscriber pays a monthly fee per number; a payment, calls and a warning notice
-- fill the dates of the subscriber list.
insert into services (service_id, service_group_id, service_type_id, begin_dt, table_id, currency, qty, price_cft)
values (97901, 97301, 201, '2026-06-01', 4451, 'RUB', 1, 1)
on conflict do nothing;
update zntrs_subscribers set min_allowed_payment_sum = 100, max_allowed_payment_sum = 15000
 where client_id = 97301 and min_allowed_payment_sum is null;
