-- Listing types of the demo.
insert into call_list_types (list_type, name, service_class) values
  ('FULL', 'Полная распечатка звонков', 'T'),
  ('TOTAL', 'Итоги по звонкам', null)
on conflict do nothing;
