-- The change history of the parameter types: the parameter card shows what changed in a type
-- and who changed it. Only columns the schema has are logged.
insert into lg_table_fields (table_name, column_name)
select upper(c.table_name), upper(c.column_name)
  from information_schema.columns c
 where c.table_schema = current_schema()
   and c.table_name = 'parameter_types'
   and c.column_name in ('param_category_id', 'name', 'value_type', 'def_value', 'value_type_code', 'service_class',
                         'required', 'is_not_unique', 'is_hidden', 'is_readonly', 'no_trim', 'is_unique', 'remark',
                         'mask', 'position')
on conflict do nothing;
