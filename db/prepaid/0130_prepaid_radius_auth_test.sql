set role brovix_owner;

-- The tariff calculator's RADIUS authorisation test: the login's password is the PIN cards' digest.
create schema if not exists bvx_radius_auth authorization brovix_owner;
grant usage on schema bvx_radius_auth to brovix_staff;

create or replace function bvx_radius_auth.rad_auth_test(
  a_user_name varchar, a_user_password varchar, a_nas_ip_address varchar, a_calling_station_id varchar,
  a_called_station_id varchar, a_nas_port_type varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_now timestamp := localtimestamp(0);
  v_wire client_wires%rowtype;
  v_pin varchar;
  v_reason varchar;
begin
  perform bvx_rights.check('rad_auth_test', 'B');
  if nullif(btrim(a_user_name), '') is null then
    perform raise_application_error(-20926, 'Введите логин.');
  end if;
  call bvx_trf_calc.cleanup();
  perform bvx_trf_calc.note('A', 'user_name', a_user_name);
  perform bvx_trf_calc.note('A', 'nas_ip_address', a_nas_ip_address);
  perform bvx_trf_calc.note('A', 'calling_station_id', a_calling_station_id);
  perform bvx_trf_calc.note('A', 'called_station_id', a_called_station_id);
  perform bvx_trf_calc.note('A', 'nas_port_type', a_nas_port_type);

  select cw.* into v_wire
    from client_wires cw
   where cw.name = a_user_name
     and (cw.begin_dt is null or cw.begin_dt <= v_now) and (cw.end_dt is null or cw.end_dt > v_now)
   order by cw.begin_dt desc nulls last, cw.wire_id desc
   limit 1;
  if v_wire.wire_id is null then
    v_reason := 'Логин не найден или не действует';
  else
    select p.value into v_pin
      from client_wire_params p
     where p.wire_id = v_wire.wire_id and p.param_code = 'RAD_USER_PASSWORD_WR'
       and p.begin_date <= v_now and (p.end_date is null or p.end_date > v_now)
     order by p.begin_date desc
     limit 1;
    if v_pin is null then
      v_reason := 'У логина нет пароля';
    elsif v_pin is distinct from bvx_pincards.pin_digest(a_user_password) then
      v_reason := 'Неверный пароль';
    end if;
    perform bvx_trf_calc.note('R', 'rad_wire', v_wire.name || ' #' || v_wire.wire_id);
  end if;
  perform bvx_trf_calc.note('R', 'rad_result', case when v_reason is null then 'Access-Accept' else 'Access-Reject' end);
  if v_reason is not null then
    perform bvx_trf_calc.note('R', 'rad_reason', v_reason);
  else
    perform bvx_trf_calc.note('R', 'rad_max_sessions',
      coalesce((select p.value from client_wire_params p
                 where p.wire_id = v_wire.wire_id and p.param_code = 'MAX_SESSIONS_WR'
                   and p.begin_date <= v_now and (p.end_date is null or p.end_date > v_now)
                 order by p.begin_date desc limit 1), '1'));
  end if;
  return (select count(*) from tariff_calc_temp);
end
$$;
