-- The change history of staff members, staff groups and their custom parameters: the staff
-- card and the group card show what changed. The password digest and the signature image are
-- never logged. Only columns the schema has are logged.
insert into lg_table_fields (table_name, column_name)
select upper(c.table_name), upper(c.column_name)
  from information_schema.columns c
  join (values
      ('personal', array['last_name', 'first_name', 'sec_name', 'personal_group_id', 'department_id', 'stuff_id',
                         'company_info_id', 'email', 'mob_phone', 'birthday', 'fire_date', 'user_login',
                         'user_active', 'remark', 'has_sign']),
      ('personal_groups', array['name', 'cft_code', 'access_level']),
      ('personal_params', array['value', 'begin_date', 'end_date']),
      ('personal_group_params', array['value', 'begin_date', 'end_date']))
    as t(tbl, cols)
    on c.table_name = t.tbl and c.column_name = any (t.cols)
 where c.table_schema = current_schema()
on conflict do nothing;
