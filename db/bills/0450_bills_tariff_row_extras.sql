-- The history of the rows. is_active is left out: a save takes a row out of the overlap rule and
-- back, which would log two changes for none.
insert into lg_table_fields (table_name, column_name)
select upper(c.table_name), upper(c.column_name)
  from information_schema.columns c
 where c.table_schema = current_schema() and c.table_name = 'tariff_tables'
   and c.column_name = any (array['zone_id', 'day_group_id', 'start_dt', 'end_dt', 'time_start', 'time_end',
                                  'qty_units', 'no_tariff', 'no_stat', 'is_flex', 'use_tariff_4_b', 'value_from',
                                  'value_to', 'value_type', 'v_discount_method_id', 'q_discount_method_id',
                                  'speed_limit_in', 'speed_limit_out', 'access_group', 'rad_attr_list',
                                  'isg_service_id'])
on conflict do nothing;
