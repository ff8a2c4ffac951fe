-- full_phone_code is logged too: a parent's new code changes its sub-codes' full codes, and the
-- sub-codes' history shows it.
insert into lg_table_fields (table_name, column_name)
select upper(c.table_name), upper(c.column_name)
  from information_schema.columns c
 where c.table_schema = current_schema() and c.table_name = 'phone_codes'
   and c.column_name = any (array['phone_code_name', 'phone_code', 'full_phone_code', 'par_phone_code_id',
                                  'phone_code_group_id', 'zone_group_id', 'call_type', 'can_change_call_type',
                                  'source_id', 'code_type_id', 'wire_type', 'country_id', 'region_id', 'city_id',
                                  'begin_dt', 'end_dt', 'max_phone_len', 'min_phone_len', 'gmt_offset'])
on conflict do nothing;
