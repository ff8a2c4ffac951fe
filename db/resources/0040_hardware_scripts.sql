create schema if not exists bvx_hardware authorization brovix_owner;
grant usage on schema bvx_hardware to brovix_staff;

-- Null when AValue suits the kind, else the reason. A value without a kind (a plain text
-- parameter) may hold no control character and may not start with "-" (no option smuggled in).
create or replace function bvx_hardware.check_arg(a_kind varchar, a_value varchar)
returns varchar
language plpgsql
immutable
as $$
declare
  parts text[];
begin
  if a_value ~ '[[:cntrl:]]' then
    return 'управляющий символ в значении';
  end if;
  if a_kind is null then
    return case when a_value like '-%' then 'значение начинается с "-"' end;
  elsif a_kind = 'number' then
    return case when a_value !~ '^-?[0-9]{1,18}$' then 'не число' end;
  elsif a_kind = 'port' then
    return case when a_value !~ '^[0-9]{1,5}$' or a_value::integer not between 1 and 65535 then 'не номер порта' end;
  elsif a_kind = 'address' then
    parts := regexp_match(a_value, '^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$');
    if parts is null or parts[1]::int > 255 or parts[2]::int > 255 or parts[3]::int > 255 or parts[4]::int > 255 then
      return 'не адрес IPv4';
    end if;
    return null;
  elsif a_kind = 'host' then
    if bvx_hardware.check_arg('address', a_value) is null then
      return null;
    end if;
    return case when a_value !~ '^[A-Za-z0-9]([A-Za-z0-9-]{0,62})(\.[A-Za-z0-9]([A-Za-z0-9-]{0,62}))*$'
                  or length(a_value) > 253 then 'не имя узла' end;
  elsif a_kind = 'community' then
    return case when a_value !~ '^[!-~]{1,64}$' or a_value like '-%' then 'недопустимая строка доступа' end;
  end if;
  return 'неизвестный вид параметра ' || a_kind;
end
$$;

-- The arguments of a template word: each placeholder replaced by its value in a_args (a JSON
-- object of texts; a missing value is empty). The scan follows the programs' placeholder rules:
-- "}" without an open placeholder and an unterminated placeholder are dropped.
create or replace function bvx_hardware.fill_word(a_word varchar, a_args jsonb, a_kinds jsonb, inout a_bad varchar,
                                       out a_text varchar, out a_logged varchar)
language plpgsql
as $$
declare
  c text;
  is_open boolean := false;
  name text := '';
  val text;
  kind text;
  reason text;
begin
  a_text := '';
  a_logged := '';
  for i in 1 .. coalesce(length(a_word), 0) loop
    c := substr(a_word, i, 1);
    if is_open then
      if c = '}' then
        is_open := false;
        name := btrim(name);
        if name <> '' then
          val := coalesce(a_args ->> name, '');
          kind := a_kinds ->> name;
          reason := bvx_hardware.check_arg(kind, val);
          if reason is not null and a_bad is null then
            a_bad := format('%s: %s', name, reason);
          end if;
          a_text := a_text || val;
          -- An access string is a secret of the equipment: the log never holds it.
          a_logged := a_logged || case when kind = 'community' then '***' else val end;
        end if;
      else
        name := name || c;
      end if;
    elsif c = '{' then
      is_open := true;
      name := '';
    elsif c <> '}' then
      a_text := a_text || c;
      a_logged := a_logged || c;
    end if;
  end loop;
end
$$;

-- Runs catalogue script a_protocol_script_id for source a_source_id (null for none) with the
-- placeholder values a_args. Only sessions whose login may use the host's commands (role
-- brovix_shell) run scripts; every run and every refused value is written to the event log, and
-- the outcome comes back as the output or as error_text, so that the log row stays when the
-- caller commits.
create or replace function bvx_hardware.run_script(a_protocol_script_id bigint, a_source_id bigint, a_args text,
                                        out output bytea, out error_text varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  script record;
  args jsonb;
  kinds jsonb;
  words text[];
  filled record;
  bad varchar;
  items bytea := ''::bytea;
  logged text;
  program text;
  total integer := 0;
  pos integer;
  status text;
begin
  perform bvx_shell.check_right();
  select ps.protocol_script_id, ps.name, ps.protocol, btrim(ps.run_string) as run_string
    into script from protocol_scripts ps where ps.protocol_script_id = a_protocol_script_id;
  if not found or coalesce(script.run_string, '') = '' then
    perform raise_application_error(-20267, 'Нет сценария ' || coalesce(a_protocol_script_id::text, 'null'));
  end if;
  if a_source_id is not null
     and not exists (select 1 from sources s where s.source_id = a_source_id and s.protocol = script.protocol) then
    perform raise_application_error(-20267, format('Сценарий %s не относится к протоколу источника %s',
                                                   script.name, a_source_id));
  end if;
  begin
    args := coalesce(a_args, '{}')::jsonb;
  exception when others then
    perform raise_application_error(-20267, 'Значения параметров сценария должны быть объектом JSON');
  end;
  if jsonb_typeof(args) <> 'object' then
    perform raise_application_error(-20267, 'Значения параметров сценария должны быть объектом JSON');
  end if;
  select coalesce(jsonb_object_agg(t.param_code, t.script_arg_kind), '{}') into kinds
    from parameter_types t where t.script_arg_kind is not null;
  kinds := jsonb_build_object('source_id', 'number') || kinds;

  words := regexp_split_to_array(script.run_string, '\s+');
  if words[1] !~ '^[A-Za-z0-9_./+-]+$' then
    bad := 'программа сценария должна быть словом без подстановок';
  end if;
  logged := words[1];
  items := convert_to(words[1], 'UTF8') || '\x00'::bytea;
  for i in 2 .. coalesce(array_length(words, 1), 1) loop
    select * into filled from bvx_hardware.fill_word(words[i], args, kinds, bad);
    bad := filled.a_bad;
    items := items || convert_to(filled.a_text, 'UTF8') || '\x00'::bytea;
    logged := logged || ' ' || filled.a_logged;
    total := total + length(filled.a_text);
  end loop;
  if bad is null and total > 16000 then
    bad := 'слишком длинные значения параметров';
  end if;

  if bad is not null then
    error_text := 'Недопустимое значение параметра сценария ' || bad;
    call write_event_log('bvx_hardware', 1, 'HARDWARE_SCRIPT',
                         format('Отказ: сценарий %s (%s), источник %s: %s', script.protocol_script_id, script.name,
                                coalesce(a_source_id::text, '-'), error_text));
    return;
  end if;

  call write_event_log('bvx_hardware', 2, 'HARDWARE_SCRIPT',
                       format('Сценарий %s (%s), источник %s: %s', script.protocol_script_id, script.name,
                              coalesce(a_source_id::text, '-'), logged));
  -- The only shell text here is fixed: the data come in base64 (letters, digits, "+/=") and
  -- reach the program as its arguments through xargs -0. The program's exit status follows its
  -- output as a last line "\001exit N", so that a failing program is not taken for an answer.
  program := 'printf %s ''' || replace(encode(items, 'base64'), E'\n', '') || ''' | base64 -d'
             || ' | xargs -0 sh -c ''"$@" 2>&1 </dev/null; printf "\001exit %d\n" $?'' sh'
             || ' | base64 -w 76';
  perform bvx_shell.lines_reset();
  begin
    execute format('copy bvx_shell.program_lines (line) from program %L', program);
    select decode(coalesce(string_agg(l.line, '' order by l.n), ''), 'base64')
      into output from bvx_shell.my_lines() l;
    perform bvx_shell.lines_clear();
    pos := length(output);
    while pos > 0 and get_byte(output, pos - 1) <> 1 loop
      pos := pos - 1;
    end loop;
    status := case when pos > 0 then substring(encode(substring(output from pos + 1), 'escape') from '^exit ([0-9]+)') end;
    if status is null then
      error_text := 'Сценарий не сообщил код завершения';
    else
      output := substring(output from 1 for pos - 1);
      if status <> '0' then
        error_text := 'Сценарий завершился с кодом ' || status;
      end if;
    end if;
    if error_text is not null then
      output := null;
      call write_event_log('bvx_hardware', 0, 'HARDWARE_SCRIPT',
                           format('Ошибка сценария %s: %s', script.protocol_script_id, error_text));
    end if;
  exception when others then
    error_text := sqlerrm;
    call write_event_log('bvx_hardware', 0, 'HARDWARE_SCRIPT',
                         format('Ошибка сценария %s: %s', script.protocol_script_id, error_text));
  end;
  perform bvx_shell.lines_clear();
end
$$;
reset role;
grant select on protocol_scripts, parameter_types, sources to brovix_shell_runner;
grant usage on schema bvx_hardware to brovix_shell_runner;
grant execute on procedure write_event_log(varchar, bigint, varchar, varchar) to brovix_shell_runner;
alter function bvx_hardware.run_script(bigint, bigint, text) owner to brovix_shell_runner;
revoke execute on function bvx_hardware.run_script(bigint, bigint, text) from public;
grant execute on function bvx_hardware.run_script(bigint, bigint, text) to brovix_staff;
