-- Static IP of a PIN-card resource: its RADIUS parameter "RAD_P_FRAMED-IP-ADDRESS" set to
-- "$WIRE_IP" (the address is the resource's own) from now on, or that value ended now.
insert into parameter_categories (category_type, name, code)
select 'G', 'Ресурсы', 'WIRES' where not exists (select 1 from parameter_categories where code = 'WIRES');
insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select 'RAD_P_FRAMED-IP-ADDRESS', c.param_category_id, 'RADIUS: Framed-IP-Address', 'C', 10,
       '$WIRE_IP: статический IP ресурса'
  from parameter_categories c where c.code = 'WIRES'
on conflict (param_code) do nothing;

-- 1 when the resource's address parameter in force now is "$WIRE_IP".
create or replace function bvx_wire_is_static_ip(a_wire_id bigint)
returns smallint
language sql stable
as $$
  select case when exists (select 1 from client_wire_params p
                            where p.wire_id = a_wire_id and p.param_code = 'RAD_P_FRAMED-IP-ADDRESS'
                              and p.value = '$WIRE_IP' and p.begin_date <= localtimestamp(0)
                              and (p.end_date is null or p.end_date > localtimestamp(0)))
              then 1 else 0 end::smallint
$$;

create schema if not exists bvx_radius_wires;
grant usage on schema bvx_radius_wires to brovix_staff;

-- The resource must be a PIN card of the group named.
create or replace function bvx_radius_wires.check_pin_card(a_service_group_id bigint, a_wire_id bigint)
returns void
language plpgsql
as $$
begin
  if not exists (select 1 from client_wires w join wire_types t on t.wire_type = w.wire_type
                  where w.wire_id = a_wire_id and w.service_group_id is not distinct from a_service_group_id
                    and t.can_gen_pincode = 1) then
    perform raise_application_error(-20801,
      format('Ресурс %s не является PIN-картой группы услуг %s', a_wire_id, a_service_group_id));
  end if;
end
$$;

create or replace procedure bvx_radius_wires.turn_on_static_ip(a_service_group_id bigint, a_wire_id bigint)
language plpgsql
as $$
begin
  perform bvx_radius_wires.check_pin_card(a_service_group_id, a_wire_id);
  if bvx_wire_is_static_ip(a_wire_id) = 1 then
    return;
  end if;
  -- Another address in force ends where the static one begins.
  update client_wire_params set end_date = localtimestamp(0)
   where wire_id = a_wire_id and param_code = 'RAD_P_FRAMED-IP-ADDRESS'
     and (end_date is null or end_date > localtimestamp(0)) and begin_date <= localtimestamp(0);
  insert into client_wire_params (wire_id, param_code, begin_date, value)
  values (a_wire_id, 'RAD_P_FRAMED-IP-ADDRESS', localtimestamp(0), '$WIRE_IP');
end
$$;

create or replace procedure bvx_radius_wires.turn_off_static_ip(a_service_group_id bigint, a_wire_id bigint)
language plpgsql
as $$
begin
  perform bvx_radius_wires.check_pin_card(a_service_group_id, a_wire_id);
  update client_wire_params set end_date = greatest(begin_date, localtimestamp(0))
   where wire_id = a_wire_id and param_code = 'RAD_P_FRAMED-IP-ADDRESS' and value = '$WIRE_IP'
     and (end_date is null or end_date > localtimestamp(0));
end
$$;

grant execute on function bvx_wire_is_static_ip(bigint) to brovix_staff;
grant execute on procedure bvx_radius_wires.turn_on_static_ip(bigint, bigint) to brovix_staff;
grant execute on procedure bvx_radius_wires.turn_off_static_ip(bigint, bigint) to brovix_staff;
