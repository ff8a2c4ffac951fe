-- What the selects of the client objects compute per row: whether an object is active on a
-- date, the shown names of contracts and resources and the text of a group's parameters.

create schema if not exists bvx_get authorization brovix_owner;
grant usage on schema bvx_get to brovix_staff;

-- A period holds a day when it began on or before it and has not ended before it.
create or replace function bvx_period_holds(a_begin timestamp, a_end timestamp, a_date timestamp)
returns boolean
language sql immutable
as $$
  select (a_begin is null or a_begin::pg_catalog.date <= a_date::pg_catalog.date) and (a_end is null or a_end::pg_catalog.date >= a_date::pg_catalog.date)
$$;

-- Whether a service group is active on a date (default the work date): its period holds the
-- day, and so do the periods of its contract and of the group's enclosing groups.
create or replace function is_service_group_active(a_service_group_id bigint, a_reserved varchar default null,
                                        a_date timestamp default null, a_flags bigint default 0)
returns smallint
language sql stable
as $$
  with recursive up (service_group_id, begin_dt, end_dt, contract_id, parent) as (
    select sg.service_group_id, sg.begin_dt, sg.end_dt, sg.contract_id, sg.inner_par_service_group_id
      from service_groups sg where sg.service_group_id = a_service_group_id
    union all
    select p.service_group_id, p.begin_dt, p.end_dt, p.contract_id, p.inner_par_service_group_id
      from service_groups p join up on p.service_group_id = up.parent
  ) cycle service_group_id set is_cycle using path
  select case when count(*) > 0
               and bool_and(bvx_period_holds(up.begin_dt, up.end_dt, d.day)
                            and bvx_period_holds(cc.begin_dt, cc.end_dt, d.day)
                            and (cc.done_dt is null or cc.done_dt::pg_catalog.date > d.day::pg_catalog.date))
              then 1 else 0 end::smallint
    from up join client_contracts cc on cc.contract_id = up.contract_id
         cross join (select coalesce(a_date, bvx_session.work_date()) as day) d
   where not up.is_cycle
$$;

-- Whether an object is active today: 'c' a contract (its period holds the work date and it is
-- not terminated), 'g' a service group, 's' a service (its flag, its period and its group),
-- 'w' a resource (its state enables it, its period holds the day), 'l' a client.
create or replace function bvx_get.obj_is_active(a_kind varchar, a_id bigint)
returns smallint
language plpgsql stable
as $$
declare
  d timestamp(0) := bvx_session.work_date();
  r boolean;
begin
  case lower(a_kind)
    when 'c' then
      select bvx_period_holds(cc.begin_dt, cc.end_dt, d) and (cc.done_dt is null or cc.done_dt::pg_catalog.date > d::pg_catalog.date)
        into r from client_contracts cc where cc.contract_id = a_id;
    when 'g' then
      return coalesce(is_service_group_active(a_id, null, d, 0), 0);
    when 's' then
      select s.is_active = 1 and bvx_period_holds(s.begin_dt, s.end_dt, d)
             and is_service_group_active(s.service_group_id, null, d, 0) = 1
        into r from services s where s.service_id = a_id;
    when 'w' then
      select coalesce(st.is_enable, 0) = 1 and bvx_period_holds(w.begin_dt, w.end_dt, d)
        into r from client_wires w left join wire_type_states st on st.state_id = w.state_id
       where w.wire_id = a_id;
    when 'l' then
      select bvx_period_holds(c.begin_dt, c.end_dt, d) and coalesce(cs.is_enable, 1) = 1
        into r from clients c left join client_state_types cs on cs.client_state_id = c.state_id
       where c.client_id = a_id;
    else
      perform raise_application_error(-20101, 'Неизвестный вид объекта: ' || coalesce(a_kind, 'null'));
  end case;
  return case when r then 1 else 0 end;
end
$$;

-- Whether an object is active in a period: 'l' a client, 'c' a contract, 'g' a service group,
-- 's' a service. Without an end the period is the one day a_from (the work date without
-- either); with an end, any overlap of the object's period with [a_from, a_to] counts.
create or replace function bvx_get.obj_is_active(a_kind varchar, a_id bigint, a_from timestamp, a_to timestamp)
returns smallint
language plpgsql stable
as $$
declare
  d_from timestamp(0) := coalesce(a_from, bvx_session.work_date())::date;
  d_to timestamp(0) := a_to::date;
  b timestamp(0);
  e timestamp(0);
  ok boolean := true;
begin
  if d_to is null then
    return bvx_get.obj_is_active_at(a_kind, a_id, d_from);
  end if;
  case lower(a_kind)
    when 'l' then
      select c.begin_dt, c.end_dt into b, e from clients c where c.client_id = a_id;
    when 'c' then
      select cc.begin_dt, coalesce(cc.done_dt, cc.end_dt) into b, e from client_contracts cc where cc.contract_id = a_id;
    when 'g' then
      select sg.begin_dt, sg.end_dt into b, e from service_groups sg where sg.service_group_id = a_id;
    when 's' then
      select s.begin_dt, s.end_dt, s.is_active = 1 into b, e, ok from services s where s.service_id = a_id;
    else
      perform raise_application_error(-20101, 'Неизвестный вид объекта: ' || coalesce(a_kind, 'null'));
  end case;
  if not found or not ok then
    return 0;
  end if;
  return case when (b is null or b::date <= d_to) and (e is null or e::date >= d_from) then 1 else 0 end;
end
$$;

-- "<contract number>" or, for a sub-contract, "<main number> / <number>".
create or replace function bvx_client_fmt.contract_name(a_contract_id bigint)
returns varchar
language sql stable
as $$
  select case when p.contract_id is null then c.ident else p.ident || ' / ' || c.ident end
    from client_contracts c left join client_contracts p on p.contract_id = c.par_contract_id
   where c.contract_id = a_contract_id
$$;

-- A group named as its client, contract and group: "client code / contract / group".
create or replace function bvx_client_fmt.c_cc_sg_name(a_service_group_id bigint)
returns varchar language sql stable as $$
  select c.code || ' / ' || coalesce(cc.ident, '') || ' / ' || coalesce(sg.name, '')
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
   where sg.service_group_id = a_service_group_id
$$;

-- The custom parameters of a service group as "name: value" lines joined by "; ", when the
-- parameters table of service groups exists (it comes with the custom parameters).
create or replace function bvx_client_fmt.srv_gr_params(a_service_group_id bigint)
returns varchar
language plpgsql stable
as $$
declare
  t varchar;
begin
  if to_regclass('service_group_params') is null then
    return null;
  end if;
  execute 'select string_agg(coalesce(pt.name, p.param_code) || '': '' || bvx_fmt.param(p.param_code, p.value), ''; ''
                             order by p.param_code)
             from service_group_params p left join parameter_types pt on pt.param_code = p.param_code
            where p.service_group_id = $1'
     into t using a_service_group_id;
  return t;
end
$$;

-- The shown name of a resource: its name, after its parent's name for a dependent resource.
create or replace function get_wire_visible_name(a_wire_id bigint)
returns varchar
language sql stable
as $$
  select coalesce((select p.name || ' / ' from client_wires_deps d join client_wires p on p.wire_id = d.par_wire_id
                    where d.wire_id = w.wire_id order by p.wire_id limit 1), '') || w.name
    from client_wires w
   where w.wire_id = a_wire_id
$$;

-- Whether a lock of the service (or resource) holds the given moment.
create or replace function bvx_get.service_locked_at(a_service_id bigint, a_at timestamp default localtimestamp(0))
returns smallint
language sql stable
as $$
  select case when exists (select 1 from locked_services l
                            where l.service_id = a_service_id and l.begin_dt <= a_at
                              and (l.end_dt is null or l.end_dt >= a_at)) then 1 else 0 end::smallint
$$;
create or replace function bvx_get.wire_locked_at(a_wire_id bigint, a_at timestamp default localtimestamp(0))
returns smallint
language sql stable
as $$
  select case when exists (select 1 from locked_client_wires l
                            where l.wire_id = a_wire_id and l.begin_dt <= a_at
                              and (l.end_dt is null or l.end_dt >= a_at)) then 1 else 0 end::smallint
$$;
