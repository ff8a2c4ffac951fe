-- Writing the polling scripts of network equipment and their links with the usage-record
-- sources. The poller runs the commands of these rows, so they are written only through this
-- routine: it lets only administrators write them and logs every change.

-- Stops with the raise unless the session's login may edit the scripts. The poller runs their
-- commands on the server, so besides the edit right on "protocol_scripts" (verb E, which the
-- editor asks) only the owner and the administrators may write them.
create or replace function bvx_hardware.check_script_right()
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_caller bigint;
  v_app    bigint;
begin
  if pg_has_role(session_user, 'brovix_owner', 'MEMBER') or pg_has_role(session_user, 'brovix_admin', 'MEMBER') then
    return;
  end if;
  select p.personal_id into v_caller
    from personal p
   where p.user_login = upper(session_user::text) and p.user_active = 1;
  if v_caller is not null then
    select s.application_id into v_app
      from user_sessions s
     where s.audsid = bvx_session.audsid() and s.sid = pg_backend_pid();
    if exists (select 1 from get_user_permissions(v_caller, v_app) r
                where lower(r.obj_code) = 'protocol_scripts' and r.verb = 'E' and r.value = 1) then
      perform raise_application_error(-20362, 'Сценарии опроса оборудования изменяет только администратор');
    end if;
  end if;
  perform raise_application_error(-20362, 'Недостаточно прав для изменения сценариев опроса оборудования');
end
$$;

-- Inserts (a_protocol_script_id null or not yet used) or updates one script; a_source_ids, when
-- not null, is the comma-separated list of the sources linked with it afterwards (empty: none).
-- Returns the script's key.
create or replace function bvx_hardware.save_protocol_script(
  a_protocol_script_id bigint, a_protocol varchar, a_wire_type varchar, a_name varchar, a_run_string varchar,
  a_run_on_wire_state varchar, a_action_list varchar, a_action_script_up varchar, a_action_script_down varchar,
  a_action_script_get varchar, a_action_script_speed varchar, a_action_script_get_speed varchar,
  a_source_ids varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id      bigint := a_protocol_script_id;
  v_new     boolean;
  v_sources bigint[];
  v_class   char(1);
  v_bad     bigint;
begin
  perform bvx_hardware.check_script_right();
  if coalesce(btrim(a_name), '') = '' then
    perform raise_application_error(-20363, 'Укажите название сценария');
  end if;
  if coalesce(btrim(a_run_string), '') = '' then
    perform raise_application_error(-20363, 'Укажите путь запуска');
  end if;
  v_new := v_id is null or not exists (select 1 from protocol_scripts where protocol_script_id = v_id);
  if v_new then
    insert into protocol_scripts (protocol_script_id, protocol, wire_type, name, run_string, run_on_wire_state,
                                  action_list, action_script_up, action_script_down, action_script_get,
                                  action_script_speed, action_script_get_speed)
    values (coalesce(v_id, nextval('protocol_scripts_seq')), a_protocol, a_wire_type, a_name, a_run_string,
            a_run_on_wire_state, a_action_list, a_action_script_up, a_action_script_down, a_action_script_get,
            a_action_script_speed, a_action_script_get_speed)
    returning protocol_script_id into v_id;
  else
    update protocol_scripts
       set protocol = a_protocol, wire_type = a_wire_type, name = a_name, run_string = a_run_string,
           run_on_wire_state = a_run_on_wire_state, action_list = a_action_list,
           action_script_up = a_action_script_up, action_script_down = a_action_script_down,
           action_script_get = a_action_script_get, action_script_speed = a_action_script_speed,
           action_script_get_speed = a_action_script_get_speed
     where protocol_script_id = v_id;
  end if;

  if a_source_ids is not null then
    begin
      select coalesce(array_agg(distinct btrim(x)::bigint), '{}') into v_sources
        from regexp_split_to_table(a_source_ids, ',') x where btrim(x) <> '';
    exception when invalid_text_representation then
      perform raise_application_error(-20364, 'Неверный список источников: ' || a_source_ids);
    end;
    -- Only sources of the protocol's service class are linked.
    select pr.service_class into v_class from protocols pr where pr.protocol = a_protocol;
    select s into v_bad from unnest(v_sources) s
     where not exists (select 1 from sources so where so.source_id = s
                         and (v_class is null or so.service_class = v_class))
     limit 1;
    if v_bad is not null then
      perform raise_application_error(-20364, 'Источник ' || v_bad || ' не относится к классу услуг протокола');
    end if;
    delete from protocol_scripts_sources pss
     where pss.protocol_script_id = v_id and not pss.source_id = any (v_sources);
    insert into protocol_scripts_sources (protocol_script_id, source_id)
    select v_id, s from unnest(v_sources) s
    on conflict do nothing;
  end if;

  call write_event_log('bvx_hardware', 2, 'PROTOCOL_SCRIPT',
                       format('%s сценария опроса %s (%s): %s; источники: %s',
                              case when v_new then 'Создание' else 'Изменение' end, v_id, a_name, a_run_string,
                              coalesce(a_source_ids, 'без изменения')));
  return v_id;
end
$$;

revoke execute on function bvx_hardware.check_script_right() from public;
revoke execute on function bvx_hardware.save_protocol_script(bigint, varchar, varchar, varchar, varchar, varchar,
  varchar, varchar, varchar, varchar, varchar, varchar, varchar) from public;
grant execute on function bvx_hardware.check_script_right() to brovix_staff;
grant execute on function bvx_hardware.save_protocol_script(bigint, varchar, varchar, varchar, varchar, varchar,
  varchar, varchar, varchar, varchar, varchar, varchar, varchar) to brovix_staff;
