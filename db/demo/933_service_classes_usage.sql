-- The demo classes charge by plans and are tariffed by tariff plans.
insert into service_classes_usage (service_class, table_name) values
  ('T', 'CHARGE_PLANS'), ('I', 'CHARGE_PLANS'), ('T', 'TARIFF_PLANS'), ('I', 'TARIFF_PLANS')
on conflict do nothing;
