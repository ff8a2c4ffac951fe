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

create schema if not exists bvx_netflow authorization brovix_owner;
grant usage on schema bvx_netflow to brovix_staff;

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

-- Flow files of protocol 'N' that overlap [a_from, a_to], of the kind asked ('C' processed,
-- 'U' with unknown records, 'I' with ignored ones; null: all), of the given sources and files
-- (empty: all), with the collector address of each file's source. A file whose lines were loaded
-- as usage records is no flow file of the collector's folder: the search has nothing to read.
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
     and not exists (select 1 from brovix.file_raw_lines l where l.file_id = f.file_id)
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

-- Searches flow file a_file_id as kind a_kind ('C', 'U', 'I'), with the extension of a second
-- attempt when a_add_ext; the lines printed are kept for bvx_host.fetch. The file's name and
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
  status := bvx_host.run_words(words, null);
  select count(*) into line_count from bvx_shell.my_lines();
  if status <> 0 then
    error_text := case when status < 0 then 'Сценарий не сообщил код завершения'
                       else 'Сценарий завершился с кодом ' || status end;
    perform bvx_shell.lines_clear();
    line_count := 0;
  end if;
  -- Each search runs a program on the server: it is in the event log with its file and filter.
  call write_event_log('bvx_netflow', case when error_text is null then 2 else 0 end, 'NETFLOW_SEARCH',
                       format('Поиск %s в %s (%s), отбор %s: %s', a_method, read_name, a_kind,
                              left(coalesce(a_regexp, ''), 200), coalesce(error_text, line_count || ' строк')));
end
$$;
reset role;
grant select on protocol_search_settings, file_sources, sources, source_params, parameter_types,
                radius_disconnect_scripts to brovix_shell_runner;
grant usage on schema bvx_netflow to brovix_shell_runner;
alter function bvx_netflow.search(bigint, char, boolean, varchar, bigint, bigint, text) owner to brovix_shell_runner;
revoke execute on function bvx_netflow.search(bigint, char, boolean, varchar, bigint, bigint, text) from public;
grant execute on function bvx_netflow.search(bigint, char, boolean, varchar, bigint, bigint, text) to brovix_staff;
