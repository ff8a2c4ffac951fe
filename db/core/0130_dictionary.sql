-- Oracle's dictionary views as the programs query them, over pg_catalog. Names are upper case,
-- as Oracle stores unquoted names. The schema brovix and every package schema owned by the
-- schema owner (sys, of the server views, aside) appear as the owner BROVIX; a package schema
-- itself is a PACKAGE. Global temporary tables are listed from their definitions, whether or
-- not this session has made its copies yet. Only objects the session may use are listed, as in Oracle's ALL_ views.
create or replace view all_objects as
with own as (
  select n.oid, n.nspname
    from pg_catalog.pg_namespace n
   where n.nspowner = (select r.oid from pg_catalog.pg_roles r where r.rolname = 'brovix_owner')
     and n.nspname <> 'sys'
)
select 'BROVIX'::varchar(128) as owner,
       upper(c.relname)::varchar(128) as object_name,
       null::varchar(128) as subobject_name,
       c.oid::bigint as object_id,
       (case c.relkind when 'v' then 'VIEW' when 'm' then 'MATERIALIZED VIEW'
                       when 'S' then 'SEQUENCE' when 'i' then 'INDEX' else 'TABLE' end)::varchar(23)
         as object_type,
       'VALID'::varchar(7) as status,
       'N'::varchar(1) as temporary
  from pg_catalog.pg_class c
  join own on own.oid = c.relnamespace
 where c.relkind in ('r', 'p', 'v', 'm', 'f', 'S', 'i')
   and (c.relkind = 'i'
        or (c.relkind = 'S' and pg_catalog.has_sequence_privilege(c.oid, 'USAGE, SELECT'))
        or (c.relkind <> 'S'
            and pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE')))
union all
select 'BROVIX', upper(d.table_name), null, null, 'TABLE', 'VALID', 'Y'
  from brovix.bvx_temp_table_defs d
union all
select 'BROVIX', upper(p.proname), null, min(p.oid)::bigint,
       case when bool_or(p.prokind = 'p') then 'PROCEDURE' else 'FUNCTION' end, 'VALID', 'N'
  from pg_catalog.pg_proc p
  join own on own.oid = p.pronamespace and own.nspname = 'brovix'
 where p.prokind in ('f', 'p') and pg_catalog.has_function_privilege(p.oid, 'EXECUTE')
 group by p.proname
union all
select 'BROVIX', upper(own.nspname), null, own.oid::bigint, 'PACKAGE', 'VALID', 'N'
  from own
 where own.nspname <> 'brovix' and pg_catalog.has_schema_privilege(own.oid, 'USAGE');

-- PostgreSQL has no synonyms; the view keeps Oracle's columns for the queries that join it.
create or replace view all_synonyms as
select null::varchar(128) as owner, null::varchar(128) as synonym_name,
       null::varchar(128) as table_owner, null::varchar(128) as table_name,
       null::varchar(128) as db_link
 where false;

-- Constraints: P primary key, U unique, R foreign key, C check. A foreign key names the
-- key it refers to in r_owner and r_constraint_name.
create or replace view all_constraints as
select 'BROVIX'::varchar(128) as owner,
       upper(k.conname)::varchar(128) as constraint_name,
       (case k.contype when 'p' then 'P' when 'u' then 'U' when 'f' then 'R' else 'C' end)::varchar(1)
         as constraint_type,
       upper(c.relname)::varchar(128) as table_name,
       case when k.contype = 'c' then pg_catalog.pg_get_constraintdef(k.oid) end::text
         as search_condition,
       (case when k.contype = 'f' then 'BROVIX' end)::varchar(128) as r_owner,
       (select upper(rk.conname) from pg_catalog.pg_constraint rk
         where k.contype = 'f' and rk.conrelid = k.confrelid and rk.conindid = k.conindid
           and rk.contype in ('p', 'u')
         limit 1)::varchar(128) as r_constraint_name,
       'ENABLED'::varchar(8) as status
  from pg_catalog.pg_constraint k
  join pg_catalog.pg_class c on c.oid = k.conrelid
  join pg_catalog.pg_namespace n on n.oid = c.relnamespace
 where n.nspname = 'brovix' and k.contype in ('p', 'u', 'f', 'c')
   and pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE')
union all
-- A unique index that no constraint owns reports its violations under its own name.
select 'BROVIX', upper(ic.relname), 'U', upper(c.relname), null, null, null, 'ENABLED'
  from pg_catalog.pg_index i
  join pg_catalog.pg_class ic on ic.oid = i.indexrelid
  join pg_catalog.pg_class c on c.oid = i.indrelid
  join pg_catalog.pg_namespace n on n.oid = c.relnamespace
 where n.nspname = 'brovix' and i.indisunique
   and not exists (select 1 from pg_catalog.pg_constraint k where k.conindid = i.indexrelid
                                                             and k.contype in ('p', 'u', 'x'))
   and pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE');

create or replace view all_cons_columns as
select 'BROVIX'::varchar(128) as owner,
       upper(k.conname)::varchar(128) as constraint_name,
       upper(c.relname)::varchar(128) as table_name,
       upper(a.attname)::varchar(128) as column_name,
       case when k.contype = 'c' then null else col.position::integer end as position
  from pg_catalog.pg_constraint k
  join pg_catalog.pg_class c on c.oid = k.conrelid
  join pg_catalog.pg_namespace n on n.oid = c.relnamespace
  cross join lateral unnest(k.conkey) with ordinality as col(attnum, position)
  join pg_catalog.pg_attribute a on a.attrelid = k.conrelid and a.attnum = col.attnum
 where n.nspname = 'brovix' and k.contype in ('p', 'u', 'f', 'c')
   and pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE')
union all
-- Columns of such an index; an expression in it (coalesce(...)) names its first column.
select 'BROVIX', upper(ic.relname), upper(c.relname), upper(a.attname), col.position::integer
  from pg_catalog.pg_index i
  join pg_catalog.pg_class ic on ic.oid = i.indexrelid
  join pg_catalog.pg_class c on c.oid = i.indrelid
  join pg_catalog.pg_namespace n on n.oid = c.relnamespace
  cross join lateral unnest(i.indkey::int2[]) with ordinality as col(attnum, position)
  join pg_catalog.pg_attribute a
    on a.attrelid = i.indrelid
   and a.attnum = coalesce(nullif(col.attnum, 0),
                           (select min(v.attnum) from pg_catalog.pg_attribute v
                             where v.attrelid = i.indrelid and v.attnum > 0 and not v.attisdropped
                               and pg_catalog.pg_get_indexdef(i.indexrelid, col.position::integer, false)
                                   ~ ('\m' || v.attname || '\M')))
 where n.nspname = 'brovix' and i.indisunique
   and not exists (select 1 from pg_catalog.pg_constraint k where k.conindid = i.indexrelid
                                                             and k.contype in ('p', 'u', 'x'))
   and pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE');
