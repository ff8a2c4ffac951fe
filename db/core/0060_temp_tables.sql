-- Global temporary tables. PostgreSQL has only session-private temporary tables, so their
-- definitions live here and each session creates its own copies: the tables kept across
-- transactions at login (bvx_create_temp_tables), the work tables dropped at commit when a
-- routine opens them (bvx_open_temp_table). pg_temp comes first in the search path, so plain
-- names reach them.
-- Staff may not create temporary objects (the database's TEMPORARY privilege is the owners'):
-- every table of a session's pg_temp is made here, by the owner, from a template whose
-- definition was checked once, and lent to the session's login. So no routine of the owner
-- ever meets a table, view or function that the caller made.
create table if not exists brovix.bvx_temp_table_defs (
  table_name varchar(63) primary key check (table_name ~ '^[a-z_][a-z0-9_]*$'),
  columns    text not null,
  on_commit  varchar(13) not null default 'preserve rows'
);
alter table brovix.bvx_temp_table_defs drop constraint if exists bvx_temp_table_defs_on_commit_check;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'brovix.bvx_temp_table_defs'::regclass and k.conname = 'bvx_temp_table_defs_on_commit_check') then
    alter table brovix.bvx_temp_table_defs add constraint bvx_temp_table_defs_on_commit_check check (on_commit in ('preserve rows', 'delete rows', 'drop'));
  end if;
end
$$;
comment on table brovix.bvx_temp_table_defs is
  'Definitions of the temporary tables of a session: made at connect, or by a routine (on commit drop)';
revoke insert, update, delete, truncate on brovix.bvx_temp_table_defs from brovix_staff;

-- One empty table per definition: the session's copies are made LIKE it, so that no text of a
-- definition reaches a statement at run time.
create schema if not exists bvx_temp_tmpl;
revoke all on schema bvx_temp_tmpl from public;

-- The columns of a definition, parsed: a name, a type of a short list with its numeric
-- modifiers, not null, a numeric or quoted default, primary key, compression; or a table's
-- primary key. Anything else is refused, so the template is built only from checked parts.
create or replace function brovix.bvx_temp_table_columns(a_columns text)
returns table (n int, col_name text, type_name text, mod1 int, mod2 int, not_null boolean, dflt text,
               primary_key boolean, is_identity boolean, compression text, key_cols text[])
language plpgsql
immutable
set search_path = pg_catalog, pg_temp
as $$
declare
  v_items text[] := '{}';
  v_item text := '';
  v_depth int := 0;
  v_ch text;
  v_rest text;
  m text[];
begin
  -- Split at the commas outside parentheses.
  for i in 1 .. length(a_columns) loop
    v_ch := substr(a_columns, i, 1);
    if v_ch = ',' and v_depth = 0 then
      v_items := v_items || btrim(v_item);
      v_item := '';
    else
      v_depth := v_depth + case v_ch when '(' then 1 when ')' then -1 else 0 end;
      v_item := v_item || v_ch;
    end if;
  end loop;
  v_items := v_items || btrim(v_item);
  n := 0;
  foreach v_item in array v_items loop
    n := n + 1;
    col_name := null; type_name := null; mod1 := null; mod2 := null; not_null := false; dflt := null;
    primary_key := false; is_identity := false; compression := null; key_cols := null;
    m := regexp_match(v_item, '^primary\s+key\s*\(\s*([a-z_][a-z0-9_]*(\s*,\s*[a-z_][a-z0-9_]*)*)\s*\)$', 'i');
    if m is not null then
      key_cols := regexp_split_to_array(lower(m[1]), '\s*,\s*');
      return next;
      continue;
    end if;
    m := regexp_match(v_item,
      '^([a-z_][a-z0-9_]*)\s+(bigserial|bigint|integer|int|smallint|numeric|text|varchar|character varying'
      '|character|char|timestamp|boolean)\s*(\(\s*([0-9]+)\s*(,\s*([0-9]+)\s*)?\))?(.*)$', 'i');
    if m is null then
      raise exception 'temporary table column not understood: %', v_item using errcode = '42601';
    end if;
    col_name := lower(m[1]);
    type_name := case lower(m[2]) when 'bigserial' then 'int8' when 'bigint' then 'int8' when 'integer' then 'int4'
                   when 'int' then 'int4' when 'smallint' then 'int2' when 'numeric' then 'numeric'
                   when 'text' then 'text' when 'varchar' then 'varchar' when 'character varying' then 'varchar'
                   when 'char' then 'bpchar' when 'character' then 'bpchar' when 'timestamp' then 'timestamp'
                   when 'boolean' then 'bool' end;
    is_identity := lower(m[2]) = 'bigserial';
    mod1 := m[4]::int;
    mod2 := m[6]::int;
    if type_name = 'bpchar' and mod1 is null then
      mod1 := 1;
    end if;
    v_rest := btrim(m[7]);
    while v_rest <> '' loop
      if v_rest ~* '^not\s+null\M' then
        not_null := true;
        v_rest := regexp_replace(v_rest, '^not\s+null\s*', '', 'i');
      elsif v_rest ~* '^primary\s+key\M' then
        primary_key := true;
        v_rest := regexp_replace(v_rest, '^primary\s+key\s*', '', 'i');
      elsif v_rest ~* '^default\s+(-?[0-9]+(\.[0-9]+)?|''[^'']*'')(\s|$)' then
        dflt := btrim((regexp_match(v_rest, '^default\s+(-?[0-9]+(\.[0-9]+)?|''[^'']*'')', 'i'))[1], '''');
        v_rest := regexp_replace(v_rest, '^default\s+(-?[0-9]+(\.[0-9]+)?|''[^'']*'')\s*', '', 'i');
      elsif v_rest ~* '^compression\s+(lz4|pglz)\M' then
        compression := lower((regexp_match(v_rest, '^compression\s+(lz4|pglz)', 'i'))[1]);
        v_rest := regexp_replace(v_rest, '^compression\s+(lz4|pglz)\s*', '', 'i');
      else
        raise exception 'temporary table column not understood: %', v_item using errcode = '42601';
      end if;
    end loop;
    return next;
  end loop;
end
$$;
revoke execute on function brovix.bvx_temp_table_columns(text) from public, brovix_staff;

-- The columns of a definition as CREATE TABLE takes them.
create or replace function brovix.bvx_temp_table_sql(a_columns text)
returns text
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
select string_agg(
            case when c.key_cols is not null
                 then format('primary key (%s)', (select string_agg(format('%I', k), ', ') from unnest(c.key_cols) k))
                 else format('%I pg_catalog.%I', c.col_name, c.type_name)
                      || case when c.mod1 is null then ''
                              when c.mod2 is null then format('(%s)', c.mod1)
                              else format('(%s, %s)', c.mod1, c.mod2) end
                      || case when c.compression is null then '' else format(' compression %I', c.compression) end
                      || case when c.is_identity then ' generated by default as identity' else '' end
                      || case when c.not_null then ' not null' else '' end
                      || case when c.dflt is null then '' else format(' default %L', c.dflt) end
                      || case when c.primary_key then ' primary key' else '' end
            end, ', ' order by c.n)
  from brovix.bvx_temp_table_columns(a_columns) c
$$;
revoke execute on function brovix.bvx_temp_table_sql(text) from public, brovix_staff;

-- A table's columns (name, type, not null, identity, compression, default, in order) and its
-- constraints, as text.
create or replace function brovix.bvx_temp_table_shape(a_table regclass)
returns text
language sql
stable
set search_path = pg_catalog, pg_temp
as $$
select coalesce((select string_agg(concat_ws(' ', a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull,
                                             a.attidentity, a.attcompression, pg_get_expr(d.adbin, d.adrelid)),
                                   ', ' order by a.attnum)
                   from pg_attribute a left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
                  where a.attrelid = a_table and a.attnum > 0 and not a.attisdropped), '')
       || ' | ' || coalesce((select string_agg(pg_get_constraintdef(k.oid), ', ' order by pg_get_constraintdef(k.oid))
                               from pg_constraint k where k.conrelid = a_table), '')
$$;
revoke execute on function brovix.bvx_temp_table_shape(regclass) from public, brovix_staff;

-- Keeps the template of a definition in step with it.
create or replace function brovix.bvx_temp_table_template()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_tmpl regclass;
  v_same boolean;
begin
  if tg_op <> 'DELETE' then
    -- A template that is already what the columns make stays: made again, it would lock out
    -- every session making its temporary table from it, to change nothing. What they make is
    -- seen in a probe of the templates' own schema (no definition can bear its name).
    v_tmpl := to_regclass(format('bvx_temp_tmpl.%I', new.table_name));
    if tg_op = 'UPDATE' and old.table_name = new.table_name and v_tmpl is not null then
      execute format('create table bvx_temp_tmpl."$probe" (%s)', (select brovix.bvx_temp_table_sql(d.columns) from (select new.columns) d(columns)));
      v_same := brovix.bvx_temp_table_shape(v_tmpl) = brovix.bvx_temp_table_shape(to_regclass('bvx_temp_tmpl."$probe"'));
      drop table bvx_temp_tmpl."$probe";
      if v_same then
        return new;
      end if;
    end if;
  end if;
  if tg_op in ('UPDATE', 'DELETE') then
    execute format('drop table if exists bvx_temp_tmpl.%I', old.table_name);
  end if;
  if tg_op = 'DELETE' then
    return old;
  end if;
  -- The columns' text is made of the parsed columns, each name and default quoted.
  execute format('create table bvx_temp_tmpl.%I (%s)', new.table_name, (select brovix.bvx_temp_table_sql(d.columns) from (select new.columns) d(columns)));
  return new;
end
$$;
revoke execute on function brovix.bvx_temp_table_template() from public, brovix_staff;
drop trigger if exists bvx_temp_table_defs_template on brovix.bvx_temp_table_defs;
create or replace trigger bvx_temp_table_defs_template
  after insert or update or delete on brovix.bvx_temp_table_defs
  for each row execute function brovix.bvx_temp_table_template();
-- Definitions loaded before the trigger (a second load keeps its rows).
update brovix.bvx_temp_table_defs set columns = columns;

-- Lends a table of the session's pg_temp, made by the calling owner's routine, to staff,
-- whose programs and SECURITY INVOKER routines fill and read it. Never TRIGGER or REFERENCES.
-- Refuses a relation that is not the owner's own: none other may be lent or trusted.
create or replace procedure brovix.bvx_grant_temp_table(a_table varchar)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_owner oid;
begin
  select c.relowner into v_owner from pg_catalog.pg_class c
   where c.relname = a_table and c.relnamespace = pg_catalog.pg_my_temp_schema() and c.relkind = 'r';
  if v_owner is null or v_owner <> (select r.oid from pg_catalog.pg_roles r where r.rolname = current_user) then
    raise exception 'pg_temp.% is not a table of %', a_table, current_user using errcode = '42501';
  end if;
  -- To the staff group, not the login: no other session reaches a temp table anyway, and a
  -- grant to the login would tie the table to the role (a role dropped while its last
  -- session's temp tables go would deadlock on them); a SET ROLE staff session gets it too.
  execute format('grant select, insert, update, delete, truncate on table pg_temp.%I to brovix_staff', a_table);
end
$$;
revoke execute on procedure brovix.bvx_grant_temp_table(varchar) from public, brovix_staff;

-- Makes the session's copy of a defined table unless it is there; true when made now. A table
-- of that name that the owner did not make is refused, not used.
create or replace function brovix.bvx_open_temp_table(a_table varchar)
returns boolean
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d record;
  v_owner oid;
begin
  select t.table_name, t.on_commit into d from brovix.bvx_temp_table_defs t where t.table_name = a_table;
  if not found then
    raise exception 'no temporary table % is defined', a_table using errcode = '42P01';
  end if;
  select c.relowner into v_owner from pg_catalog.pg_class c
   where c.relname = d.table_name and c.relnamespace = pg_catalog.pg_my_temp_schema();
  if v_owner is not null then
    if v_owner <> (select r.oid from pg_catalog.pg_roles r where r.rolname = current_user) then
      raise exception 'pg_temp.% was not made by %', d.table_name, current_user using errcode = '42501';
    end if;
    return false;
  end if;
  execute format('create temp table %I (like bvx_temp_tmpl.%I including all) on commit %s', d.table_name,
                 d.table_name, case d.on_commit when 'drop' then 'drop' when 'delete rows' then 'delete rows'
                                  else 'preserve rows' end);
  call brovix.bvx_grant_temp_table(d.table_name);
  return true;
end
$$;

create or replace procedure brovix.bvx_create_temp_tables()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d record;
begin
  -- Called before every document routine: one look finds a session that has them all already.
  if not exists (select 1 from brovix.bvx_temp_table_defs t
                  where t.on_commit <> 'drop'
                    and not exists (select 1 from pg_catalog.pg_class c
                                     where c.relname = t.table_name
                                       and c.relnamespace = pg_catalog.pg_my_temp_schema()
                                       and c.relowner = (select r.oid from pg_catalog.pg_roles r
                                                          where r.rolname = current_user))) then
    return;
  end if;
  for d in select t.table_name from brovix.bvx_temp_table_defs t where t.on_commit <> 'drop'
           order by t.table_name loop
    perform brovix.bvx_open_temp_table(d.table_name);
  end loop;
end
$$;
