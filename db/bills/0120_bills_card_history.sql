-- The change history of the cards' own tables: service groups, services, resources, contact
-- persons and web users (and the remark of contracts besides their state and manager), and the
-- custom parameters of services, resources and persons. Only
-- columns the schema has are logged, so a table that lacks one still loads.
insert into lg_table_fields (table_name, column_name)
select upper(c.table_name), upper(c.column_name)
  from information_schema.columns c
  join (values
      ('service_groups', array['name', 'begin_dt', 'end_dt', 'remark', 'service_group_type_id', 'zone_group_id',
                               'client_group_id', 'account_id']),
      ('services', array['service_type_id', 'begin_dt', 'end_dt', 'is_active', 'remark', 'qty', 'add_qty',
                         'table_id', 'subtable_id']),
      ('client_wires', array['name', 'state_id', 'begin_dt', 'end_dt', 'remark', 'account_id', 'source_id']),
      ('contact_persons', array['last_name', 'first_name', 'sec_name', 'position', 'department', 'remark']),
      ('www_users', array['login', 'fio', 'mail', 'active', 'user_type']),
      ('client_contracts', array['ident', 'remark', 'end_dt']),
      ('service_params', array['value', 'begin_date', 'end_date']),
      ('client_wire_params', array['value', 'begin_date', 'end_date']),
      ('person_contacts', array['value', 'begin_date', 'end_date'])) as t(tbl, cols)
    on c.table_name = t.tbl and c.column_name = any (t.cols)
 where c.table_schema = current_schema()
on conflict do nothing;
