set role brovix_owner;
-- The administrator's system dictionaries on the server: sequence alignment (bvx_sequences),
-- the import tables tmp_mgr_* (bvx_import) and the list types (bvx_list_types).
--
-- Table, column and sequence names come from the programs' metadata but reach SQL only as
-- regclass values or %I identifiers, checked against the catalogue first. The routines commit
-- nothing: the caller's one transaction holds the whole step.

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Администрирование'
  from (values ('Выравнивание последовательностей', '$sequences', 'E'),
               ('Импорт таблиц', '$import_tables', 'C'),
               ('Списочные типы', 'list_type_codes', 'CED')) as v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);

create schema if not exists bvx_sequences;
grant usage on schema bvx_sequences to brovix_staff;

-- A table of the schema by its name as the metadata gives it (any case); null when none.
create or replace function bvx_sequences.table_of(a_name varchar)
returns regclass
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select c.oid::regclass from pg_class c
   where c.relnamespace = 'brovix'::regnamespace and c.relname = lower(a_name) and c.relkind in ('r', 'p')
$$;

create or replace function bvx_sequences.sequence_of(a_name varchar)
returns regclass
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select c.oid::regclass from pg_class c
   where c.relnamespace = 'brovix'::regnamespace and c.relname = lower(a_name) and c.relkind = 'S'
$$;

-- The state of a key column and its sequence, read without taking a value: the value the
-- sequence gives next, the largest key stored (0 for an empty table) and whether the sequence
-- must move (the largest key reaches the next value). error names what is missing.
create or replace function bvx_sequences.state(a_table varchar, a_column varchar, a_sequence varchar,
                                    out next_value bigint, out max_value bigint, out needs_align bigint,
                                    out error varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_seq regclass := bvx_sequences.sequence_of(a_sequence);
  v_tab regclass := bvx_sequences.table_of(a_table);
  v_type oid;
begin
  if v_seq is null then
    error := format('Не найден Sequence %s', a_sequence);
    return;
  end if;
  select case when s.last_value is null then s.start_value else s.last_value + s.increment_by end
    into next_value
    from pg_sequences s
   where s.schemaname = 'brovix' and s.sequencename = lower(a_sequence);
  select a.atttypid into v_type from pg_attribute a
   where a.attrelid = v_tab and a.attname = lower(a_column) and a.attnum > 0 and not a.attisdropped;
  if v_tab is null or v_type is null then
    error := format('Не найден объект %s.%s', a_table, a_column);
    return;
  elsif v_type not in ('int2'::regtype, 'int4'::regtype, 'int8'::regtype, 'numeric'::regtype) then
    error := format('Поле %s.%s не числовое', a_table, a_column);
    return;
  end if;
  execute format('select coalesce(max(%I), 0)::bigint from %s', lower(a_column), v_tab) into max_value;
  needs_align := case when max_value >= next_value then 1 else 0 end;
end
$$;

-- Moves the sequence past the largest key stored; the next value it gives is that key + 1. A
-- sequence already ahead stays as it is. Returns the next value.
create or replace function bvx_sequences.align(a_table varchar, a_column varchar, a_sequence varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_seq regclass := bvx_sequences.sequence_of(a_sequence);
  v_tab regclass := bvx_sequences.table_of(a_table);
  r record;
begin
  perform bvx_rights.check('$sequences', 'E');
  if v_seq is null or v_tab is null then
    perform raise_application_error(-20960, format('Не найден объект %s.%s (%s)', a_table, a_column, a_sequence));
  end if;
  -- Keys added meanwhile by other sessions are waited for, not missed.
  execute format('lock table %s in share mode', v_tab);
  r := bvx_sequences.state(a_table, a_column, a_sequence);
  if r.error is not null then
    perform raise_application_error(-20960, r.error);
  end if;
  if r.needs_align = 1 then
    perform setval(v_seq, r.max_value, true);
    return r.max_value + 1;
  end if;
  return r.next_value;
end
$$;
revoke execute on all functions in schema bvx_sequences from public;
grant execute on function bvx_sequences.state(varchar, varchar, varchar),
  bvx_sequences.align(varchar, varchar, varchar) to brovix_staff;

create schema if not exists bvx_import;
grant usage on schema bvx_import to brovix_staff;

-- An import table by its name: only the tables tmp_mgr_* of the schema.
create or replace function bvx_import.check_name(a_table varchar)
returns varchar
language plpgsql immutable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if a_table is null or lower(a_table) !~ '^tmp_mgr_[a-z0-9_]+$' then
    perform raise_application_error(-20970, format('Таблица "%s" не является таблицей импорта', coalesce(a_table, '')));
  end if;
  return lower(a_table);
end
$$;

-- Creates an import table with the columns of its metadata. Types by code: S text, N number,
-- I integer, C one character, D date and time. The database refuses a table that exists.
create or replace function bvx_import.create_table(a_table varchar, a_columns varchar[], a_types varchar[])
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name varchar := bvx_import.check_name(a_table);
  v_defs text[] := '{}';
  i integer;
begin
  perform bvx_rights.check('$import_tables', 'C');
  if coalesce(cardinality(a_columns), 0) = 0 or cardinality(a_columns) <> coalesce(cardinality(a_types), 0) then
    perform raise_application_error(-20971, 'Не заданы поля таблицы импорта');
  end if;
  for i in 1 .. cardinality(a_columns) loop
    if a_columns[i] is null or lower(a_columns[i]) !~ '^[a-z_][a-z0-9_$#]*$' then
      perform raise_application_error(-20971, format('Недопустимое имя поля "%s"', coalesce(a_columns[i], '')));
    end if;
    if a_types[i] is null or a_types[i] not in ('S', 'N', 'I', 'C', 'D') then
      perform raise_application_error(-20972, 'wrong field type');
    end if;
    v_defs := v_defs || format('%I %s null', lower(a_columns[i]),
      case a_types[i] when 'S' then 'varchar(4000)' when 'N' then 'numeric' when 'I' then 'bigint'
                      when 'C' then 'char(1)' else 'timestamp(0)' end);
  end loop;
  execute format(E'create table brovix.%I (\n  %s\n)', v_name, array_to_string(v_defs, E',\n  '));
  perform bvx_import.open_table(v_name);
end
$$;

-- An import table as staff reach it: they read it and add rows, each statement of theirs passing
-- the direct-write guard (db/core/0590_direct_write_refusals.sql) with the import's right, the
-- one copy_target checks, whichever road it takes (the dialog's COPY, a staff member's own
-- statement); they never change, delete or truncate its rows.
create or replace function bvx_import.open_table(a_table name)
returns void
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.guard_writes(a_table, null, '$import_tables');
  execute format('revoke update, delete, truncate on brovix.%I from brovix_staff', a_table);
  execute format('grant select, insert on brovix.%I to brovix_staff', a_table);
end
$$;

drop function if exists bvx_import.load(varchar, varchar[], text, bigint, bigint);
-- The start of an import's rows: the right checked, the table emptied first when asked
-- (a_delete_first 1), and what the rows then go into, as COPY names it: the table and a_columns
-- quoted as the catalogue names them. The rows follow by COPY ... FROM STDIN in the caller's
-- transaction, as the caller, through the table's guard (open_table); COPY casts them to the
-- columns' types and names the line of a value it refuses.
create or replace function bvx_import.copy_target(a_table varchar, a_columns varchar[], a_delete_first bigint default 0)
returns text
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_tab regclass := bvx_sequences.table_of(bvx_import.check_name(a_table));
  v_cols text[] := '{}';
  v_col name;
  i integer;
begin
  perform bvx_rights.check('$import_tables', 'C');
  if v_tab is null then
    perform raise_application_error(-20973, format('Нет таблицы %s', a_table));
  end if;
  if coalesce(cardinality(a_columns), 0) = 0 then
    perform raise_application_error(-20971, 'Не заданы поля таблицы импорта');
  end if;
  for i in 1 .. cardinality(a_columns) loop
    select a.attname into v_col from pg_catalog.pg_attribute a
     where a.attrelid = v_tab and a.attname = lower(a_columns[i]) and a.attnum > 0 and not a.attisdropped;
    if v_col is null then
      perform raise_application_error(-20974, format('Нет поля %s.%s', a_table, a_columns[i]));
    end if;
    v_cols := v_cols || quote_ident(v_col);
  end loop;
  if a_delete_first = 1 then
    execute format('delete from %s', v_tab);
  end if;
  return (select format('%I.%I (%s)', n.nspname, c.relname, array_to_string(v_cols, ', '))
            from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace
           where c.oid = v_tab);
end
$$;
-- The import tables of bxAdmin's metadata that the server knows from the start; others are
-- created by the import itself (create_table).
create table if not exists tmp_mgr_zones (
  import_zone_id bigint, brovix_zone_id bigint, code varchar(4000), name varchar(4000), cost numeric,
  begin_date timestamp(0)
);
create table if not exists tmp_mgr_zones_phone_codes (
  import_zone_id bigint, brovix_zone_id bigint, import_phone_code_id bigint, brovix_phone_code_id bigint,
  phone_code varchar(4000), begin_date timestamp(0), end_date timestamp(0)
);
create table if not exists tmp_mgr_clients (
  import_client_id bigint, brovix_client_id bigint, code varchar(4000), name varchar(4000), inn varchar(4000),
  is_active char(1), balance numeric, created timestamp(0)
);
-- Opened to staff by db/core/final/0090_import_tables_rights.sql, after the guard exists.

revoke execute on all functions in schema bvx_import from public;
grant execute on function bvx_import.create_table(varchar, varchar[], varchar[]),
  bvx_import.copy_target(varchar, varchar[], bigint) to brovix_staff;

-- List types hold SQL that every session runs (the lookup of a parameter's values): only who
-- holds their right writes them (no right decided: nobody), and every stored row is checked
-- against the catalogue first (check_row below).
insert into rights_tables (table_name, obj_code, verbs, when_unset)
values ('list_type_codes', 'list_type_codes', 'CED', 0)
on conflict do nothing;

create schema if not exists bvx_list_types;
grant usage on schema bvx_list_types to brovix_staff;

-- Whether a filter text is one condition: brackets balanced outside quotes, never closed
-- below the start, and no statement end or comment that could reach past it.
create or replace function bvx_list_types.filter_is_closed(a_filter text)
returns boolean
language plpgsql immutable
as $$
declare
  v_depth integer := 0;
  v_quote text := null;
  c text;
  i integer;
begin
  for i in 1 .. coalesce(length(a_filter), 0) loop
    c := substr(a_filter, i, 1);
    if v_quote is not null then
      if c = v_quote then
        v_quote := null;
      end if;
    elsif c in ('''', '"') then
      v_quote := c;
    elsif c = '(' then
      v_depth := v_depth + 1;
    elsif c = ')' then
      v_depth := v_depth - 1;
      if v_depth < 0 then
        return false;
      end if;
    elsif c = ';' or substr(a_filter, i, 2) in ('--', '/*') then
      return false;
    end if;
  end loop;
  return v_depth = 0 and v_quote is null;
end
$$;

-- The table of a lookup: a table or view of the schema by its name in any case; null when none.
create or replace function bvx_list_types.lookup_table(a_lk_table varchar)
returns regclass
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select c.oid::regclass from pg_catalog.pg_class c
   where c.relnamespace = 'brovix'::regnamespace and c.relname = lower(btrim(a_lk_table))
     and c.relkind in ('r', 'p', 'v', 'm')
$$;

-- A filter as the tokens it may hold, each one as it goes into SQL: columns of a_tab (quoted
-- names), string and number constants, placeholders {?field} of the edited entity, brackets,
-- commas, comparison and arithmetic operators and a few keywords. Anything else (a function
-- call, a subquery, a cast, any other word) is refused: the filter never reaches SQL as typed.
create or replace function bvx_list_types.filter_tokens(a_tab regclass, a_filter text)
returns table (n bigint, kind text, sql text)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_rest text := coalesce(a_filter, '');
  v_tok text[];
  v_word text;
begin
  n := 0;
  loop
    v_rest := ltrim(v_rest, E' \t\r\n');
    exit when v_rest = '';
    n := n + 1;
    v_tok := regexp_match(v_rest, '^''((?:[^'']|'''')*)''');
    if v_tok is not null then
      kind := 's';
      sql := quote_literal(replace(v_tok[1], '''''', ''''));
      v_rest := substr(v_rest, length(v_tok[1]) + 3);
      return next;
      continue;
    end if;
    v_tok := regexp_match(v_rest, '^((?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)');
    if v_tok is not null then
      kind := 'n';
      sql := v_tok[1];
      v_rest := substr(v_rest, length(v_tok[1]) + 1);
      return next;
      continue;
    end if;
    v_tok := regexp_match(v_rest, '^\{\?([A-Za-z_][A-Za-z0-9_]*)\}');
    if v_tok is not null then
      kind := '?';
      sql := '{?' || v_tok[1] || '}';
      v_rest := substr(v_rest, length(v_tok[1]) + 4);
      return next;
      continue;
    end if;
    v_tok := regexp_match(v_rest, '^(<>|<=|>=|!=|!~\*|!~|~\*|\|\||[=<>~+*/%(),-])');
    if v_tok is not null then
      kind := 'o';
      sql := v_tok[1];
      v_rest := substr(v_rest, length(v_tok[1]) + 1);
      return next;
      continue;
    end if;
    v_tok := regexp_match(v_rest, '^(?:"((?:[^"]|"")+)"|([A-Za-z_][A-Za-z0-9_$]*))');
    if v_tok is null then
      perform raise_application_error(-20983, format('Ошибка в фильтре: недопустимый символ "%s"', left(v_rest, 1)));
    end if;
    v_word := coalesce(replace(v_tok[1], '""', '"'), lower(v_tok[2]));
    v_rest := substr(v_rest, case when v_tok[1] is null then length(v_tok[2]) + 1 else length(v_tok[1]) + 3 end);
    if v_tok[2] is not null and v_word in ('and', 'or', 'not', 'is', 'null', 'true', 'false', 'in', 'like', 'ilike',
                                           'between', 'distinct', 'from', 'escape', 'isnull', 'notnull') then
      kind := 'k';
      sql := v_word;
    elsif ltrim(v_rest, E' \t\r\n') like '(%' then
      perform raise_application_error(-20983, format('Ошибка в фильтре: вызов функции %s недопустим', v_word));
    elsif not exists (select 1 from pg_catalog.pg_attribute a
                       where a.attrelid = a_tab and a.attname = v_word and a.attnum > 0 and not a.attisdropped) then
      perform raise_application_error(-20983, format('Ошибка в фильтре: column "%s" does not exist', v_word));
    else
      kind := 'c';
      sql := quote_ident(v_word);
    end if;
    return next;
  end loop;
end
$$;

-- The filter as it is stored and run by the programs: its tokens, rebuilt from the parsed form.
create or replace function bvx_list_types.filter_text(a_tab regclass, a_filter text)
returns text
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select string_agg(t.sql, ' ' order by t.n) from bvx_list_types.filter_tokens(a_tab, a_filter) t
$$;

-- A lookup names a table of the schema, its key column and its displayed columns (separated
-- by ';'), all found in the catalogue, and a filter that parses as one condition on that table.
-- Run as the caller: it needs no right of the owner, and the planner sees only the filter
-- rebuilt from its tokens, placeholders as nulls.
create or replace function bvx_list_types.check_lookup(a_lk_table varchar, a_lk_lkey varchar, a_lk_lres varchar,
                                            a_lk_filter varchar)
returns void
language plpgsql
security invoker
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_tab regclass;
  v_col text;
  v_filter varchar := nullif(btrim(a_lk_filter), '');
begin
  if nullif(btrim(a_lk_table), '') is null then
    if v_filter is not null or nullif(btrim(a_lk_lkey), '') is not null then
      perform raise_application_error(-20981, 'Не указана таблица подстановки');
    end if;
    return;
  end if;
  v_tab := bvx_list_types.lookup_table(a_lk_table);
  if v_tab is null then
    perform raise_application_error(-20981, format('Нет таблицы %s', a_lk_table));
  end if;
  foreach v_col in array array_prepend(coalesce(a_lk_lkey, ''), string_to_array(coalesce(a_lk_lres, ''), ';')) loop
    if not exists (select 1 from pg_catalog.pg_attribute a where a.attrelid = v_tab and a.attname = lower(btrim(v_col))
                                                             and a.attnum > 0 and not a.attisdropped) then
      perform raise_application_error(-20982, format('Нет поля %s.%s', a_lk_table, v_col));
    end if;
  end loop;
  if v_filter is not null then
    if not bvx_list_types.filter_is_closed(v_filter) then
      perform raise_application_error(-20983, 'Фильтр должен быть одним условием');
    end if;
    -- The tokens are checked before the planner sees them; it checks the types.
    perform bvx_list_types.filter_text(v_tab, v_filter);
    begin
      execute format('explain select 1 from %s where (%s)', v_tab,
                     (select string_agg(case t.kind when '?' then 'null' else t.sql end, ' ' order by t.n)
                        from bvx_list_types.filter_tokens(v_tab, v_filter) t));
    exception when others then
      perform raise_application_error(-20983, 'Ошибка в фильтре: ' || sqlerrm);
    end;
  end if;
end
$$;

create or replace function bvx_list_types.check_row()
returns trigger
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_list_types.check_lookup(new.lk_table, new.lk_lkey, new.lk_lres, new.lk_filter);
  new.lk_table := upper(nullif(btrim(new.lk_table), ''));
  new.lk_lkey := upper(nullif(btrim(new.lk_lkey), ''));
  new.lk_lres := upper(nullif(btrim(new.lk_lres), ''));
  new.lk_filter := bvx_list_types.filter_text(bvx_list_types.lookup_table(new.lk_table),
                                              nullif(btrim(new.lk_filter), ''));
  return new;
end
$$;
create or replace trigger list_type_codes_check before insert or update on list_type_codes
  for each row execute function bvx_list_types.check_row();

-- Stores a list type (a_old_code: the code it had, null for a new one); administrators only.
create or replace function bvx_list_types.save(a_old_code varchar, a_code varchar, a_name varchar, a_lk_table varchar,
                                    a_lk_lkey varchar, a_lk_lres varchar, a_lk_filter varchar, a_is_multy bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('list_type_codes', case when a_old_code is null then 'C' else 'E' end);
  if not pg_has_role(session_user, 'brovix_admin', 'MEMBER') then
    perform raise_application_error(-20980, 'Списочные типы изменяет только администратор');
  end if;
  if a_old_code is null then
    insert into list_type_codes (value_type_code, name, lk_table, lk_lkey, lk_lres, lk_filter, is_multy)
    values (a_code, a_name, a_lk_table, a_lk_lkey, a_lk_lres, a_lk_filter, coalesce(a_is_multy, 0));
  else
    update list_type_codes
       set value_type_code = a_code, name = a_name, lk_table = a_lk_table, lk_lkey = a_lk_lkey,
           lk_lres = a_lk_lres, lk_filter = a_lk_filter, is_multy = coalesce(a_is_multy, 0)
     where value_type_code = a_old_code;
    if not found then
      perform raise_application_error(-20984, format('Нет списочного типа %s', a_old_code));
    end if;
  end if;
end
$$;
revoke execute on all functions in schema bvx_list_types from public;
grant execute on function bvx_list_types.save(varchar, varchar, varchar, varchar, varchar, varchar, varchar, bigint),
  bvx_list_types.check_lookup(varchar, varchar, varchar, varchar), bvx_list_types.filter_is_closed(text),
  bvx_list_types.lookup_table(varchar), bvx_list_types.filter_tokens(regclass, text),
  bvx_list_types.filter_text(regclass, text)
  to brovix_staff;
