-- The demo classes charge by plans and are tariffed by tariff plans.
insert into service_classes_usage (service_class, table_name) values
  ('T', 'CHARGE_PLANS'), ('I', 'CHARGE_PLANS'), ('T', 'TARIFF_PLANS'), ('I', 'TARIFF_PLANS')
on conflict do nothing;

-- Both demo groups keep the methods, as they could before the right had its object.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code = 'discount_methods'
on conflict do nothing;
