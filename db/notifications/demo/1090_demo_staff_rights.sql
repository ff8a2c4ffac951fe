-- Rights of the demo groups on what the server checks: administrators hold them all; the
-- operators only those of bills and ISG services (the other tables stay readable to them).
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name = 'Администраторы'
 where o.application_id is null
   and o.obj_code in ('agency_fees', 'global_params', 'tariff_plan_groups', 'tariff_plans', 'tariff_groups',
                      'tariff_tables', 'tariff_tables_phone_codes', 'charge_plan_groups', 'charge_plans',
                      'discount_plan_groups', 'discount_plans', 'minpaymt_plan_groups', 'minpaymt_plans')
on conflict do nothing;

-- Bills are made and numbered by both groups; ISG services are edited by both, as before.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code in ('bills', 'isg_services')
on conflict do nothing;
