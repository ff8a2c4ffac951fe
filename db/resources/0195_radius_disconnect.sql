-- Disconnecting a RADIUS session by its source's template and ending its registration by hand:
-- the template's words checked and filled, the NAS's key found in the source's list.
set role brovix_owner;
create schema if not exists bvx_radius authorization brovix_owner;
grant usage on schema bvx_radius to brovix_staff;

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
  status := bvx_host.run_words(words, key_text);
  select coalesce(string_agg(l.line, E'\n' order by l.n), '') into output from bvx_shell.my_lines() l;
  perform bvx_shell.lines_clear();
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
reset role;
grant usage on schema bvx_radius to brovix_shell_runner;
grant select, update, delete on rad_sessions to brovix_shell_runner;
grant select, insert on rad_sessions_done to brovix_shell_runner;
alter function bvx_radius.disconnect(bigint) owner to brovix_shell_runner;
alter procedure bvx_radius.acc_stop_by_qsess(varchar, bigint) owner to brovix_shell_runner;
revoke execute on function bvx_radius.disconnect(bigint) from public;
revoke execute on procedure bvx_radius.acc_stop_by_qsess(varchar, bigint) from public;
grant execute on function bvx_radius.disconnect(bigint) to brovix_staff;
grant execute on procedure bvx_radius.acc_stop_by_qsess(varchar, bigint) to brovix_staff;
