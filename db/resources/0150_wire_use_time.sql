-- Whether resource periods carry a time of day: the program turns the begin and end fields of
-- the resource containers into date-time fields when it is on.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select 'FIND_BY_WIRE_TIME', c.param_category_id, 'Периоды ресурсов со временем', 'C', '0', 3,
       '1: даты начала и окончания ресурсов хранят время суток'
  from parameter_categories c where c.code = 'WIRES'
on conflict (param_code) do nothing;
