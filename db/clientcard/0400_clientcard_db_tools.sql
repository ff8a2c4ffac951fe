-- The company of an event: that of the writing staff member's branch.
create or replace function brovix.event_company_id()
returns bigint
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select ci.company_id
    from personal p join company_info ci on ci.company_info_id = p.company_info_id
   where p.personal_id = bvx_current_personal_id()
$$;
alter table event_log alter column company_id set default brovix.event_company_id();

-- The events of a period, optionally of one level and one type, whose description or module is
-- like a_pattern (a bound LIKE pattern with chr(1) as escape, compared upper-cased).
create or replace function bvx_dbtools.find_events(a_from timestamp, a_to timestamp, a_level varchar,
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
reset role;
grant insert (module_name, event_level, event_code, description, user_login, personal_id, sid, session_id,
              company_id) on brovix.event_log to brovix_event_log;
set role brovix_owner;

-- Rebuilds the logging trigger of every listed table and drops it from tables no longer listed.
-- The key columns are the table's key as lg_tables gives it; the names come from the catalogue
-- and reach the DDL only through %I or as quoted literals.
create or replace procedure lg.update_lg_triggers()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r record;
begin
  perform bvx_rights.check('lg_table_fields', 'E');
  for r in select distinct c.oid, c.relname
             from pg_trigger g join pg_class c on c.oid = g.tgrelid
             join pg_namespace n on n.oid = c.relnamespace
            where n.nspname = 'brovix' and g.tgfoid = 'brovix.bvx_lg_track'::regproc
              and not exists (select 1 from lg_table_fields f where f.table_name = upper(c.relname)) loop
    execute format('drop trigger if exists %I on brovix.%I', r.relname || '_lg', r.relname);
  end loop;
  for r in select distinct f.table_name, t.pk_fields, c.oid, c.relname
             from lg_table_fields f
             left join lg_tables t on t.table_name = f.table_name
             left join pg_class c on upper(c.relname) = f.table_name
                                 and c.relnamespace = 'brovix'::regnamespace and c.relkind in ('r', 'p')
            order by f.table_name loop
    if r.relname is null or coalesce(r.pk_fields, '') = '' then
      perform raise_application_error(-20861,
        format('Таблица "%s" не может протоколироваться: нет таблицы или её ключа', r.table_name));
    end if;
    if exists (select 1 from regexp_split_to_table(r.pk_fields, ',') k(col)
                where not exists (select 1 from pg_catalog.pg_attribute a
                                   where a.attrelid = r.oid and a.attnum > 0 and not a.attisdropped
                                     and a.attname = lower(btrim(k.col)))) then
      perform raise_application_error(-20861,
        format('Таблица "%s" не может протоколироваться: нет столбца её ключа', r.table_name));
    end if;
    execute format('drop trigger if exists %I on brovix.%I', r.relname || '_lg', r.relname);
    -- The key columns reach the trigger as quoted literals, each one a column of the table.
    execute format('create trigger %I after insert or update or delete on brovix.%I for each row '
                   || 'execute function brovix.bvx_lg_track(%s)', r.relname || '_lg', r.relname,
                   (select string_agg(quote_literal(a.attname), ', ' order by k.n)
                      from regexp_split_to_table(r.pk_fields, ',') with ordinality k(col, n)
                      join pg_catalog.pg_attribute a on a.attrelid = r.oid and a.attnum > 0 and not a.attisdropped
                                                   and a.attname = lower(btrim(k.col))));
  end loop;
end
$$;

-- The change history of a period (both days included), of one table ("T.%") or one column
-- ("T.C"), whose old value contains a_value. The condition is made of fixed parts; the values
-- travel as parameters.
create or replace function lg.find_history(a_from date, a_to date, a_table varchar, a_field varchar, a_value varchar)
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
