-- How the NetFlow collector's files are searched and how a RADIUS session is disconnected: the
-- settings the owner writes, and the runner of the host's programs that both use (the search is
-- the billing's, the disconnection the RADIUS sessions').
set role brovix_owner;

-- How a protocol's flow files are searched. Written by the owner only.
create table if not exists protocol_search_settings (
  protocol           char(1) primary key references protocols,
  cdr_path           varchar(512) not null,   -- folder of processed files
  data_path          varchar(512),            -- folder of unknown and ignored files
  search_script      varchar(1024) not null,  -- template for processed files
  data_search_script varchar(1024),           -- template for the others (else search_script)
  cdr_file_ext       varchar(16),             -- appended for a second attempt (".gz")
  collector_ip       varchar(40),             -- when the source names none
  use_last_dt        boolean not null default false,
  check (cdr_path ~ '^/' and (data_path is null or data_path ~ '^/')),
  check (cdr_file_ext is null or cdr_file_ext ~ '^\.[A-Za-z0-9]{1,8}$')
);
revoke insert, update, delete on protocol_search_settings from brovix_staff;
grant select on protocol_search_settings to brovix_staff;

insert into parameter_categories (category_type, name, code)
select 'G', 'Источники', 'SOURCES' where not exists (select 1 from parameter_categories where code = 'SOURCES');
insert into parameter_types (param_code, param_category_id, name, value_type, is_hidden, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.hidden, v.position, v.remark
  from (values
  ('collector_ip', 'IP-адрес сборщика NetFlow', 0, 1, 'Подставляется в сценарий поиска вместо {COLLECTOR_IP}'),
  ('nas_ip', 'IP-адрес NAS источника NetFlow', 0, 3, 'Сессии RADIUS этого NAS отбирают файлы NetFlow'),
  ('SOURCE_KEYS', 'Пароли серверов RADIUS', 1, 2, 'Пары "адрес NAS=пароль" через пробел'))
       as v(code, name, hidden, position, remark)
  join parameter_categories c on c.code = 'SOURCES'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);

-- The disconnect template of a source. Written by the owner only: it is a command of the host.
create table if not exists radius_disconnect_scripts (
  source_id  bigint primary key references sources on delete cascade,
  run_string varchar(1024) not null
);
revoke insert, update, delete on radius_disconnect_scripts from brovix_staff;
grant select on radius_disconnect_scripts to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Сессии RADIUS: отключение и завершение', 'radius_sessions', 'E', 'Статистика'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'radius_sessions');

-- The host's programs, run for the searches and the disconnections as the shell runner.
create schema if not exists bvx_host authorization brovix_owner;
grant usage on schema bvx_host to brovix_staff;

-- Runs the program of words a_words (the first is the program) with a_stdin on its standard
-- input (null: none) and keeps its output lines for bvx_shell.my_lines (bvx_host.fetch); the exit status is
-- the result. The arguments travel NUL-separated to xargs in base64 text, so the only shell text
-- here is fixed; the standard input goes through a file of mode 0600 that is removed at once.
create or replace function bvx_host.run_words(a_words text[], a_stdin text)
returns integer
language plpgsql
-- The shell runner's own (its output table too): no role but the runner may call it.
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  items bytea := ''::bytea;
  program text;
  input_file text;
  status text;
  last_n bigint;
begin
  for i in 1 .. coalesce(array_length(a_words, 1), 0) loop
    items := items || convert_to(a_words[i], 'UTF8') || '\x00'::bytea;
  end loop;
  perform bvx_shell.lines_reset();
  input_file := '/dev/null';
  if a_stdin is not null then
    input_file := format('/tmp/bvx_stdin_%s_%s', pg_backend_pid(), md5(random()::text || clock_timestamp()::text));
    execute format('copy (select %L) to program %L with (format csv, delimiter E''\x02'', quote E''\x03'')',
                   a_stdin, format('umask 077 && cat > %s', input_file));
  end if;
  program := format('printf %%s ''%s'' | base64 -d | xargs -0 sh -c '
                    '''{ "$@" <%s 2>/dev/null; printf "\001exit %%d\n" $?; } | tr -d "\000\002\003"'' sh',
                    replace(encode(items, 'base64'), E'\n', ''), input_file);
  if a_stdin is not null then
    program := program || format('; rm -f %s', input_file);
  end if;
  begin
    execute format('copy bvx_shell.program_lines (line) from program %L with (format csv, delimiter E''\x02'', quote E''\x03'')',
                   program);
  exception when others then
    if a_stdin is not null then
      execute format('copy bvx_shell.program_lines (line) from program %L', format('rm -f %s', input_file));
    end if;
    raise;
  end;
  select max(l.n) into last_n from bvx_shell.my_lines() l;
  select substring(l.line from '^' || chr(1) || 'exit ([0-9]+)$') into status from bvx_shell.my_lines() l where l.n = last_n;
  if status is null then
    return -1;
  end if;
  delete from bvx_shell.program_lines l where l.pid = pg_backend_pid() and l.n = last_n;
  return status::integer;
end
$$;
revoke execute on function bvx_host.run_words(text[], text) from public;

-- The lines of the last search after line a_after, at most a_limit of them, in order: the
-- caller reads a large output in pieces.
create or replace function bvx_host.fetch(a_after bigint, a_limit bigint)
returns table (n bigint, line text)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return query select l.n, l.line from bvx_shell.my_lines() l
                where l.n > coalesce(a_after, 0) order by l.n limit least(greatest(coalesce(a_limit, 0), 0), 1000000);
end
$$;
reset role;
grant usage on schema bvx_host, bvx_rights to brovix_shell_runner;
grant execute on function bvx_rights.check(varchar, char) to brovix_shell_runner;
grant execute on procedure write_event_log(varchar, bigint, varchar, varchar) to brovix_shell_runner;
alter function bvx_host.run_words(text[], text) owner to brovix_shell_runner;
alter function bvx_host.fetch(bigint, bigint) owner to brovix_shell_runner;
revoke execute on function bvx_host.run_words(text[], text) from public, brovix_staff;
revoke execute on function bvx_host.fetch(bigint, bigint) from public;
grant execute on function bvx_host.fetch(bigint, bigint) to brovix_staff;
