-- Demo houses of the demo streets, and one house of a town without streets, for the houses
-- panel of the address tree.
insert into cities (city_id, name, country_id, region_id, zip_code, city_type_id, parent_city_id) values
  (5201, 'Лесной', 643, 50, '142150', 3, 4352)
on conflict do nothing;
insert into houses (house_id, name, street_id, city_id, zip_code) values
  (5201, '12', 4351, null, '125009'),
  (5202, '14', 4351, null, '125009'),
  (5203, '7 стр.1', 4351, null, '125375'),
  (5204, '30', 4352, null, '119071'),
  (5205, '1', null, 5201, '142151')
on conflict do nothing;
select setval('houses_seq', greatest((select max(house_id) from houses), 1));
