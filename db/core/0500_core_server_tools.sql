reset role;
grant pg_read_all_stats to brovix_shell_runner;
create schema if not exists bvx_server authorization brovix_owner;
grant usage on schema bvx_server to brovix_staff, brovix_shell_runner;
grant usage on schema bvx_rights, bvx_session, bvx_shell to brovix_shell_runner;
grant execute on function bvx_rights.check(varchar, char) to brovix_shell_runner;
grant select on user_sessions to brovix_shell_runner;
grant execute on procedure write_event_log(varchar, bigint, varchar, varchar) to brovix_shell_runner;
set role brovix_owner;

-- The commands an administrator may run on the host, by name; path is what runs.
create table if not exists host_commands (
  command varchar(64) primary key check (command ~ '^[a-z0-9_.-]+$'),
  path    varchar(256) not null check (path ~ '^/[A-Za-z0-9_./-]+$'),
  remark  varchar(1000)
);
revoke insert, update, delete on host_commands from brovix_staff;
grant select on host_commands to brovix_shell_runner;
insert into host_commands (command, path, remark) values
  ('ps', '/bin/ps', 'Процессы'),
  ('uptime', '/usr/bin/uptime', 'Время работы и загрузка'),
  ('df', '/bin/df', 'Место на дисках'),
  ('du', '/usr/bin/du', 'Размер каталогов'),
  ('free', '/usr/bin/free', 'Память'),
  ('uname', '/bin/uname', 'Система'),
  ('date', '/bin/date', 'Время сервера'),
  ('ls', '/bin/ls', 'Файлы каталога'),
  ('tail', '/usr/bin/tail', 'Конец файла'),
  ('echo', '/bin/echo', 'Вывод текста')
on conflict do nothing;

-- What the server's rights check knows of these tools.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Администрирование'
  from (values ('Процессы сервера', '$processes', 'BD'),
               ('Сессии сервера', 'user_sessions', 'BD'),
               ('Команды на сервере', '$server_commands', 'E')) as v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);

-- The events these tools write, named for the event log's pages.
insert into event_types (event_code, description)
select v.code, v.name
  from (values ('HOST_COMMAND', 'Команда на сервере БД'), ('STOP_PROCESSES', 'Остановка процессов сервера БД'),
               ('STOP_SESSION', 'Остановка сессии пользователя')) v(code, name)
 where not exists (select 1 from event_types t where t.event_code = v.code);

-- One word for sh: single quotes around, each quote inside closed, escaped and reopened.
create or replace function bvx_server.shell_word(a_text text)
returns text
language sql immutable strict
set search_path = pg_catalog, pg_temp
as $$ select '''' || replace(a_text, '''', '''\''''') || '''' $$;

-- Output of a program line built here (never from outside text), base64 through COPY.
create or replace function bvx_server.run_program(a_program text, a_compress bigint)
returns bytea
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  v_result bytea;
begin
  perform bvx_shell.lines_reset();
  execute format('copy bvx_shell.program_lines (line) from program %L',
                 '(' || a_program || E'\n) 2>&1'
                 || case when a_compress = 1 then ' | gzip -c' else '' end || ' | base64 -w 76');
  select decode(coalesce(string_agg(l.line, '' order by l.n), ''), 'base64')
    into v_result from bvx_shell.my_lines() l;
  perform bvx_shell.lines_clear();
  return v_result;
end
$$;

-- An allowed command with its arguments; the run is logged with the caller.
create or replace function bvx_server.run_command(a_command varchar, a_args text[], a_compress bigint default 0)
returns bytea
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_path varchar;
  v_line text;
  v_arg text;
begin
  perform bvx_shell.check_right();
  perform bvx_rights.check('$server_commands', 'E');
  select h.path into v_path from host_commands h where h.command = a_command;
  if v_path is null then
    perform raise_application_error(-20950,
      format('Команда "%s" не входит в список разрешённых', coalesce(a_command, '')));
  end if;
  v_line := v_path;
  foreach v_arg in array coalesce(a_args, '{}'::text[]) loop
    if v_arg is null or strpos(v_arg, chr(10)) > 0 or strpos(v_arg, chr(13)) > 0 then
      perform raise_application_error(-20952, 'Недопустимый аргумент команды');
    end if;
    v_line := v_line || ' ' || bvx_server.shell_word(v_arg);
  end loop;
  call write_event_log('bvx_server', 5, 'HOST_COMMAND', v_line);
  -- The output is cut at 16 MiB: a command that never stops writing ends there. The command
  -- runs as the console's own account, as every console command does (tail and ls would read
  -- the cluster's files as the server's).
  return bvx_server.run_program(bvx_shell.console_program('(' || v_line || ') 2>&1 | head -c 16777216'),
                                a_compress);
end
$$;

-- The processes of this database cluster: its postmaster and every process below it (backends,
-- the server's helpers, the programs a backend started), as the host's "ps" lists them; the
-- first line is the header. Other processes of the host are neither listed nor stopped.
create or replace function bvx_server.cluster_processes()
returns table (n bigint, pid bigint, line text)
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  v_postmaster bigint := bvx_server.parent_pid(pg_backend_pid());
  v_lines text[] := string_to_array(convert_from(bvx_server.run_program(
                      'ps -eo pid,ppid,user,etime,s,args --width 2000', 0), 'UTF8'), E'\n');
begin
  return query
  with recursive l as (
    select x.n, x.line, (regexp_match(x.line, '^\s*(\d+)\s+(\d+)'))[1]::bigint as pid,
           (regexp_match(x.line, '^\s*(\d+)\s+(\d+)'))[2]::bigint as ppid
      from unnest(v_lines) with ordinality x(line, n)
     where x.n > 1
  ), tree as (
    select l.pid from l where l.pid = v_postmaster
    union
    select l.pid from l join tree t on l.ppid = t.pid
  )
  select 1::bigint, null::bigint, v_lines[1]
  union all
  select l.n, l.pid, l.line from l where l.pid in (select t.pid from tree t)
  order by 1;
end
$$;

-- The cluster's process list for the processes page.
create or replace function bvx_server.process_list()
returns bytea
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('$processes', 'B');
  return convert_to(coalesce((select string_agg(c.line, E'\n' order by c.n) from bvx_server.cluster_processes() c), '')
                    || E'\n', 'UTF8');
end
$$;

-- The parent of a host process (0: none or gone).
create or replace function bvx_server.parent_pid(a_pid bigint)
returns bigint
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  v_text text;
begin
  -- a_pid is a number: the program line holds nothing from outside.
  v_text := convert_from(bvx_server.run_program(format('ps -o ppid= -p %s || true', a_pid), 0), 'UTF8');
  return coalesce(nullif(btrim(v_text), '')::bigint, 0);
end
$$;

-- Stops a backend: cancels its statement, or ends it when forced. The result says what was done.
create or replace function bvx_server.signal_backend(a_pid bigint, a_forced bigint)
returns varchar
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  v_done boolean;
begin
  begin
    if a_forced = 1 then
      v_done := pg_terminate_backend(a_pid::integer);
    else
      v_done := pg_cancel_backend(a_pid::integer);
    end if;
  exception when insufficient_privilege then
    return 'Отказано: сеанс суперпользователя';
  end;
  if not coalesce(v_done, false) then
    return 'Сеанс уже завершён';
  end if;
  return case when a_forced = 1 then 'Сеанс завершён' else 'Запрос прерван' end;
end
$$;

-- The processes of the cluster by id: database backends through the server's signals, the
-- programs they started with kill (TERM, or KILL when forced). The postmaster, its helpers, the
-- own backend and processes outside the cluster are refused. One row of result per process; a refusal does not stop the rest.
create or replace function bvx_server.stop_processes(a_pids bigint[], a_forced bigint)
returns table (pid bigint, result varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_pid bigint;
  v_postmaster bigint;
  v_type text;
  v_out text;
  v_cluster bigint[];
begin
  perform bvx_rights.check('$processes', 'D');
  v_postmaster := bvx_server.parent_pid(pg_backend_pid());
  select array_agg(c.pid) into v_cluster from bvx_server.cluster_processes() c where c.pid is not null;
  foreach v_pid in array coalesce(a_pids, '{}'::bigint[]) loop
    pid := v_pid;
    select a.backend_type into v_type from pg_stat_activity a where a.pid = v_pid;
    if v_pid is null or v_pid <= 1 then
      result := 'Отказано: недопустимый номер процесса';
    elsif v_pid = pg_backend_pid() then
      result := 'Отказано: процесс этой программы';
    elsif v_pid = v_postmaster then
      result := 'Отказано: главный процесс сервера БД';
    elsif not v_pid = any (coalesce(v_cluster, '{}')) then
      result := 'Отказано: процесс не принадлежит серверу БД';
    elsif v_type = 'client backend' then
      result := bvx_server.signal_backend(v_pid, a_forced);
    elsif v_type is not null or bvx_server.parent_pid(v_pid) = v_postmaster then
      result := 'Отказано: служебный процесс сервера БД';
    else
      v_out := convert_from(bvx_server.run_program(format('kill -s %s %s && echo ok',
                 case when a_forced = 1 then 'KILL' else 'TERM' end, v_pid), 0), 'UTF8');
      result := case when btrim(v_out, E' \n') = 'ok' then 'Сигнал отправлен'
                     else left('Ошибка: ' || btrim(v_out, E' \n'), 1000) end;
    end if;
    return next;
  end loop;
  call write_event_log('bvx_server', 5, 'STOP_PROCESSES',
                       format('%s%s', array_to_string(a_pids, ' '), case when a_forced = 1 then ' (-9)' else '' end));
end
$$;

-- The sessions on the server, with the program session each belongs to. audsid is the
-- backend's start in microseconds, as bvx_session.audsid() gives it.
create or replace function bvx_server.sessions()
returns table (spid bigint, audsid bigint, type varchar, status varchar, logon_time timestamp(0),
               username varchar, osuser varchar, machine varchar, program varchar, module varchar,
               action varchar, session_id bigint, personal_id bigint, application_id bigint,
               application_ver varchar, foreign_ip varchar, local_ip varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('user_sessions', 'B');
  return query
  select a.pid::bigint, (extract(epoch from a.backend_start) * 1000000)::bigint,
         -- The side sessions of the event log and of the job agent are the system's, not a user's.
         upper(case when a.backend_type = 'client backend'
                         and a.usename::text not in ('brovix_event_log', 'brovix_job_agent') then 'user'
                    else 'background' end)::varchar,
         upper(coalesce(a.state, ''))::varchar, a.backend_start::timestamp(0),
         upper(a.usename::text)::varchar, us.osuser::varchar, coalesce(host(a.client_addr), '')::varchar,
         a.application_name::varchar, a.backend_type::varchar, left(a.query, 4000)::varchar,
         us.session_id, us.personal_id, us.application_id, us.application_ver, us.foreign_ip, us.local_ip
    from pg_stat_activity a
    left join user_sessions us
      on us.sid = a.pid and us.audsid = (extract(epoch from a.backend_start) * 1000000)::bigint
   where a.datname = current_database() or a.datname is null;
end
$$;

-- Stops one session by its backend and start, so that a reused process id is never hit. The
-- session ends either way, idle or not, its open work rolled back: a plain stop waits a moment
-- for it to be gone and says when it is not yet (it ends as soon as it gets control), a forced
-- one does not wait. The own session, background processes and sessions without a user are
-- refused.
create or replace function bvx_server.stop_session(a_pid bigint, a_audsid bigint, a_forced bigint)
returns varchar
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  a record;
  v_done boolean;
begin
  perform bvx_rights.check('user_sessions', 'D');
  select s.pid, s.backend_type, s.usename into a
    from pg_stat_activity s
   where s.pid = a_pid and (extract(epoch from s.backend_start) * 1000000)::bigint = a_audsid;
  if not found then
    return 'Сеанс уже завершён';
  elsif a_pid = pg_backend_pid() then
    return 'Отказано: сеанс этой программы';
  elsif a.backend_type <> 'client backend' or a.usename is null then
    return 'Отказано: служебный процесс сервера БД';
  end if;
  call write_event_log('bvx_server', 5, 'STOP_SESSION',
                       format('%s %s%s', a_pid, a.usename, case when a_forced = 1 then ' immediate' else '' end));
  if a_forced = 1 then
    return bvx_server.signal_backend(a_pid, 1);
  end if;
  begin
    v_done := pg_terminate_backend(a_pid::integer, 5000);
  exception when insufficient_privilege then
    return 'Отказано: сеанс суперпользователя';
  end;
  if v_done then
    return 'Сеанс завершён';
  end if;
  -- The activity read above is kept for the transaction: look again.
  perform pg_stat_clear_snapshot();
  if exists (select 1 from pg_stat_activity s
                 where s.pid = a_pid and (extract(epoch from s.backend_start) * 1000000)::bigint = a_audsid) then
    return 'Сеанс помечен к завершению: он закончится, как только освободится';
  end if;
  return 'Сеанс уже завершён';
end
$$;
reset role;
alter function bvx_server.shell_word(text) owner to brovix_shell_runner;
alter function bvx_server.run_program(text, bigint) owner to brovix_shell_runner;
alter function bvx_server.run_command(varchar, text[], bigint) owner to brovix_shell_runner;
alter function bvx_server.process_list() owner to brovix_shell_runner;
alter function bvx_server.parent_pid(bigint) owner to brovix_shell_runner;
alter function bvx_server.cluster_processes() owner to brovix_shell_runner;
alter function bvx_server.signal_backend(bigint, bigint) owner to brovix_shell_runner;
alter function bvx_server.stop_processes(bigint[], bigint) owner to brovix_shell_runner;
alter function bvx_server.sessions() owner to brovix_shell_runner;
alter function bvx_server.stop_session(bigint, bigint, bigint) owner to brovix_shell_runner;
revoke execute on all functions in schema bvx_server from public;
-- Staff get every new routine by default; here only the checked entry points are theirs, never
-- the runner of command lines or the signal sender behind them.
revoke execute on all functions in schema bvx_server from brovix_staff;
grant execute on function bvx_server.run_command(varchar, text[], bigint), bvx_server.process_list(),
  bvx_server.stop_processes(bigint[], bigint), bvx_server.sessions(),
  bvx_server.stop_session(bigint, bigint, bigint) to brovix_staff;
