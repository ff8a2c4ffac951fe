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

do $$
declare
  r record;
begin
  for r in select * from (values
      ('service_groups', array['service_group_id']), ('services', array['service_id']),
      ('client_wires', array['wire_id']), ('contact_persons', array['person_id']),
      -- The program knows a web user by the login.
      ('www_users', array['login']),
      ('service_params', array['service_id', 'param_code']), ('client_wire_params', array['wire_id', 'param_code']),
      ('person_contacts', array['person_id', 'param_code']))
    as t(tbl, cols) loop
    if to_regclass(r.tbl) is null then
      continue;
    end if;
    execute format('drop trigger if exists %I on %I', r.tbl || '_lg', r.tbl);
    execute format('create trigger %I after insert or update or delete on %I for each row '
                   || 'execute function bvx_lg_track(%s)', r.tbl || '_lg', r.tbl,
                   (select string_agg(quote_literal(c), ', ') from unnest(r.cols) c));
  end loop;
end
$$;
