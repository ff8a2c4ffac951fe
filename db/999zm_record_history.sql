-- One record's change history over the logged columns the history frame has read (comma-joined
-- names, as bvx_lg_columns gives them), with the record's client worked out once per table. The
-- plan is kept per session, so a refresh of the frame costs no planning of its own.
create or replace function bvx_lg_record_history(a_fields varchar, a_tables varchar, a_columns varchar,
                                                 a_types varchar, a_pk_ids varchar)
returns table (pk_ids varchar, table_field_name varchar, date_change timestamp, pre_value varchar,
               new_value varchar, session_id bigint, personal_id bigint, client varchar,
               table_name varchar, field_name varchar, data_type varchar, remark varchar)
language plpgsql stable
rows 50
set plan_cache_mode = force_generic_plan
as $$
begin
  return query
  with cl as materialized (
    select t.table_name, get_client_by_table(a_pk_ids, t.table_name) client
      from (select distinct unnest(string_to_array(a_tables, ','))) t(table_name))
  select h.pk_ids, h.table_field_name, h.date_change, h.pre_value, h.new_value, h.session_id, h.personal_id,
         (select cl.client from cl where cl.table_name = c.table_name)::varchar,
         c.table_name::varchar, c.column_name::varchar, c.data_type::varchar,
         -- only parameter and contact rows have a description
         case when h.table_field_name like '%PARAMS.%' or h.table_field_name like '%CONTACTS.%'
              then get_lg_info(h.pk_ids, h.table_field_name) end::varchar
    from unnest(string_to_array(a_fields, ','), string_to_array(a_tables, ','),
                string_to_array(a_columns, ','), string_to_array(a_types, ','))
           c(table_field_name, table_name, column_name, data_type),
         lg_history h
   where h.table_field_name = c.table_field_name
     and h.pk_ids = a_pk_ids;
end
$$;
grant execute on function bvx_lg_record_history(varchar, varchar, varchar, varchar, varchar) to brovix_staff;
