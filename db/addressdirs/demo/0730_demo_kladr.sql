-- Demo classifier: the regions offered for import (the demo files under db/demo/kladr hold
-- region 77 with a few rows of region 50 beside it), and the import right of the demo groups.

insert into kladr_regions_ref (code, name) values
  ('77', 'Москва'), ('50', 'Московская обл.'), ('78', 'Санкт-Петербург'), ('66', 'Свердловская обл.')
on conflict do nothing;

update city_types set socr = 'г' where city_type_id = 1 and socr is null;
update city_types set socr = 'р-н' where city_type_id = 2 and socr is null;
update city_types set socr = 'п' where city_type_id = 3 and socr is null;
update street_types set socr = 'ул' where street_type_id = 1 and socr is null;
update street_types set socr = 'пр-кт' where street_type_id = 2 and socr is null;
update street_types set socr = 'пер' where street_type_id = 3 and socr is null;

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join (values ('kladr_import', 'C'), ('kladr_hierarhy', 'B')) v(code, verb) on v.code = o.obj_code
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null
on conflict do nothing;

-- The directories' sequences past the demo rows made with fixed ids, so that the transfer's
-- new cities, streets and houses get free ids.
select setval('cities_seq', greatest((select max(city_id) from cities), (select last_value from cities_seq)));
select setval('streets_seq', greatest((select max(street_id) from streets), (select last_value from streets_seq)));
select setval('houses_seq', greatest((select max(house_id) from houses), (select last_value from houses_seq)));
