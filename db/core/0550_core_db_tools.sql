-- The billing program's database tools: the event log search, the server log files, the logged
-- tables with their triggers and the change history, the locks and blocking sessions, and the
-- snapshots of the space the tables take.

-- What the server's rights check knows of these tools.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Администрирование'
  from (values ('Протоколы сервера', '$server_log', 'B'),
               ('Протоколируемые объекты', 'lg_table_fields', 'BE'),
               ('Блокировки на сервере', 'dba_locks', 'B'),
               ('Использование памяти таблицами', 'segment_usage', 'BC'),
               ('Протоколирование всех ошибок (ASE)', '$ase_trigger', 'E')) as v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
alter table event_log alter column sid set default pg_backend_pid();
alter table event_log alter column session_id set default bvx_session.audsid();
create index if not exists event_log_dt_level_ix on event_log (event_dt, event_level);

create schema if not exists bvx_dbtools authorization brovix_owner;
grant usage on schema bvx_dbtools to brovix_staff;

-- The error-logging switch ("ASE"): while it is on, every application error is written into the
-- event log as well, by a side connection, so that the record outlives the rollback the error
-- brings. One row for the whole server.
create table if not exists ase_trigger (
  ase_trigger_id smallint primary key default 1 check (ase_trigger_id = 1),
  enabled        boolean not null default false
);
insert into ase_trigger (ase_trigger_id, enabled) values (1, false) on conflict do nothing;
revoke insert, update, delete on ase_trigger from brovix_staff;

create or replace function brovix.ase_enabled()
returns boolean
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select coalesce((select t.enabled from ase_trigger t where t.ase_trigger_id = 1), false) $$;

-- The switch's state for the page: null when the user may not switch it (the action is not
-- offered), 1 on, 2 off, -1 when the switch's row is missing (nothing to switch).
create or replace function bvx_dbtools.ase_status()
returns integer
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if not bvx_rights.allowed('$ase_trigger', 'E') then
    return null;
  end if;
  if not exists (select 1 from brovix.ase_trigger t where t.ase_trigger_id = 1) then
    return -1;
  end if;
  return case when brovix.ase_enabled() then 1 else 2 end;
end
$$;

-- Switches it and writes the change into the event log, in one unit of work.
create or replace procedure bvx_dbtools.switch_ase(a_enable boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('$ase_trigger', 'E');
  update ase_trigger set enabled = coalesce(a_enable, false) where ase_trigger_id = 1;
  if not found then
    perform raise_application_error(-20899, 'Нет триггера, протоколирующего все ошибки: переключать нечего');
  end if;
  call write_event_log('BILLING', 2, 'BILL_INFO',
                       'ASE: Триггер, протоколирующий все ошибки, ' || case when a_enable then 'включен' else 'отключен' end);
end
$$;
reset role;
grant execute on function brovix.ase_enabled() to brovix_event_log;
grant usage on schema brovix to brovix_event_log;
grant usage on sequence brovix.event_log_seq to brovix_event_log;
grant select (personal_id, user_login) on brovix.personal to brovix_event_log;
-- The quota of the side rows: read before a side session is opened, counted in it.
grant select on brovix.event_log_quota to brovix_event_writer;
grant select, insert, update on brovix.event_log_quota to brovix_event_log;
-- The error log opens no side session while the switch is off.
grant select on brovix.ase_trigger to brovix_event_writer;
create or replace function brovix.log_application_error(a_code bigint, a_message text)
returns void
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
begin
  if coalesce((select t.enabled from brovix.ase_trigger t where t.ase_trigger_id = 1), false) then
    perform bvx_rights.side_event('bvx_ase', 'ASE', '0', null, pg_catalog.format('ORA%s: %s', a_code, a_message));
  end if;
exception when others then
  -- not being able to log never changes the error itself
  raise warning 'error not logged: %', sqlerrm;
end
$$;
alter function brovix.log_application_error(bigint, text) owner to brovix_event_writer;
revoke execute on function brovix.log_application_error(bigint, text) from public;
grant usage on schema brovix to brovix_event_writer;
-- every login that raises an application error calls it
grant execute on function brovix.log_application_error(bigint, text) to brovix_staff, brovix_owner, brovix_shell_runner, brovix_accounts;
set role brovix_owner;
grant execute on function brovix.ase_enabled() to public;
reset role;
create schema if not exists bvx_log authorization brovix_owner;
grant usage on schema bvx_log to brovix_staff, brovix_shell_runner;
grant usage on schema bvx_server to brovix_shell_runner;
set role brovix_owner;

-- The log folder and the billing log's name, the two settings the readers need; the readers
-- themselves see no other parameter. Both are the owner's (set at the server's installation):
-- no staff login, administrators included, can point the readers at another folder or file.
insert into global_param_defaults (param_code, def_value, owner_only)
select v.code, null, 1 from (values ('logger_path'), ('LOGGER_PATH'), ('log_file_name')) as v(code)
on conflict (param_code) do update set owner_only = 1;

create or replace function bvx_log.logger_path()
returns varchar
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_path varchar := coalesce(nullif(btrim(get_global_param('logger_path')), ''),
                             nullif(btrim(get_global_param('LOGGER_PATH')), ''));
begin
  if v_path is null then
    perform raise_application_error(-20851, 'Глобальный параметр "LOGGER_PATH" не определён');
  end if;
  if v_path !~ '^/' or v_path ~ '(^|/)\.\.(/|$)' or strpos(v_path, chr(10)) > 0 or rtrim(v_path, '/') = '' then
    perform raise_application_error(-20859, format('Каталог протоколов должен быть абсолютным путём: "%s"', v_path));
  end if;
  return rtrim(v_path, '/');
end
$$;

create or replace function bvx_log.log_file_name()
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select coalesce(nullif(btrim(get_global_param('log_file_name')), ''), 'bill.log') $$;

-- A log file's name relative to the folder (empty: the billing log's), refused unless it is
-- plain words joined by "/": no "..", no absolute path, no leading dot.
create or replace function bvx_log.checked_file_name(a_file varchar)
returns varchar
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_file varchar := coalesce(nullif(a_file, ''), bvx_log.log_file_name());
begin
  if v_file !~ '^[A-Za-z0-9_][A-Za-z0-9_.-]*(/[A-Za-z0-9_][A-Za-z0-9_.-]*)*$' then
    perform raise_application_error(-20853, format('Недопустимое имя файла протокола: "%s"', v_file));
  end if;
  return v_file;
end
$$;

-- The path of a log file (a_file as checked_file_name takes it), refused unless it lies inside
-- the folder with every symbolic link resolved: a link planted in the folder that points out of
-- it reads nothing. A plain file whose folders resolve inside the folder is told by the shell's
-- own words alone (cd -P, test), one program and no pipe: the pipe of realpath and base64 costs
-- more than reading megabytes of the file. Anything else (a link, a missing file or folder) is
-- resolved with realpath, the path read then the resolved one.
create or replace function bvx_log.file_path(a_file varchar)
returns text
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_folder text := bvx_log.logger_path();
  v_file text := bvx_log.checked_file_name(a_file);
  v_dir text := substring(v_file from '^(.*)/[^/]*$');
  v_name text := substring(v_file from '([^/]*)$');
  v_lines text[];
begin
  -- Both words are checked: nothing in them is more than a word to the shell. The program's
  -- answer is its exit status alone; it prints nothing.
  begin
    execute format('copy bvx_shell.program_lines (line) from program %L',
                   format('exec 2>/dev/null; cd -P -- %s && r=$PWD && cd -P -- %s && '
                          'case $PWD/ in "$r"/*) test -f %s && ! test -h %s;; *) false;; esac',
                          bvx_server.shell_word(v_folder),
                          bvx_server.shell_word(v_folder || coalesce('/' || v_dir, '')),
                          bvx_server.shell_word(v_name), bvx_server.shell_word(v_name)));
    return v_folder || '/' || v_file;
  exception when others then
    null; -- not a plain file inside: resolved below, with its error if it has one
  end;
  -- Both words are checked above: no newline in either, so the answer is two lines.
  v_lines := string_to_array(rtrim(convert_from(decode(bvx_log.run_base64(format(
               'realpath -e -- %s %s', bvx_server.shell_word(v_folder), bvx_server.shell_word(v_folder || '/' || v_file))),
               'base64'), 'UTF8'), E'\n'), E'\n');
  if cardinality(v_lines) < 1 or v_lines[1] !~ '^/' then
    perform raise_application_error(-20851, format('Каталог протоколов "%s" не найден на сервере', v_folder));
  end if;
  if cardinality(v_lines) < 2 or v_lines[2] !~ '^/' then
    perform raise_application_error(-20860, format('Файл протокола "%s" не найден', v_file));
  end if;
  if left(v_lines[2], length(rtrim(v_lines[1], '/')) + 1) <> rtrim(v_lines[1], '/') || '/' then
    perform raise_application_error(-20853,
      format('Недопустимое имя файла протокола: "%s" ведёт за пределы каталога протоколов', v_file));
  end if;
  return v_lines[2];
end
$$;

-- The command line of a read: a_file relative to the folder (empty: the billing log), the last
-- a_lines lines, filtered by the day prefix and by the search pattern when given.
create or replace function bvx_log.read_command(a_file varchar, a_lines bigint, a_day varchar, a_pattern varchar)
returns text
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_file varchar := nullif(a_file, '');
  v_day varchar := nullif(a_day, '');
  v_pattern varchar := nullif(btrim(coalesce(a_pattern, '')), '');
  v_path text;
  v_line text;
begin
  if a_lines is null or a_lines not in (500, 1000, 5000, 10000, 20000) then
    perform raise_application_error(-20852, 'Недопустимое число строк: ' || coalesce(a_lines::text, 'null'));
  end if;
  if v_file is not null then
    v_day := null; -- the day filter belongs to the billing log
  end if;
  v_file := bvx_log.checked_file_name(v_file);
  if v_day is not null and v_day !~ '^[0-9_]{1,16}$' then
    perform raise_application_error(-20854, format('Недопустимый фильтр по дате: "%s"', v_day));
  end if;
  if v_pattern is not null and (strpos(a_pattern, chr(10)) > 0 or strpos(a_pattern, chr(13)) > 0) then
    perform raise_application_error(-20855, 'Строка поиска не может содержать перевод строки');
  end if;
  v_path := bvx_server.shell_word(bvx_log.file_path(v_file));
  if v_day is null and v_pattern is null then
    return format('tail -n %s -- %s', a_lines, v_path);
  end if;
  v_line := case when v_day is not null then format('grep -e %s -- %s', bvx_server.shell_word(v_day), v_path) end;
  if v_pattern is not null then
    v_line := case when v_line is null then format('grep -e %s -- %s', bvx_server.shell_word(a_pattern), v_path)
                   else v_line || format(' | grep -e %s', bvx_server.shell_word(a_pattern)) end;
  end if;
  return v_line || format(' | tail -n %s', a_lines);
end
$$;

-- The output of a command line built here, base64-encoded in one line: COPY takes it as one
-- row, and it reaches the client without being decoded and encoded again.
create or replace function bvx_log.run_base64(a_program text)
returns text
language plpgsql
-- The shell runner's own (its output table too): no role but the runner may call it.
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  v_result text;
begin
  perform bvx_shell.lines_reset();
  execute format('copy bvx_shell.program_lines (line) from program %L',
                 '(' || a_program || E'\n) 2>&1 | base64 -w 0; echo');
  select coalesce(string_agg(l.line, '' order by l.n), '') into v_result from bvx_shell.my_lines() l;
  perform bvx_shell.lines_clear();
  return v_result;
end
$$;

-- The last a_lines lines of a file, read from its end in growing blocks: memory follows the
-- lines asked for, not the file. LATIN1 maps every byte, so the cut lines are the file's bytes.
create or replace function bvx_log.tail_file(a_path text, a_lines bigint)
returns bytea
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  v_size bigint := (pg_stat_file(a_path)).size;
  v_len bigint := least(v_size, a_lines * 128 + 4096);
  v_buf bytea;
  v_parts text[];
  v_count int;
  v_closed boolean;
begin
  if a_path is null or a_lines is null or a_lines < 1 then
    perform brovix.raise_application_error(-20858, 'Не задан файл или число строк');
  end if;
  if v_size = 0 then
    return ''::bytea;
  end if;
  loop
    v_buf := pg_read_binary_file(a_path, v_size - v_len, v_len);
    v_closed := get_byte(v_buf, length(v_buf) - 1) = 10;
    v_parts := string_to_array(convert_from(v_buf, 'LATIN1'), E'\n');
    v_count := cardinality(v_parts) - case when v_closed then 1 else 0 end;
    -- more lines than asked for: the first one is whole or cut, and dropped either way
    if v_count > a_lines or v_len >= v_size then
      return convert_to(array_to_string(v_parts[greatest(1, v_count - a_lines + 1):v_count], E'\n')
                        || case when v_closed then E'\n' else '' end, 'LATIN1');
    end if;
    v_len := least(v_size, v_len * 2);
  end loop;
end
$$;

-- The lines of a read (see read_command): a plain tail from the file's end, a filtered one
-- through the fixed command line.
create or replace function bvx_log.read_log(a_file varchar, a_lines bigint, a_day varchar, a_pattern varchar)
returns bytea
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_command text;
begin
  perform bvx_rights.check('$server_log', 'B');
  v_command := bvx_log.read_command(a_file, a_lines, a_day, a_pattern);
  if v_command like 'tail %' then
    return bvx_log.tail_file(bvx_log.file_path(a_file), a_lines);
  end if;
  return decode(bvx_log.run_base64(v_command), 'base64');
end
$$;

-- The last a_bytes bytes of a log file (at most 64 MB) as they stand, so that any file travels
-- as its bytes; fewer bytes than asked for means the block begins with the file. The program
-- cuts the lines it wants from it. A plain value, not a row set: a set is copied once more on
-- the server, which a megabyte block feels.
create or replace function bvx_log.read_tail(a_file varchar, a_bytes bigint)
returns bytea
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_path text;
  v_size bigint;
  v_len bigint;
begin
  perform bvx_rights.check('$server_log', 'B');
  if a_bytes is null or a_bytes < 1 or a_bytes > 67108864 then
    perform raise_application_error(-20857, 'Недопустимый размер блока: ' || coalesce(a_bytes::text, 'null'));
  end if;
  v_path := bvx_log.file_path(a_file);
  v_size := (pg_stat_file(v_path)).size;
  v_len := least(v_size, a_bytes);
  return pg_read_binary_file(v_path, v_size - v_len, v_len);
end
$$;

-- The billing log's lines of one debug reference ("[<ref>]" at the line start).
create or replace function bvx_log.grep_ref(a_ref varchar)
returns bytea
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('$server_log', 'B');
  if a_ref is null or a_ref !~ '^[0-9_-]{2,}$' then
    perform raise_application_error(-20856, format('Недопустимая ссылка: "%s"', coalesce(a_ref, '')));
  end if;
  -- The reference is digits, "-" and "_": nothing in it is special to grep or the shell.
  return decode(bvx_log.run_base64(format('grep -e %s -- %s || true', bvx_server.shell_word('^\[' || a_ref || '\]'),
                                   bvx_server.shell_word(bvx_log.file_path(null)))),
                'base64');
end
$$;
reset role;
grant usage on schema bvx_rights to brovix_shell_runner;
-- reading a log's end by offset; the names are checked before (checked_file_name)
grant pg_read_server_files to brovix_shell_runner;
grant execute on function pg_read_binary_file(text, bigint, bigint), pg_stat_file(text) to brovix_shell_runner;
alter function bvx_log.read_log(varchar, bigint, varchar, varchar) owner to brovix_shell_runner;
alter function bvx_log.grep_ref(varchar) owner to brovix_shell_runner;
alter function bvx_log.read_command(varchar, bigint, varchar, varchar) owner to brovix_shell_runner;
alter function bvx_log.checked_file_name(varchar) owner to brovix_shell_runner;
alter function bvx_log.file_path(varchar) owner to brovix_shell_runner;
alter function bvx_log.run_base64(text) owner to brovix_shell_runner;
alter function bvx_log.tail_file(text, bigint) owner to brovix_shell_runner;
alter function bvx_log.read_tail(varchar, bigint) owner to brovix_shell_runner;
-- The raw runner and the reader by path are the routines' own: the staff's default right on
-- new routines is taken back from them.
revoke execute on all functions in schema bvx_log from public;
revoke execute on function bvx_log.run_base64(text), bvx_log.tail_file(text, bigint), bvx_log.file_path(varchar),
  bvx_log.read_command(varchar, bigint, varchar, varchar)
  from brovix_staff;
grant execute on function bvx_log.read_log(varchar, bigint, varchar, varchar), bvx_log.grep_ref(varchar),
  bvx_log.read_tail(varchar, bigint), bvx_log.checked_file_name(varchar),
  bvx_log.logger_path(), bvx_log.log_file_name()
  to brovix_staff;
grant execute on function bvx_log.logger_path(), bvx_log.log_file_name() to brovix_shell_runner;
set role brovix_owner;
revoke insert, update, delete on lg_table_fields from brovix_staff;
create index if not exists lg_history_field_dt_ix on lg_history (table_field_name varchar_pattern_ops, date_change);

-- The tables of the schema that may be logged, with their key and stamp columns.
create or replace view lg_tables as
with t as (
  select c.oid, upper(n.nspname)::varchar(128) as owner, upper(c.relname)::varchar(128) as table_name,
         (select upper(k.conname) from pg_constraint k where k.conrelid = c.oid and k.contype = 'p')::varchar(128)
           as pk_name,
         exists (select 1 from pg_attribute a where a.attrelid = c.oid and a.attname = 'param_code'
                  and not a.attisdropped) and c.relname like '%params' as is_cpt,
         obj_description(c.oid, 'pg_class')::varchar(4000) as comments
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where n.nspname = 'brovix' and c.relkind in ('r', 'p') and c.relpersistence = 'p' and not c.relispartition
), k as (
  select t.*,
         -- A table logged already keeps the key its history was written with.
         case when exists (select 1 from pg_trigger g where g.tgrelid = t.oid and g.tgfoid = 'brovix.bvx_lg_track'::regproc)
                then (select array_to_string(array(select upper(x) from unnest(string_to_array(encode(g.tgargs, 'escape'), '\000')) x
                                                    where x <> ''), ',')
                        from pg_trigger g where g.tgrelid = t.oid and g.tgfoid = 'brovix.bvx_lg_track'::regproc limit 1)
              when t.table_name = 'GLOBAL_PARAMS' then 'PARAM_CODE'
              when t.is_cpt then
                (select upper(a.attname) from pg_constraint f
                   join pg_attribute a on a.attrelid = t.oid and a.attnum = f.conkey[1]
                  where f.conrelid = t.oid and f.contype = 'f' and a.attname <> 'param_code'
                  order by a.attnum limit 1) || ',PARAM_CODE'
              else (select string_agg(upper(a.attname), ',' order by x.ord)
                      from pg_constraint p cross join unnest(p.conkey) with ordinality x(attnum, ord)
                      join pg_attribute a on a.attrelid = t.oid and a.attnum = x.attnum
                     where p.conrelid = t.oid and p.contype = 'p')
         end::varchar(4000) as pk_fields,
         (select string_agg(upper(a.attname), ',' order by upper(a.attname))
            from pg_attribute a
           where a.attrelid = t.oid and a.attnum > 0 and not a.attisdropped
             and (upper(a.attname) in ('CREATE_DT', 'CHANGED', 'OWNER', 'CHANGER')
                  or (t.is_cpt and upper(a.attname) in ('BEGIN_DT', 'END_DT', 'BEGIN_DATE', 'END_DATE'))))::varchar(4000)
           as sp_fields,
         (t.table_name !~ '(_BK|LG_|JT_|_TEST)'
          and t.table_name !~ '^(JOPER|SOPER|SYSTEM_ALARMS|BILLING_STAT|BILLING_CALLS|INTERNET_STAT|STAT_NF)')
           as can_lg,
         (select count(*) from lg_table_fields f where f.table_name = t.table_name) as in_lg_cnt,
         (select count(*) from pg_attribute a where a.attrelid = t.oid and a.attnum > 0 and not a.attisdropped)
           as cols_cnt
    from t
)
select owner, table_name, pk_name, is_cpt::int as is_cpt, can_lg::int as is_can_lg, in_lg_cnt, cols_cnt,
       pk_fields, sp_fields, comments
  from k
 where in_lg_cnt > 0 or is_cpt or (can_lg and pk_name is not null);

create or replace view lg_table_columns as
select upper(n.nspname)::varchar(128) as owner, upper(c.relname)::varchar(128) as table_name,
       upper(a.attname)::varchar(128) as column_name, col_description(c.oid, a.attnum)::varchar(4000) as comments,
       a.attnum as column_id
  from pg_class c join pg_namespace n on n.oid = c.relnamespace
  join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
 where n.nspname = 'brovix' and c.relkind in ('r', 'p');

-- The logged names present in the history, split at the point.
create or replace view lg_history_tables as
select distinct h.table_field_name, list_elem(h.table_field_name, 1, '.') as table_name,
       list_elem(h.table_field_name, 2, '.') as field_name
  from lg_history h;

create schema if not exists lg authorization brovix_owner;
grant usage on schema lg to brovix_staff;

-- Sets the logged columns of one table to exactly a_columns (upper-case names of its columns).
create or replace procedure lg.save_table_fields(a_table varchar, a_columns varchar[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_bad varchar;
  v_pk varchar;
begin
  perform bvx_rights.check('lg_table_fields', 'E');
  select t.pk_fields into v_pk from lg_tables t where t.table_name = upper(a_table);
  if not found then
    perform raise_application_error(-20862, format('Таблица "%s" не может протоколироваться', coalesce(a_table, '')));
  end if;
  select x into v_bad from unnest(coalesce(a_columns, '{}'::varchar[])) x
   where not exists (select 1 from lg_table_columns c where c.table_name = upper(a_table) and c.column_name = x)
   limit 1;
  if v_bad is not null then
    perform raise_application_error(-20863, format('В таблице "%s" нет столбца "%s"', a_table, v_bad));
  end if;
  delete from lg_table_fields f where f.table_name = upper(a_table) and f.column_name <> all (coalesce(a_columns, '{}'));
  insert into lg_table_fields (table_name, column_name, pk_ids, is_active)
  select distinct upper(a_table), x, v_pk, 1 from unnest(coalesce(a_columns, '{}'::varchar[])) x
  on conflict (table_name, column_name) do nothing;
end
$$;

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

-- ---------------------------------------------------------------------------------------------
-- Locks and blocking sessions, read from the server's own views. Others' statements may hold
-- secrets: reading them needs the right "dba_locks". serial# is the backend's start, as
-- bvx_session.audsid() gives it.
create or replace function bvx_dbtools.locks()
returns table (sid bigint, "serial#" bigint, username varchar, machine varchar, module varchar, action varchar,
               type varchar, id1 varchar, seq bigint, object_name varchar, lmode varchar, request varchar,
               block bigint, sql_text varchar, wait_sid bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('dba_locks', 'B');
  return query
  with b as (
    select a.pid as waiter, unnest(pg_blocking_pids(a.pid)) as blocker
      from pg_stat_activity a where a.datname = current_database() and a.wait_event_type = 'Lock'
  )
  select l.pid::bigint, (extract(epoch from a.backend_start) * 1000000)::bigint, upper(a.usename::text)::varchar,
         coalesce(host(a.client_addr), '')::varchar, a.application_name::varchar, upper(coalesce(a.state, ''))::varchar,
         l.locktype::varchar,
         coalesce(l.relation::regclass::text, l.transactionid::text, l.virtualxid, '')::varchar,
         coalesce(l.objsubid, 0)::bigint,
         (select c.relname from pg_class c where c.oid = l.relation)::varchar,
         case when l.granted then l.mode end::varchar, case when not l.granted then l.mode end::varchar,
         -- The granted lock that a waiter of this backend asks for on the same object.
         case when l.granted and exists (
                select 1 from pg_locks w join b on b.waiter = w.pid and b.blocker = l.pid
                 where not w.granted and w.locktype = l.locktype
                   and w.database is not distinct from l.database and w.relation is not distinct from l.relation
                   and w.page is not distinct from l.page and w.tuple is not distinct from l.tuple
                   and w.transactionid is not distinct from l.transactionid
                   and w.virtualxid is not distinct from l.virtualxid
                   and w.classid is not distinct from l.classid and w.objid is not distinct from l.objid
                   and w.objsubid is not distinct from l.objsubid) then 1 else 0 end::bigint,
         left(a.query, 4000)::varchar,
         (select min(b.waiter) from b where b.blocker = l.pid)::bigint
    from pg_locks l join pg_stat_activity a on a.pid = l.pid
   where a.datname = current_database() and l.pid <> pg_backend_pid()
     and (l.locktype in ('relation', 'transactionid', 'tuple', 'advisory') or not l.granted)
     -- the indexes a statement opens only follow their table's lock
     and not exists (select 1 from pg_class i where i.oid = l.relation and i.relkind = 'i' and l.granted)
   order by l.pid, l.locktype;
end
$$;

-- One row per blocking pair, with both statements.
create or replace function bvx_dbtools.self_locks()
returns table (sid_blocker bigint, "serial#_blocker" bigint, blocker varchar, machine_blocker varchar,
               module_blocker varchar, action_blocker varchar, sql_blocker varchar,
               sid_blocked bigint, "serial#_blocked" bigint, blocked varchar, machine_blocked varchar,
               module_blocked varchar, action_blocked varchar, request_blocked varchar, object_blocked varchar,
               sql_blocked varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('dba_locks', 'B');
  return query
  select k.pid::bigint, (extract(epoch from k.backend_start) * 1000000)::bigint, upper(k.usename::text)::varchar,
         coalesce(host(k.client_addr), '')::varchar, k.application_name::varchar, upper(coalesce(k.state, ''))::varchar,
         left(k.query, 4000)::varchar,
         w.pid::bigint, (extract(epoch from w.backend_start) * 1000000)::bigint, upper(w.usename::text)::varchar,
         coalesce(host(w.client_addr), '')::varchar, w.application_name::varchar, upper(coalesce(w.state, ''))::varchar,
         (select min(l.mode) from pg_locks l where l.pid = w.pid and not l.granted)::varchar,
         (select min(c.relname) from pg_locks l join pg_class c on c.oid = l.relation
           where l.pid = w.pid and not l.granted)::varchar,
         left(w.query, 4000)::varchar
    from pg_stat_activity w
   cross join lateral unnest(pg_blocking_pids(w.pid)) bp(pid)
    join pg_stat_activity k on k.pid = bp.pid
   where w.datname = current_database()
   order by k.pid, w.pid;
end
$$;

-- The statements of the sessions with their execution statistics. The statistics come from the
-- pg_stat_statements extension when the server has it loaded (the local cluster does): every
-- statement it keeps, with the session that runs it now, if any, and every session's current
-- statement that it does not keep yet (one still running for the first time); without it each
-- session's current statement is listed and the counters stay empty. a_active_only: only
-- statements an active session runs now. The right is that of the locks; others' statements may
-- hold secrets, so only an administrator (brovix_admin) sees every login's, anyone else his own.
create or replace function bvx_dbtools.sql_statistics(a_active_only boolean)
returns table (sid bigint, "serial#" bigint, status varchar, sql_id varchar, sql_text varchar, command_type varchar,
               executions bigint, rows_processed bigint, buffer_gets bigint, disk_reads bigint,
               elapsed_ms numeric, parsing_user_name varchar, module varchar, first_load_time timestamp(0))
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_stats boolean := false;
  v_all boolean := pg_has_role(session_user, 'brovix_admin', 'MEMBER');
begin
  perform bvx_rights.check('dba_locks', 'B');
  if to_regclass('public.pg_stat_statements') is not null then
    begin
      perform 1 from public.pg_stat_statements limit 1;
      v_stats := true;
    exception when others then
      v_stats := false; -- installed but not preloaded
    end;
  end if;
  if not v_stats then
    return query
    select a.pid::bigint, (extract(epoch from a.backend_start) * 1000000)::bigint,
           upper(coalesce(a.state, ''))::varchar, a.query_id::varchar, a.query::varchar,
           upper(substring(a.query from '^\s*([A-Za-z]+)'))::varchar,
           null::bigint, null::bigint, null::bigint, null::bigint, null::numeric,
           upper(a.usename::text)::varchar, a.application_name::varchar, a.query_start::timestamp(0)
      from pg_stat_activity a
     where a.datname = current_database() and a.backend_type = 'client backend' and a.query <> ''
       and (not a_active_only or a.state = 'active') and (v_all or a.usename = session_user)
     order by a.pid;
    return;
  end if;
  return query execute $q$
    with s as (select s.*
                 from public.pg_stat_statements s
                 join pg_database d on d.oid = s.dbid and d.datname = current_database()
                where $2 or s.userid = (select r.oid from pg_roles r where r.rolname = session_user)),
         a as (select a.*
                 from pg_stat_activity a
                where a.datname = current_database() and a.backend_type = 'client backend' and a.query <> ''
                  and ($2 or a.usename = session_user))
    select a.pid::bigint, (extract(epoch from a.backend_start) * 1000000)::bigint,
           upper(coalesce(a.state, ''))::varchar, coalesce(s.queryid, a.query_id)::varchar,
           coalesce(a.query, s.query)::varchar,
           upper(substring(coalesce(s.query, a.query) from '^\s*([A-Za-z]+)'))::varchar,
           s.calls, s.rows, s.shared_blks_hit + s.shared_blks_read, s.shared_blks_read,
           round((s.total_plan_time + s.total_exec_time)::numeric, 3),
           upper(coalesce(r.rolname::text, a.usename::text))::varchar, a.application_name::varchar,
           a.query_start::timestamp(0)
      from s
      full join a on a.query_id = s.queryid
      left join pg_roles r on r.oid = s.userid
     where not $1 or a.state = 'active'
     order by s.total_exec_time desc nulls last, a.pid$q$ using a_active_only, v_all;
end
$$;
reset role;
do $$
begin
  if to_regclass('public.pg_stat_statements') is not null then
    grant select on public.pg_stat_statements to brovix_shell_runner;
    grant execute on function public.pg_stat_statements(boolean) to brovix_shell_runner;
  end if;
end
$$;
alter function bvx_dbtools.locks() owner to brovix_shell_runner;
alter function bvx_dbtools.self_locks() owner to brovix_shell_runner;
alter function bvx_dbtools.sql_statistics(boolean) owner to brovix_shell_runner;
grant usage on schema bvx_dbtools to brovix_shell_runner;
revoke execute on function bvx_dbtools.locks(), bvx_dbtools.self_locks(), bvx_dbtools.sql_statistics(boolean) from public;
grant execute on function bvx_dbtools.locks(), bvx_dbtools.self_locks(), bvx_dbtools.sql_statistics(boolean)
  to brovix_staff;
set role brovix_owner;

-- ---------------------------------------------------------------------------------------------
-- Snapshots of the space the tables take (MB), one row per table and snapshot time. The
-- tablespace's usage is the sum of its tables here; its size is the database's size for the
-- default tablespace and the tablespace's own size for any other.
create table if not exists segment_usage (
  insert_date      timestamp(0) not null,
  ts_name          varchar(128) not null,
  t_name           varchar(128) not null,
  t_comments       varchar(4000),
  t_segment_usage  numeric(18, 2) not null,
  ts_segment_usage numeric(18, 2) not null,
  pct              numeric(9, 2),
  ts_space         numeric(18, 2) not null,
  pct_all          numeric(9, 2),
  primary key (insert_date, ts_name, t_name)
);
create index if not exists segment_usage_table_ix on segment_usage (t_name, insert_date);
revoke insert, update, delete on segment_usage from brovix_staff;

create or replace procedure bvx_dbtools.snapshot_segment_usage()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_now timestamp(0) := localtimestamp(0);
begin
  perform bvx_rights.check('segment_usage', 'C');
  insert into segment_usage (insert_date, ts_name, t_name, t_comments, t_segment_usage, ts_segment_usage, pct,
                             ts_space, pct_all)
  with t as (
    select coalesce(s.spcname, d.spcname)::varchar as ts_name, c.reltablespace,
           upper(c.relname)::varchar as t_name, obj_description(c.oid, 'pg_class')::varchar as t_comments,
           round(pg_total_relation_size(c.oid) / 1048576.0, 2) as mb
      from pg_class c
      join pg_namespace n on n.oid = c.relnamespace
      left join pg_tablespace s on s.oid = c.reltablespace
      cross join (select t.spcname from pg_database db join pg_tablespace t on t.oid = db.dattablespace
                   where db.datname = current_database()) d
     where n.nspname = 'brovix' and c.relkind in ('r', 'p', 'm')
  ), s as (
    select t.*, sum(t.mb) over (partition by t.ts_name) as ts_mb,
           round(case when t.reltablespace = 0 then pg_database_size(current_database())
                      else pg_tablespace_size(t.reltablespace) end / 1048576.0, 2) as ts_size
      from t
  )
  select v_now, s.ts_name, s.t_name, s.t_comments, s.mb, s.ts_mb,
         case when s.ts_mb > 0 then round(100 * s.mb / s.ts_mb, 2) end, s.ts_size,
         case when s.ts_size > 0 then round(100 * s.mb / s.ts_size, 2) end
    from s
  on conflict do nothing;
end
$$;

-- The snapshots on a schedule: a server job of its own, daily unless its period is changed in
-- the job list. It runs as the owner, whose sessions pass the right check.
create or replace procedure bvx_dbtools.job_segment_usage(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
begin
  call bvx_dbtools.snapshot_segment_usage();
end
$$;
revoke execute on procedure bvx_dbtools.job_segment_usage(bigint, varchar) from public, brovix_staff;

-- The latest snapshot within the period (any time when both ends are null).
create or replace function bvx_dbtools.segment_usage_latest(a_from timestamp, a_to timestamp)
returns setof segment_usage
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select u.* from segment_usage u
   where u.insert_date = (select max(x.insert_date) from segment_usage x
                           where (a_from is null or x.insert_date >= a_from)
                             and (a_to is null or x.insert_date <= a_to))
   order by u.ts_name, u.t_segment_usage desc, u.t_name
$$;

-- The history of one node of the grid: a table of a tablespace ('T'), a tablespace ('S'), a
-- table in every tablespace ('G') or all tables ('A'), within the period.
create or replace function bvx_dbtools.segment_usage_history(a_kind varchar, a_ts_name varchar, a_t_name varchar,
                                                  a_from timestamp, a_to timestamp)
returns table (mb numeric, insert_date timestamp(0))
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select case a_kind when 'T' then max(u.t_segment_usage) when 'S' then min(u.ts_segment_usage)
                     else sum(u.t_segment_usage) end, u.insert_date
    from segment_usage u
   where (a_from is null or u.insert_date >= a_from) and (a_to is null or u.insert_date <= a_to)
     and case a_kind when 'T' then u.t_name = a_t_name and u.ts_name = a_ts_name
                     when 'S' then u.ts_name = a_ts_name
                     when 'G' then u.t_name = a_t_name
                     else true end
   group by u.insert_date
   order by u.insert_date
$$;
