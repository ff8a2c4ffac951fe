-- The logged columns of one or two tables of a schema, each with the key its history rows carry
-- ("TABLE.COLUMN"), read from the catalogue by the tables' own names (so by its name index): the
-- columns logged now and those with history rows. The frame reads them once and each refresh
-- probes the history key index for these only, not for every column of the tables (a column
-- without a history row adds no row, and the trigger writes only the columns logged).
-- plpgsql keeps it a function scan with a plan of its own, planned once per session: the
-- history select that joins it stays a small plan of two inputs.
create or replace function bvx_lg_columns(a_owner varchar, a_table1 varchar, a_table2 varchar)
returns table (table_name varchar, column_name varchar, data_type varchar, table_field_name varchar)
language plpgsql stable
rows 40
set plan_cache_mode = force_generic_plan
as $$
begin
  return query
  select upper(c.relname)::varchar, upper(a.attname)::varchar,
         case when bt.typname in ('date', 'timestamp', 'timestamptz') then 'DATE'
              when bt.typname in ('numeric', 'int8', 'int4', 'int2', 'float8') then 'NUMBER'
              else 'VARCHAR2' end::varchar,
         (upper(c.relname) || '.' || upper(a.attname))::varchar
    from pg_class c
    join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
    join pg_type t on t.oid = a.atttypid
    join pg_type bt on bt.oid = case when t.typtype = 'd' then t.typbasetype else t.oid end
   where c.relnamespace = to_regnamespace(lower(a_owner))
     and c.relname in (lower(a_table1), lower(a_table2))
     and c.relkind in ('r', 'v', 'm', 'p', 'f')
     -- The names in the database's collation (relname's is "C"), so both probes use their key index.
     and (exists (select 1 from lg_table_fields f
                   where f.table_name = upper(c.relname) collate "default"
                     and f.column_name = upper(a.attname) collate "default")
          -- a scalar subquery stays a probe per column; ordered as the index, so never a scan
          or (select true from lg_history h
               where h.table_field_name = (upper(c.relname) || '.' || upper(a.attname)) collate "default"
               order by h.table_field_name, h.pk_ids limit 1));
end
$$;
grant execute on function bvx_lg_columns(varchar, varchar, varchar) to brovix_staff;
