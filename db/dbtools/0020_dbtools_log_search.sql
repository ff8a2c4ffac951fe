-- The searches of the database tools' journals: the event log of a period and the change
-- history of logged tables, each filtered by the operator's fields, the values bound.

create schema if not exists bvx_log_search authorization brovix_owner;
grant usage on schema bvx_log_search to brovix_staff;

-- The events of a period, optionally of one level and one type, whose description or module is
-- like a_pattern (a bound LIKE pattern with chr(1) as escape, compared upper-cased).
create or replace function bvx_log_search.find_events(a_from timestamp, a_to timestamp, a_level varchar,
                                        a_type_id bigint, a_pattern varchar)
returns table (event_id bigint, event_dt timestamp(0), elevel char(1), session_id bigint, sid bigint,
               module varchar, type_id bigint, type_descr varchar, person_id bigint, person_name varchar,
               description varchar, company_id bigint, company varchar)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  -- Planned with the values at hand, so that the date index serves every combination.
  return query execute
    'select e.event_log_id, e.event_dt, e.event_level, e.session_id, e.sid, e.module_name::varchar,'
    || ' t.event_type_id, coalesce(t.description, e.event_code)::varchar, e.personal_id,'
    || ' p.last_name::varchar, e.description::varchar, e.company_id, c.name::varchar'
    || ' from event_log e left join event_types t on t.event_code = e.event_code'
    || ' left join personal p on p.personal_id = e.personal_id'
    || ' left join companies c on c.company_id = e.company_id'
    || ' where e.event_dt between $1 and $2'
    || case when coalesce(a_level, '') <> '' then ' and e.event_level = $3' else '' end
    || case when a_type_id is not null then ' and t.event_type_id = $4' else '' end
    || case when coalesce(a_pattern, '') <> '' then
         ' and (upper(e.description) like $5 escape chr(1) or upper(e.module_name) like $5 escape chr(1))'
       else '' end
    || ' order by e.event_log_id'
    using a_from, a_to, a_level, a_type_id, a_pattern;
end
$$;

-- The change history of a period (both days included), of one table ("T.%") or one column
-- ("T.C"), whose old value contains a_value. The condition is made of fixed parts; the values
-- travel as parameters.
create or replace function bvx_log_search.find_history(a_from date, a_to date, a_table varchar, a_field varchar, a_value varchar)
returns table (table_name varchar, pk_ids varchar, table_field_name varchar, session_id bigint,
               personal_id bigint, date_change timestamp(0), person varchar, field_name varchar,
               pre_value varchar, new_value varchar, client varchar, remark varchar)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_table varchar := nullif(upper(btrim(coalesce(a_table, ''))), '');
  v_field varchar := nullif(upper(btrim(coalesce(a_field, ''))), '');
  v_value varchar := nullif(btrim(coalesce(a_value, '')), '');
  v_key varchar;
begin
  if v_table is not null and v_field is not null then
    v_key := v_table || '.' || v_field;
  elsif v_table is not null then
    v_key := replace(replace(replace(v_table, '\', '\\'), '%', '\%'), '_', '\_') || '.%';
  end if;
  return query execute
    'select split_part(h.table_field_name, ''.'', 1)::varchar, h.pk_ids, h.table_field_name, h.session_id,'
    || ' h.personal_id, h.date_change, p.last_name::varchar, split_part(h.table_field_name, ''.'', 2)::varchar,'
    || ' h.pre_value, h.new_value,'
    -- the tables whose rows name a client (get_client_by_table), and the parameter tables
    -- that get_lg_info describes: the routines run for their rows only
    || ' case when split_part(h.table_field_name, ''.'', 1) in (''CLIENTS'', ''CLIENT_PARAMS'', ''CLIENT_CONTACTS'','
    || ' ''CLIENT_CONTRACTS'', ''CONTRACT_PARAMS'', ''SERVICE_GROUPS'', ''SERVICE_GROUP_PARAMS'')'
    || ' then get_client_by_table(h.pk_ids, split_part(h.table_field_name, ''.'', 1)) end,'
    || ' case when h.table_field_name like ''%PARAMS.%'' or h.table_field_name like ''%CONTACTS.%'''
    || ' then get_lg_info(h.pk_ids, h.table_field_name) end'
    || ' from lg_history h left join personal p on p.personal_id = h.personal_id'
    || ' where h.date_change >= $1 and h.date_change < $2 + 1'
    || case when v_field is not null then ' and h.table_field_name = $3'
            when v_table is not null then ' and h.table_field_name like $3'
            else '' end
    || case when v_value is not null then ' and strpos(h.pre_value, $4) > 0' else '' end
    || ' order by h.date_change, h.session_id, h.lg_history_id'
    using a_from, a_to, v_key, v_value;
end
$$;
