-- The change history of logged tables: lg_table_fields names the logged columns, a row trigger
-- writes one lg_history row per changed logged column with the old and the new value as text.
-- The history key (pk_ids) is the trigger's key columns joined by "|"; a date or date-time column
-- is written as fourteen digits (YYYYMMDDHH24MISS).
create table if not exists lg_table_fields (
  table_name  varchar(128) not null check (table_name = upper(table_name)),
  column_name varchar(128) not null check (column_name = upper(column_name)),
  primary key (table_name, column_name),
  -- ---------------------------------------------------------------------------------------------
  -- Logged tables. lg_table_fields is written by lg.save_table_fields only; the triggers are
  -- rebuilt from it by lg.update_lg_triggers in the same transaction, so a refused rebuild takes
  -- the list back with it.
  pk_ids varchar(4000),
  is_active smallint not null default 1,
  create_dt timestamp(0) not null default localtimestamp(0),
  owner varchar(128) not null default 'BROVIX'
);
-- Switching a column's history off is an administrator's setting: lg.save_table_fields writes it.
revoke insert, update, delete, truncate on lg_table_fields from brovix_staff;

create sequence if not exists lg_history_seq;
create table if not exists lg_history (
  lg_history_id    bigint primary key default nextval('lg_history_seq'),
  pk_ids           varchar(4000) not null,
  table_field_name varchar(300) not null,
  date_change      timestamp(0) not null default localtimestamp(0),
  pre_value        varchar(4000),
  new_value        varchar(4000),
  session_id       bigint,
  personal_id      bigint,
  -- The change log of logged columns comes with the record history; the resource histories also
  -- show these.
  table_name varchar(64),
  field_name varchar(64),
  data_type  varchar(16),
  remark     varchar(1000)
);
create index if not exists lg_history_key_ix on lg_history (table_field_name, pk_ids);
create index if not exists lg_history_date_ix on lg_history (date_change);
-- Only the trigger writes it.
revoke insert, update, delete on lg_history from brovix_staff;

-- The columns of the schema's tables as the history query reads them (upper-case names). Read
-- from the catalogue itself, in the database's collation, so the history query's join on
-- "table.column" probes the history key index instead of filtering it.
drop view if exists all_tab_columns;
create or replace view all_tab_columns as
select upper(n.nspname)::varchar(128) collate "default" as owner,
       upper(c.relname)::varchar(128) collate "default" as table_name,
       upper(a.attname)::varchar(128) collate "default" as column_name,
       case when bt.typname in ('date', 'timestamp', 'timestamptz') then 'DATE'
            when bt.typname in ('numeric', 'int8', 'int4', 'int2', 'float8') then 'NUMBER'
            else 'VARCHAR2' end::varchar(128) as data_type
  from pg_attribute a
  join pg_class c on c.oid = a.attrelid and c.relkind in ('r', 'v', 'm', 'p', 'f')
  join pg_namespace n on n.oid = c.relnamespace
  join pg_type t on t.oid = a.atttypid
  join pg_type bt on bt.oid = case when t.typtype = 'd' then t.typbasetype else t.oid end
 where a.attnum > 0 and not a.attisdropped;

-- The element at a 1-based position of a separated list; null past its end.
create or replace function list_elem(a_text varchar, a_pos bigint, a_sep varchar)
returns varchar
language sql immutable
as $$
  select nullif(split_part(a_text, a_sep, a_pos::integer), '')
$$;

-- A description of one logged change: the parameter's name for the parameters tables. A
-- plain test first, so the rows of other tables cost no statement.
create or replace function get_lg_info(a_pk_ids varchar, a_table_field_name varchar)
returns varchar
language plpgsql stable
as $$
begin
  if a_table_field_name like '%PARAMS.%' or a_table_field_name like '%CONTACTS.%' then
    return (select pt.name from parameter_types pt
             where pt.param_code = coalesce(list_elem(a_pk_ids, 2, '|'), a_pk_ids));
  end if;
  return null;
end
$$;

-- The column types whose values read off a row's jsonb as the column's own cast to text would.
create or replace function bvx_lg_plain(a_type oid)
returns boolean
language sql immutable
as $$
  select a_type in ('pg_catalog.int2'::regtype, 'pg_catalog.int4'::regtype, 'pg_catalog.int8'::regtype,
                    'pg_catalog.numeric'::regtype, 'pg_catalog.varchar'::regtype, 'pg_catalog.text'::regtype,
                    'pg_catalog.bool'::regtype, 'pg_catalog.bpchar'::regtype, 'pg_catalog.timestamp'::regtype,
                    'oracle.date'::regtype, 'pg_catalog.date'::regtype, 'pg_catalog.timestamptz'::regtype)
$$;

-- A column's value on a row taken as jsonb, as text the way the column itself reads (its cast
-- to text); null for a type bvx_lg_plain does not name.
create or replace function bvx_lg_text(a_row jsonb, a_col text, a_type oid)
returns text
language sql stable
as $$
  select case when not bvx_lg_plain(a_type) then null
              when a_type = 'pg_catalog.bpchar'::regtype then pg_catalog.rtrim(a_row ->> a_col, ' ')
              when a_type = 'pg_catalog.timestamp'::regtype then ((a_row ->> a_col)::pg_catalog.timestamp)::text
              when a_type = 'oracle.date'::regtype then ((a_row ->> a_col)::oracle.date)::text
              when a_type = 'pg_catalog.date'::regtype then ((a_row ->> a_col)::pg_catalog.date)::text
              when a_type = 'pg_catalog.timestamptz'::regtype then ((a_row ->> a_col)::pg_catalog.timestamptz)::text
              else a_row ->> a_col end
$$;

-- The trigger: tg_argv holds the key columns. Only the columns lg_table_fields names are logged.
-- Where the logged and key columns are all of the common types, their values are read off the
-- row as jsonb in the one statement that writes the changes (bulk writes of logged tables, tariff
-- rows or codes, ran two dynamic statements per column and row); otherwise each column is read
-- by its own cast to text.
create or replace function bvx_lg_track()
returns trigger
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
-- The statements' plans do not depend on the row: planning them again for each row cost most.
set plan_cache_mode = force_generic_plan
as $$
declare
  v_table text := upper(tg_table_name);
  v_key text;
  v_col text;
  v_old text;
  v_new text;
  v_row record;
  v_sid bigint;
  v_pid bigint;
  v_changed boolean;
  v_jo jsonb;
  v_jn jsonb;
  v_jr jsonb;
begin
  if tg_op <> 'INSERT' then v_jo := to_jsonb(old); end if;
  if tg_op <> 'DELETE' then v_jn := to_jsonb(new); end if;
  v_jr := coalesce(v_jn, v_jo);
  begin
    v_sid := bvx_session.audsid();
  exception when others then
    v_sid := null;
  end;
  -- The key and the user are looked up once, and only when a change is written. Dates and
  -- date-times in a key as the programs write them: fourteen digits, year to second. A
  -- password parameter's value is never logged: its change is, with a mask for each value.
  with c as (
    select f.column_name col, a.attname, a.atttypid, coalesce(bvx_lg_plain(a.atttypid), false) plain
      from lg_table_fields f
      left join pg_attribute a on a.attrelid = tg_relid and a.attname = lower(f.column_name) and not a.attisdropped
     where f.table_name = v_table
  ), k as (
    select k.col, k.n, a.atttypid, coalesce(bvx_lg_plain(a.atttypid), false) plain
      from unnest(tg_argv) with ordinality k(col, n)
      left join pg_attribute a on a.attrelid = tg_relid and a.attname = k.col and not a.attisdropped
  ), p as (
    select coalesce((select bool_and(c.plain) from c), true) and coalesce((select bool_and(k.plain) from k), true) plain
  ), ins as (
    insert into lg_history (pk_ids, table_field_name, date_change, pre_value, new_value, session_id, personal_id)
    select (select string_agg(coalesce(case when k.atttypid in ('date'::regtype, 'pg_catalog.date'::regtype,
                                                                'timestamp'::regtype, 'timestamptz'::regtype)
                                            then to_char((v_jr ->> k.col)::timestamp, 'YYYYMMDDHH24MISS')
                                            else bvx_lg_text(v_jr, k.col, k.atttypid) end, ''), '|' order by k.n)
              from k),
           v_table || '.' || x.col, localtimestamp(0),
           case when not x.secret then x.o when x.o is not null then '********' end,
           case when not x.secret then x.n when x.n is not null then '********' end,
           v_sid, (select bvx_current_personal_id())
      from (select c.col, t.o, t.n,
                   c.col in ('VALUE', 'DEF_VALUE')
                   and exists (select 1 from parameter_types pt
                                where pt.param_code = v_jr ->> 'param_code' and pt.value_type = '*') secret
              from c
             cross join lateral (select bvx_lg_text(v_jo, c.attname, c.atttypid) o,
                                        bvx_lg_text(v_jn, c.attname, c.atttypid) n) t) x
     where (select p.plain from p) and x.o is distinct from x.n
    returning 1
  )
  select p.plain into v_changed from p;
  if v_changed then
    return null;
  end if;
  -- A column or key of another type: each column read by its own cast to text.
  if tg_op = 'DELETE' then v_row := old; else v_row := new; end if;
  for i in 0 .. tg_nargs - 1 loop
    -- Dates and date-times in a key as the programs write them: fourteen digits, year to second.
    if (select a.atttypid from pg_attribute a where a.attrelid = tg_relid and a.attname = tg_argv[i])
       in ('date'::regtype, 'timestamp'::regtype, 'timestamptz'::regtype) then
      execute format('select to_char(($1).%I, ''YYYYMMDDHH24MISS'')', tg_argv[i]) into v_col using v_row;
    else
      execute format('select ($1).%I::text', tg_argv[i]) into v_col using v_row;
    end if;
    v_key := case when i = 0 then coalesce(v_col, '') else v_key || '|' || coalesce(v_col, '') end;
  end loop;
  begin
    v_sid := bvx_session.audsid();
  exception when others then
    v_sid := null;
  end;
  v_pid := bvx_current_personal_id();
  for v_col in select f.column_name from lg_table_fields f where f.table_name = v_table loop
    v_old := null;
    v_new := null;
    if tg_op <> 'INSERT' then
      execute format('select ($1).%I::text', lower(v_col)) into v_old using old;
    end if;
    if tg_op <> 'DELETE' then
      execute format('select ($1).%I::text', lower(v_col)) into v_new using new;
    end if;
    v_changed := v_old is distinct from v_new;
    -- A password parameter's value is never logged: its change is, with a mask for each value.
    if v_changed and v_col in ('VALUE', 'DEF_VALUE')
       and exists (select 1 from parameter_types t
                    where t.param_code = to_jsonb(v_row) ->> 'param_code' and t.value_type = '*') then
      v_old := case when v_old is not null then '********' end;
      v_new := case when v_new is not null then '********' end;
    end if;
    if v_changed then
      insert into lg_history (pk_ids, table_field_name, date_change, pre_value, new_value, session_id, personal_id)
      values (v_key, v_table || '.' || v_col, localtimestamp(0), v_old, v_new, v_sid, v_pid);
    end if;
  end loop;
  return null;
end
$$;
