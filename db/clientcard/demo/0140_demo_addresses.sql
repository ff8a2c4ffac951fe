-- Demo address directories: Moscow and a town of its region with a few streets, and two stored
-- addresses (a house with a flat, a free-text one) that the address tests and screens show.

insert into countries (country_id, name) values (643, 'Россия') on conflict do nothing;
insert into regions (region_id, name, country_id) values (50, 'Московская обл.', 643)
on conflict do nothing;
insert into city_types (city_type_id, name, short_name, def_display_position, levels) values
  (1, 'город', 'г.', 'L', '1,2,3'), (2, 'район', 'р-н', 'R', '2'), (3, 'посёлок', 'пос.', 'L', '3,4')
on conflict do nothing;
insert into street_types (street_type_id, name, short_name, def_display_position) values
  (1, 'улица', 'ул.', 'L'), (2, 'проспект', 'пр-т', 'L'), (3, 'переулок', 'пер.', 'R')
on conflict do nothing;
insert into cities (city_id, name, country_id, region_id, zip_code, city_type_id, parent_city_id) values
  (260, 'Москва', 643, null, '101000', 1, null),
  (4351, 'Зеленоград', 643, null, '124460', 1, 260),
  (4352, 'Подольск', 643, 50, '142100', 1, null)
on conflict do nothing;
insert into streets (street_id, name, city_id, zip_code, street_type_id) values
  (4351, 'Тверская', 260, '125009', 1),
  (4352, 'Ленинский', 260, '119071', 2),
  (4353, 'Садовый', 4352, '142100', 3),
  (4354, 'Центральный', 4351, '124482', 2)
on conflict do nothing;
select setval('cities_seq', greatest((select max(city_id) from cities), 1));
select setval('streets_seq', greatest((select max(street_id) from streets), 1));

insert into addresses (address_id, zip_code, city_id, street_id, place_id, house, office, ht1, hn1, ht2, hn2,
                       display_name, city_street_name)
select 4351, '125009', 260, 4351, 1, 'Дом 12, Корпус 2', '5', 1, '12', 3, '2',
       bvx_city_address.format_parts('125009', 260, 4351, 1, 'Дом 12, Корпус 2', '5', null, null, ', ', 0, 1, 1),
       bvx_fmt.address_path(260, 4351, 0, ', ')
on conflict do nothing;
insert into addresses (address_id, custom_address, display_name) values
  (4352, 'Московская обл., 45-й км МКАД, павильон 3', 'Московская обл., 45-й км МКАД, павильон 3')
on conflict do nothing;
select setval('addresses_seq', greatest((select max(address_id) from addresses), 1000));
