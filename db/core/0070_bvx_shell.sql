reset role;
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'brovix_shell') then
    create role brovix_shell nologin;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'brovix_shell_runner') then
    create role brovix_shell_runner nologin;
  end if;
  execute format('grant temporary on database %I to brovix_shell_runner', current_database());
end
$$;
grant pg_execute_server_program, pg_signal_backend to brovix_shell_runner;
-- The console's account is read from the settings file itself (bvx_shell.console_program).
grant select on pg_catalog.pg_file_settings to brovix_shell_runner;
grant execute on function pg_catalog.pg_show_all_file_settings() to brovix_shell_runner;
comment on role brovix_shell is 'May run commands on the database host (bvx_shell)';

create schema if not exists bvx_shell authorization brovix_owner;
grant usage on schema bvx_shell to brovix_staff, brovix_shell_runner;
grant usage on schema brovix to brovix_shell_runner; -- raise_application_error

-- The programs' output lines, kept in tables only the runner reaches (no staff grant): a temporary
-- table by name would be whatever the caller's session made of that name first. A backend's
-- lines are its pid's; a pid a gone session left rows under is told by its start time.
create unlogged table if not exists bvx_shell.program_lines (
  pid integer not null default pg_catalog.pg_backend_pid(),
  n bigint generated always as identity,
  line text,
  primary key (pid, n)
);
create unlogged table if not exists bvx_shell.program_sessions (
  pid integer primary key,
  born timestamptz not null
);
alter table bvx_shell.program_lines owner to brovix_owner;
alter table bvx_shell.program_sessions owner to brovix_owner;
revoke all on bvx_shell.program_lines, bvx_shell.program_sessions from public, brovix_staff;
grant select, insert, update, delete on bvx_shell.program_lines, bvx_shell.program_sessions to brovix_shell_runner;

-- Before a program's run: this backend's lines go, and so do those of sessions that ended
-- (skipping rows another run is clearing now).
create or replace function bvx_shell.lines_reset()
returns void
language sql
set search_path = pg_catalog, pg_temp
as $$
  with gone as (
    select s.pid from bvx_shell.program_sessions s
     where not exists (select 1 from pg_catalog.pg_stat_activity a where a.pid = s.pid and a.backend_start = s.born)
       and s.pid <> pg_catalog.pg_backend_pid()
       for update skip locked
  ), gone_lines as (
    delete from bvx_shell.program_lines l using gone g where l.pid = g.pid
  )
  delete from bvx_shell.program_sessions s using gone g where s.pid = g.pid;
  delete from bvx_shell.program_lines l where l.pid = pg_catalog.pg_backend_pid();
  insert into bvx_shell.program_sessions (pid, born)
  select a.pid, a.backend_start from pg_catalog.pg_stat_activity a where a.pid = pg_catalog.pg_backend_pid()
  on conflict (pid) do update set born = excluded.born;
$$;

-- This session's lines (none when the rows under its pid are a gone session's).
create or replace function bvx_shell.my_lines()
returns table (n bigint, line text)
language sql stable
set search_path = pg_catalog, pg_temp
as $$
  select l.n, l.line from bvx_shell.program_lines l
   where l.pid = pg_catalog.pg_backend_pid()
     and exists (select 1 from bvx_shell.program_sessions s join pg_catalog.pg_stat_activity a
                     on a.pid = s.pid and a.backend_start = s.born
                  where s.pid = pg_catalog.pg_backend_pid())
$$;

-- After a run whose lines were read in its own transaction.
create or replace function bvx_shell.lines_clear()
returns void
language sql
set search_path = pg_catalog, pg_temp
as $$ delete from bvx_shell.program_lines l where l.pid = pg_catalog.pg_backend_pid() $$;

-- Stops with the raise when the session's login role may not use the shell.
create or replace function bvx_shell.check_right()
returns void
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
begin
  if not pg_has_role(session_user, 'brovix_shell', 'MEMBER') then
    perform brovix.raise_application_error(-20901,
      'Нет права на выполнение команд на сервере (роль brovix_shell)');
  end if;
end
$$;

-- The console's commands run as an OS account of their own, which no login of the cluster maps
-- and which cannot enter the cluster's folder: the server's own account would reach every file
-- of the cluster and log in to it by peer. bxdb init, run as root, makes the account, lets the
-- server's account run commands as it (sudo, that account only) and names it in the cluster's
-- settings file; a cluster made otherwise has the console off. Only the file counts: a
-- session's or a role's own value of the setting would choose the account.
create or replace function bvx_shell.console_program(program text)
returns text
language plpgsql
stable
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  account text;
begin
  select f.setting into account
    from pg_catalog.pg_file_settings f
   where f.name = 'brovix.shell_account' and f.error is null
   order by f.seqno desc
   limit 1;
  if account is null or account !~ '^[a-z_][a-z0-9_-]{0,31}$' then
    perform brovix.raise_application_error(-20904,
      'Команды на сервере отключены: у кластера нет отдельной учётной записи ОС для них. '
      || 'Её создаёт bxdb init, запущенный от root');
  end if;
  -- The account's shell starts in /: the server's working folder is the cluster's.
  return 'cd / && /usr/bin/sudo -n -u ' || account || ' -- /bin/sh -c '
         || '''' || replace(program, '''', '''\''''') || '''';
end
$$;

create or replace function bvx_shell.run_command(command text, compress bigint default 0)
returns bytea
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  program text;
  result bytea;
begin
  perform bvx_shell.check_right();
  if command is null or btrim(command) = '' then
    perform brovix.raise_application_error(-20902, 'Пустая команда');
  end if;
  -- COPY reads lines of text: the output travels base64-encoded and is decoded here.
  program := bvx_shell.console_program('(' || command || E'\n) 2>&1') || ' 2>&1'
             || case when compress = 1 then ' | gzip -c' else '' end
             || ' | base64 -w 76';
  perform bvx_shell.lines_reset();
  execute format('copy bvx_shell.program_lines (line) from program %L', program);
  select decode(coalesce(string_agg(l.line, '' order by l.n), ''), 'base64')
    into result from bvx_shell.my_lines() l;
  perform bvx_shell.lines_clear();
  return result;
end
$$;

-- Stops the command that session sid runs: ends every program below that backend, then
-- cancels its statement. Only sessions of the caller's own login role are reached. The
-- commands run as the console's account, so the signals are sent as that account too; the
-- server's processes on the way (the shell of COPY, sudo) are not its own and stay.
-- The backend leads a process group that its programs share: one signal to the group ends
-- them at once, so no shell of the command sees its child end and starts its next step. The
-- tree below the backend is listed first for the programs that left the group, which the
-- end of their parents would hide from the walk.
create or replace procedure bvx_shell.stop_command(sid bigint)
language plpgsql
security definer
set search_path = pg_catalog, pg_temp
as $$
begin
  perform bvx_shell.check_right();
  if sid is null or not exists (select 1 from pg_stat_activity a
                                 where a.pid = sid and a.usename = session_user) then
    perform brovix.raise_application_error(-20903, 'Нет такого сеанса: ' || coalesce(sid::text, 'null'));
  end if;
  -- sid is a number: the program text holds nothing from outside.
  execute format('copy bvx_shell.program_lines (line) from program %L',
                 bvx_shell.console_program(format(
                   'k() { echo "$1"; for c in $(pgrep -P "$1"); do k "$c"; done; }; '
                   || 't=$(for c in $(pgrep -P %1$s); do k "$c"; done); '
                   || 'kill -TERM -%1$s 2>/dev/null; '
                   || 'for p in $t; do kill -TERM "$p" 2>/dev/null; done; true', sid)) || ' >/dev/null 2>&1; true');
  perform bvx_shell.lines_clear();
  -- The statement ends with its program; a superuser's session cannot be signalled from here,
  -- and the client cancels its own statement as well.
  begin
    perform pg_cancel_backend(sid::integer);
  exception when insufficient_privilege then
    null;
  end;
end
$$;

alter function bvx_shell.check_right() owner to brovix_shell_runner;
alter function bvx_shell.lines_reset() owner to brovix_shell_runner;
alter function bvx_shell.my_lines() owner to brovix_shell_runner;
alter function bvx_shell.lines_clear() owner to brovix_shell_runner;
revoke execute on function bvx_shell.lines_reset(), bvx_shell.my_lines(), bvx_shell.lines_clear() from public;
alter function bvx_shell.console_program(text) owner to brovix_shell_runner;
alter function bvx_shell.run_command(text, bigint) owner to brovix_shell_runner;
alter procedure bvx_shell.stop_command(bigint) owner to brovix_shell_runner;
revoke execute on function bvx_shell.check_right() from public;
revoke execute on function bvx_shell.console_program(text) from public;
revoke execute on function bvx_shell.run_command(text, bigint) from public;
revoke execute on procedure bvx_shell.stop_command(bigint) from public;
grant execute on function bvx_shell.check_right() to brovix_staff, brovix_shell;
grant execute on function bvx_shell.run_command(text, bigint) to brovix_staff, brovix_shell;
grant execute on procedure bvx_shell.stop_command(bigint) to brovix_staff, brovix_shell;
