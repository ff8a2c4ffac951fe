-- One record's change history over the logged columns the history frame has read (comma-joined
-- names, as bvx_lg_columns gives them). The plan is kept per session, so a refresh of the frame
-- costs no planning of its own.
create or replace function bvx_lg_record_history(a_fields varchar, a_tables varchar, a_columns varchar,
                                                 a_types varchar, a_pk_ids varchar)
returns table (pk_ids varchar, table_field_name varchar, date_change timestamp, pre_value varchar,
               new_value varchar, session_id bigint, personal_id bigint, client varchar,
               table_name varchar, field_name varchar, data_type varchar, remark varchar)
language plpgsql stable
rows 50
set plan_cache_mode = force_generic_plan
as $$
declare
  -- get_client_by_table's key: the first key column, when it is a number
  v_key text := split_part(a_pk_ids, '|', 1);
  v_tables text[] := string_to_array(a_tables, ',');
  v_columns text[] := string_to_array(a_columns, ',');
  v_types text[] := string_to_array(a_types, ',');
begin
  if v_key !~ '^[0-9]+$' then
    v_key := null;
  end if;
  -- Every row has this record's key, so its client depends on its table's kind only and its
  -- description on the key only: each is one uncorrelated subquery, worked out once and only
  -- when a row needs it. The client's own tables read the name here, in this plan, instead of
  -- a statement of get_client_by_table's own; the other kinds ask get_client_by_table once.
  return query
  select h.pk_ids, h.table_field_name, h.date_change, h.pre_value, h.new_value, h.session_id, h.personal_id,
         case when v_tables[c.n] in ('CLIENTS', 'CLIENT_PARAMS', 'CLIENT_CONTACTS')
                then (select n.name from clients n where n.client_id = v_key::bigint)
              when v_tables[c.n] in ('CLIENT_CONTRACTS', 'CONTRACT_PARAMS')
                then (select get_client_by_table(a_pk_ids, 'CLIENT_CONTRACTS'))
              when v_tables[c.n] in ('SERVICE_GROUPS', 'SERVICE_GROUP_PARAMS')
                then (select get_client_by_table(a_pk_ids, 'SERVICE_GROUPS'))
              -- a name not in upper case, as bvx_lg_columns never gives it: the routine decides
              when v_tables[c.n] <> upper(v_tables[c.n])
                then get_client_by_table(a_pk_ids, v_tables[c.n]) end::varchar,
         v_tables[c.n]::varchar, v_columns[c.n]::varchar, v_types[c.n]::varchar,
         -- only parameter and contact rows have a description; the list holds such a row's
         -- name, so get_lg_info takes the list for it
         case when h.table_field_name like '%PARAMS.%' or h.table_field_name like '%CONTACTS.%'
              then (select get_lg_info(a_pk_ids, a_fields)) end::varchar
    from unnest(string_to_array(a_fields, ',')) with ordinality c(table_field_name, n),
         lg_history h
   where h.table_field_name = c.table_field_name
     and h.pk_ids = a_pk_ids;
end
$$;
grant execute on function bvx_lg_record_history(varchar, varchar, varchar, varchar, varchar) to brovix_staff;
