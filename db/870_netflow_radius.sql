-- Flow records of the NetFlow collector and the RADIUS sessions of the traffic statistics program.
--
-- The collector keeps its flow files on the database host; a search runs the stored search
-- template of the NetFlow protocol over one file and keeps the lines it prints. The templates
-- are a program followed by argument words with {PLACEHOLDER}s (as the hardware scripts): each
-- value fills one argument and never meets a shell, and only the owner writes the templates.
-- A search needs the role brovix_netflow, which runs these templates and nothing else.
--
-- A RADIUS disconnect runs the source's stored disconnect template the same way; the NAS key
-- travels on the program's standard input (its word in the template reads "/dev/stdin"), so it
-- is never on a command line or in a process list.

-- The roles and the server-program right need the loading superuser.
reset role;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_netflow') then
    create role brovix_netflow nologin;
  end if;
end
$$;
comment on role brovix_netflow is 'May read the NetFlow collector''s flow files (bvx_netflow.search)';
set role brovix_owner;
create index if not exists file_sources_period_ix on file_sources (source_id, beg_dt, end_dt);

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

create schema if not exists bvx_netflow authorization brovix_owner;
grant usage on schema bvx_netflow to brovix_staff;
create schema if not exists bvx_radius authorization brovix_owner;
grant usage on schema bvx_radius to brovix_staff;

-- Flow files of protocol 'N' that overlap [a_from, a_to], of the kind asked ('C' processed,
-- 'U' with unknown records, 'I' with ignored ones; null: all), of the given sources and files
-- (empty: all), with the collector address of each file's source.
create or replace function bvx_netflow.files(a_from timestamp, a_to timestamp, a_kind char,
                                  a_source_ids bigint[], a_file_ids bigint[])
returns table (file_id bigint, file_name varchar, source_id bigint, source_collector_ip varchar,
               beg_dt timestamp, end_dt timestamp)
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select f.file_id, f.file_name, f.source_id, get_source_param(s.source_id, 'collector_ip'), f.beg_dt, f.end_dt
    from file_sources f join sources s on s.source_id = f.source_id
   where s.protocol = 'N' and f.state = 'loaded'
     and (f.beg_dt is null or f.beg_dt <= a_to) and (f.end_dt is null or f.end_dt >= a_from)
     and (a_kind is null
          or (a_kind = 'C' and f.processed > 0)
          or (a_kind = 'U' and f.processed - f.success - f.ignored > 0)
          or (a_kind = 'I' and f.ignored > 0))
     and (coalesce(cardinality(a_source_ids), 0) = 0 or f.source_id = any (a_source_ids))
     and (coalesce(cardinality(a_file_ids), 0) = 0 or f.file_id = any (a_file_ids))
   order by f.source_id, f.beg_dt, f.end_dt, f.file_id
$$;
grant execute on function bvx_netflow.files(timestamp, timestamp, char, bigint[], bigint[]) to brovix_staff;

-- Flow files of [a_from, a_to] (of the given sources and files, of any kind) that closed RADIUS
-- sessions overlap in time: the sender's sessions (keys a_src_keys or login a_src_login) and the
-- receiver's (a_dst_keys, a_dst_login). Per file, the sessions' framed addresses of each side
-- (comma-separated) and the earliest start and the latest stop over both sides. A NetFlow source
-- with the parameter "nas_ip" takes only the sessions of that NAS.
create or replace function bvx_netflow.files_by_sessions(a_from timestamp, a_to timestamp, a_source_ids bigint[],
                                              a_file_ids bigint[], a_src_keys bigint[], a_dst_keys bigint[],
                                              a_src_login varchar, a_dst_login varchar)
returns table (file_id bigint, file_name varchar, source_id bigint, source_collector_ip varchar,
               beg_dt timestamp, end_dt timestamp, src_ip text, dst_ip text, start_dt timestamp, stop_dt timestamp)
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with s as (
    select 'S'::text as side, d.* from rad_sessions_done d
     where d.rad_session_id = any (coalesce(a_src_keys, '{}'))
        or (coalesce(a_src_login, '') <> '' and d.user_name = a_src_login)
    union all
    select 'D', d.* from rad_sessions_done d
     where d.rad_session_id = any (coalesce(a_dst_keys, '{}'))
        or (coalesce(a_dst_login, '') <> '' and d.user_name = a_dst_login))
  select f.file_id, f.file_name, f.source_id, f.source_collector_ip, f.beg_dt, f.end_dt,
         string_agg(distinct s.framed_ip_address, ',') filter (where s.side = 'S'),
         string_agg(distinct s.framed_ip_address, ',') filter (where s.side = 'D'),
         min(coalesce(s.start_dt, s.auth_dt)), max(s.stop_dt)
    from bvx_netflow.files(a_from, a_to, null, a_source_ids, a_file_ids) f
    join s on coalesce(s.start_dt, s.auth_dt) <= coalesce(f.end_dt, 'infinity')
          and coalesce(s.stop_dt, 'infinity') >= coalesce(f.beg_dt, '-infinity')
          and (get_source_param(f.source_id, 'nas_ip') is null or s.nas_ip_address = get_source_param(f.source_id, 'nas_ip'))
   group by f.file_id, f.file_name, f.source_id, f.source_collector_ip, f.beg_dt, f.end_dt
   order by f.source_id, f.beg_dt, f.end_dt, f.file_id
$$;
grant execute on function bvx_netflow.files_by_sessions(timestamp, timestamp, bigint[], bigint[], bigint[], bigint[],
                                                        varchar, varchar) to brovix_staff;

-- The name read for a file of the kind: unknown files end in ".flu", ignored ones in ".fli".
create or replace function bvx_netflow.file_name(a_name varchar, a_kind char, a_add_ext varchar)
returns varchar
language sql
immutable
as $$
  select case when a_kind in ('U', 'I')
              then regexp_replace(a_name, '\.[^./]*$', '') || case a_kind when 'U' then '.flu' else '.fli' end
              else a_name end
         || coalesce(a_add_ext, '')
$$;

-- Runs the program of words a_words (the first is the program) with a_stdin on its standard
-- input (null: none) and keeps its output lines in pg_temp.bvx_host_lines; the exit status is
-- the result. The arguments travel NUL-separated to xargs in base64 text, so the only shell text
-- here is fixed; the standard input goes through a file of mode 0600 that is removed at once.
create or replace function bvx_netflow.run_words(a_words text[], a_stdin text)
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
  if to_regclass('pg_temp.bvx_host_lines') is null then
    create temp table bvx_host_lines (n bigserial primary key, line text);
  end if;
  truncate pg_temp.bvx_host_lines;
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
    execute format('copy pg_temp.bvx_host_lines (line) from program %L with (format csv, delimiter E''\x02'', quote E''\x03'')',
                   program);
  exception when others then
    if a_stdin is not null then
      execute format('copy pg_temp.bvx_host_lines (line) from program %L', format('rm -f %s', input_file));
    end if;
    raise;
  end;
  select max(n) into last_n from pg_temp.bvx_host_lines;
  select substring(line from '^' || chr(1) || 'exit ([0-9]+)$') into status from pg_temp.bvx_host_lines where n = last_n;
  if status is null then
    return -1;
  end if;
  delete from pg_temp.bvx_host_lines where n = last_n;
  return status::integer;
end
$$;
revoke execute on function bvx_netflow.run_words(text[], text) from public;

-- The words of a template with each {NAME} replaced by its value in a_values (an unknown name
-- stays empty); the first word is the program and holds no placeholder.
create or replace function bvx_netflow.template_words(a_template text, a_values jsonb)
returns text[]
language plpgsql
immutable
as $$
declare
  words text[];
  result text[] := '{}';
  w text;
  m text[];
begin
  words := regexp_split_to_array(btrim(coalesce(a_template, '')), '\s+');
  if coalesce(words[1], '') !~ '^[A-Za-z0-9_./+-]+$' or words[1] like '-%' then
    perform brovix.raise_application_error(-20870, 'Программа сценария должна быть словом без подстановок');
  end if;
  result := array[words[1]];
  for i in 2 .. coalesce(array_length(words, 1), 1) loop
    w := words[i];
    for m in select regexp_matches(words[i], '\{([A-Z_]+)\}', 'g') loop
      w := replace(w, '{' || m[1] || '}', coalesce(a_values ->> m[1], ''));
    end loop;
    result := result || w;
  end loop;
  return result;
end
$$;

-- Searches flow file a_file_id as kind a_kind ('C', 'U', 'I'), with the extension of a second
-- attempt when a_add_ext; the lines printed are kept for bvx_netflow.fetch. The file's name and
-- folder come from the database; the caller gives the method, the Unix times and the expression.
create or replace function bvx_netflow.search(a_file_id bigint, a_kind char, a_add_ext boolean, a_method varchar,
                                   a_start bigint, a_end bigint, a_regexp text,
                                   out line_count bigint, out read_name varchar, out error_text varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  f record;
  cfg record;
  template text;
  words text[];
  status integer;
begin
  if not pg_has_role(session_user, 'brovix_netflow', 'MEMBER') then
    perform raise_application_error(-20871, 'Нет права на чтение файлов NetFlow (роль brovix_netflow)');
  end if;
  if a_kind is null or a_kind not in ('C', 'U', 'I') then
    perform raise_application_error(-20872, 'Неизвестный вид файлов: ' || coalesce(a_kind, 'null'));
  end if;
  if a_method is null or a_method not in ('CALC', 'SHOW') then
    perform raise_application_error(-20872, 'Неизвестный способ поиска: ' || coalesce(a_method, 'null'));
  end if;
  if a_regexp ~ '[[:cntrl:]]' or length(a_regexp) > 16000 then
    perform raise_application_error(-20872, 'Недопустимое выражение отбора');
  end if;
  select p.* into cfg from protocol_search_settings p where p.protocol = 'N';
  if not found then
    perform raise_application_error(-20873, 'Не указан сценарий поиска CDR для протокола Netflow');
  end if;
  select fs.file_id, fs.file_name, get_source_param(fs.source_id, 'collector_ip') as source_collector_ip into f
    from file_sources fs join sources s on s.source_id = fs.source_id
   where fs.file_id = a_file_id and s.protocol = 'N';
  if not found then
    perform raise_application_error(-20874, 'Нет файла NetFlow ' || coalesce(a_file_id::text, 'null'));
  end if;
  read_name := bvx_netflow.file_name(f.file_name, a_kind, case when a_add_ext then cfg.cdr_file_ext end);
  -- A name is one entry of the folder: no folder part, no option, nothing but plain characters.
  if read_name !~ '^[A-Za-z0-9_][A-Za-z0-9_.+-]*$' then
    error_text := 'Недопустимое имя файла: ' || read_name;
    call write_event_log('bvx_netflow', 1, 'NETFLOW_SEARCH', format('Отказ: файл %s: %s', a_file_id, error_text));
    return;
  end if;
  template := case when a_kind = 'C' then cfg.search_script else coalesce(cfg.data_search_script, cfg.search_script) end;
  words := bvx_netflow.template_words(template, jsonb_build_object(
    'METHOD', a_method,
    'COLLECTOR_IP', coalesce(nullif(f.source_collector_ip, ''), cfg.collector_ip, ''),
    'START_TIME', coalesce(a_start, 0)::text,
    'END_TIME', coalesce(a_end, 2147483647)::text,
    'PATH', rtrim(case when a_kind = 'C' then cfg.cdr_path else coalesce(cfg.data_path, cfg.cdr_path) end, '/') || '/',
    'FILENAME', read_name,
    'REGEXP', coalesce(a_regexp, '')));
  status := bvx_netflow.run_words(words, null);
  select count(*) into line_count from pg_temp.bvx_host_lines;
  if status <> 0 then
    error_text := case when status < 0 then 'Сценарий не сообщил код завершения'
                       else 'Сценарий завершился с кодом ' || status end;
    truncate pg_temp.bvx_host_lines;
    line_count := 0;
  end if;
  -- Each search runs a program on the server: it is in the event log with its file and filter.
  call write_event_log('bvx_netflow', case when error_text is null then 2 else 0 end, 'NETFLOW_SEARCH',
                       format('Поиск %s в %s (%s), отбор %s: %s', a_method, read_name, a_kind,
                              left(coalesce(a_regexp, ''), 200), coalesce(error_text, line_count || ' строк')));
end
$$;

-- The lines of the last search after line a_after, at most a_limit of them, in order: the
-- caller reads a large output in pieces.
create or replace function bvx_netflow.fetch(a_after bigint, a_limit bigint)
returns table (n bigint, line text)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if to_regclass('pg_temp.bvx_host_lines') is null then
    return;
  end if;
  return query select l.n, l.line from pg_temp.bvx_host_lines l
                where l.n > coalesce(a_after, 0) order by l.n limit least(greatest(coalesce(a_limit, 0), 0), 1000000);
end
$$;

-- --- RADIUS ---

-- The first value of a_values holding a character that a command line of the host interprets,
-- as "name: value", or null.
create or replace function bvx_radius.hostile_value(a_values jsonb)
returns text
language sql
immutable
as $$
  select e.key || ': ' || e.value
    from jsonb_each_text(a_values) e
   where e.value ~ '[''"`$;&|<>()[:cntrl:]]'
   order by e.key
   limit 1
$$;

-- The key of NAS a_nas in a key list "address=key address=key": the entry whose address is
-- exactly the NAS's (an address that is a part of another never takes that one's key).
create or replace function bvx_radius.nas_key(a_list text, a_nas text)
returns text
language plpgsql
immutable
as $$
declare
  entry text;
begin
  foreach entry in array regexp_split_to_array(btrim(coalesce(a_list, '')), '\s+') loop
    if split_part(entry, '=', 1) = a_nas then
      if position('=' in entry) = 0 then
        perform brovix.raise_application_error(-20875,
          'Список паролей от серверов RADIUS для данного источника задан некорректно');
      end if;
      return substr(entry, position('=' in entry) + 1);
    end if;
  end loop;
  perform brovix.raise_application_error(-20875, format(
    'В списке паролей от серверов RADIUS для данного источника отсутствует пароль для данного IP (%s)', a_nas));
end
$$;

-- The words of a disconnect template with the session's values put in place of $Acct-Session-ID,
-- $User-Name, $NAS-IP-ADDRESS, $NAS-PORT, $SOURCE and $Acct-Unique-Session-Id (any letter case),
-- and "/dev/stdin" in place of $Key.
create or replace function bvx_radius.disconnect_words(a_template text, a_values jsonb)
returns text[]
language plpgsql
immutable
as $$
declare
  words text[];
  result text[];
  w text;
  k text;
begin
  words := regexp_split_to_array(btrim(coalesce(a_template, '')), '\s+');
  if coalesce(words[1], '') !~ '^[A-Za-z0-9_./+-]+$' or words[1] like '-%' then
    perform brovix.raise_application_error(-20876, 'Программа команды отключения должна быть словом без подстановок');
  end if;
  result := array[words[1]];
  for i in 2 .. coalesce(array_length(words, 1), 1) loop
    w := words[i];
    foreach k in array array['Acct-Session-ID', 'User-Name', 'NAS-IP-ADDRESS', 'NAS-PORT', 'SOURCE',
                             'Acct-Unique-Session-Id'] loop
      w := regexp_replace(w, '\$' || k, replace(coalesce(a_values ->> k, ''), '\', '\\'), 'gi');
    end loop;
    w := regexp_replace(w, '\$Key', '/dev/stdin', 'gi');
    result := result || w;
  end loop;
  return result;
end
$$;

-- Disconnects the user of active session a_rad_session_id by the source's disconnect template;
-- the program's output is the result. Every run and refusal is logged.
create or replace function bvx_radius.disconnect(a_rad_session_id bigint)
returns text
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s record;
  template text;
  vals jsonb;
  bad text;
  words text[];
  key_text text;
  status integer;
  output text;
begin
  perform bvx_rights.check('radius_sessions', 'E');
  select r.rad_session_id, btrim(r.usession_id) as usession_id, btrim(r.user_name) as user_name,
         btrim(r.nas_ip_address) as nas_ip_address, btrim(r.nas_port) as nas_port,
         btrim(r.acct_usession_id) as acct_usession_id, r.source_id, btrim(src.source) as source
    into s from rad_sessions r left join sources src on src.source_id = r.source_id
   where r.rad_session_id = a_rad_session_id;
  if not found then
    perform raise_application_error(-20877, 'Сессия не найдена (возможно, уже завершена)');
  end if;
  if coalesce(s.usession_id, '') = '' then
    perform raise_application_error(-20877, 'Не могу отключить пользователя без идентификатора сессии');
  end if;
  select d.run_string into template from radius_disconnect_scripts d where d.source_id = s.source_id;
  if coalesce(btrim(template), '') = '' then
    perform raise_application_error(-20877, 'Не задана команда для отключения пользователя.' || E'\r\n'
                                    || 'Укажите команду в доп. параметрах источника ' || coalesce(s.source, '') || '.');
  end if;
  vals := jsonb_build_object('Acct-Session-ID', s.usession_id, 'User-Name', coalesce(s.user_name, ''),
                             'NAS-IP-ADDRESS', coalesce(s.nas_ip_address, ''), 'NAS-PORT', coalesce(s.nas_port, ''),
                             'SOURCE', coalesce(s.source, ''), 'Acct-Unique-Session-Id', coalesce(s.acct_usession_id, ''));
  bad := bvx_radius.hostile_value(vals);
  if bad is null then
    bad := (select e.key || ': ' || e.value from jsonb_each_text(vals) e where e.value like '-%' order by e.key limit 1);
  end if;
  if bad is not null then
    call write_event_log('bvx_radius', 1, 'RADIUS_DISCONNECT',
                         format('Отказ: сессия %s, недопустимое значение %s', a_rad_session_id, bad));
    perform raise_application_error(-20878, 'Недопустимое значение для команды отключения: ' || bad);
  end if;
  if template ~* '\$Key' then
    key_text := get_source_param(s.source_id, 'SOURCE_KEYS');
    if coalesce(btrim(key_text), '') = '' then
      perform raise_application_error(-20875, 'Не указан список паролей от серверов RADIUS для данного источника');
    end if;
    key_text := bvx_radius.nas_key(key_text, s.nas_ip_address);
    if key_text ~ '[[:cntrl:]]' then
      perform raise_application_error(-20875, 'Список паролей от серверов RADIUS для данного источника задан некорректно');
    end if;
  end if;
  words := bvx_radius.disconnect_words(template, vals);
  call write_event_log('bvx_radius', 2, 'RADIUS_DISCONNECT',
                       format('Сессия %s: %s', a_rad_session_id, array_to_string(words, ' ')));
  status := bvx_netflow.run_words(words, key_text);
  select coalesce(string_agg(l.line, E'\n' order by l.n), '') into output from pg_temp.bvx_host_lines l;
  truncate pg_temp.bvx_host_lines;
  if status <> 0 then
    perform raise_application_error(-20879, 'Команда отключения завершилась с кодом ' || status
                                    || case when output <> '' then E'\r\n' || output else '' end);
  end if;
  if output = '' then
    perform raise_application_error(-20879, 'Не удалось получить результат выполнения скрипта');
  end if;
  return output;
end
$$;

-- Ends the registration of active session a_rad_session_id (its usession_id must match when
-- given): the session moves to the closed ones once, stopped now by the caller.
create or replace procedure bvx_radius.acc_stop_by_qsess(a_usession_id varchar, a_rad_session_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s record;
begin
  perform bvx_rights.check('radius_sessions', 'E');
  if coalesce(btrim(a_usession_id), '') = '' and a_rad_session_id is null then
    perform raise_application_error(-20877, 'Не могу завершить сессию без идентификатора');
  end if;
  select * into s from rad_sessions r
   where (a_rad_session_id is null or r.rad_session_id = a_rad_session_id)
     and (coalesce(btrim(a_usession_id), '') = '' or r.usession_id = btrim(a_usession_id))
   for update;
  if not found then
    perform raise_application_error(-20877, 'Сессия не найдена (возможно, уже завершена)');
  end if;
  insert into rad_sessions_done (user_name, auth_dt, stop_dt, nas_ip_address, calling_station_id, called_station_id,
                                 duration, service_class, nas_port, usession_id, acct_usession_id, source_id, start_dt,
                                 framed_ip_address, stopped_by)
  values (s.user_name, s.auth_dt, localtimestamp(0), s.nas_ip_address, s.calling_station_id, s.called_station_id,
          greatest(0, extract(epoch from localtimestamp(0) - coalesce(s.start_dt, s.auth_dt)))::bigint, s.service_class,
          s.nas_port, s.usession_id, s.acct_usession_id, s.source_id, s.start_dt, s.framed_ip_address,
          left(session_user::text, 64));
  delete from rad_sessions where rad_session_id = s.rad_session_id;
end
$$;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Сессии RADIUS: отключение и завершение', 'radius_sessions', 'E', 'Статистика'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'radius_sessions');

-- The runners need the server-program right of brovix_shell_runner; giving them that owner
-- needs the loading superuser.
reset role;
grant usage on schema bvx_netflow, bvx_radius, bvx_rights to brovix_shell_runner;
grant select on protocol_search_settings, file_sources, sources, source_params, parameter_types,
                radius_disconnect_scripts to brovix_shell_runner;
grant select, update, delete on rad_sessions to brovix_shell_runner;
grant select, insert on rad_sessions_done to brovix_shell_runner;
grant execute on function bvx_rights.check(varchar, char) to brovix_shell_runner;
grant execute on procedure write_event_log(varchar, bigint, varchar, varchar) to brovix_shell_runner;
alter function bvx_netflow.run_words(text[], text) owner to brovix_shell_runner;
alter function bvx_netflow.search(bigint, char, boolean, varchar, bigint, bigint, text) owner to brovix_shell_runner;
alter function bvx_netflow.fetch(bigint, bigint) owner to brovix_shell_runner;
alter function bvx_radius.disconnect(bigint) owner to brovix_shell_runner;
alter procedure bvx_radius.acc_stop_by_qsess(varchar, bigint) owner to brovix_shell_runner;
revoke execute on function bvx_netflow.run_words(text[], text) from public, brovix_staff;
revoke execute on function bvx_netflow.search(bigint, char, boolean, varchar, bigint, bigint, text) from public;
revoke execute on function bvx_netflow.fetch(bigint, bigint) from public;
revoke execute on function bvx_radius.disconnect(bigint) from public;
revoke execute on procedure bvx_radius.acc_stop_by_qsess(varchar, bigint) from public;
grant execute on function bvx_netflow.search(bigint, char, boolean, varchar, bigint, bigint, text) to brovix_staff;
grant execute on function bvx_netflow.fetch(bigint, bigint) to brovix_staff;
grant execute on function bvx_radius.disconnect(bigint) to brovix_staff;
grant execute on procedure bvx_radius.acc_stop_by_qsess(varchar, bigint) to brovix_staff;
set role brovix_owner;
