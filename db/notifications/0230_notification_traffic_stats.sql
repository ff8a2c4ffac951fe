-- The traffic panel of a service group's notifications: its figures over a statistics period
-- (a day, hour, week or month around a moment, or the one before it) and over the destination
-- codes chosen in the session (phone_codes_temp, cause 1).
set search_path = brovix, oracle, pg_catalog, public;

-- The period of a statistics kind (qnt_types: 0 day, 1 hour, 2 week, 3 month) that holds a moment,
-- or the one before it; from its first moment to the next period's.
create or replace function bvx_activity.qnt_period(a_qnt_type bigint, a_on_date timestamp, a_is_prev boolean,
                                                   out a_from timestamp, out a_to timestamp)
language plpgsql
immutable
as $$
declare
  v_step interval;
begin
  v_step := case a_qnt_type when 0 then interval '1 day' when 1 then interval '1 hour'
                            when 2 then interval '1 week' when 3 then interval '1 month' end;
  if v_step is null then
    perform brovix.raise_application_error(-20963, 'Неизвестный период статистики: ' || coalesce(a_qnt_type::text, 'null'));
  end if;
  a_from := date_trunc(case a_qnt_type when 0 then 'day' when 1 then 'hour' when 2 then 'week' else 'month' end, a_on_date);
  if coalesce(a_is_prev, false) then
    a_from := a_from - v_step;
  end if;
  a_to := a_from + v_step;
end
$$;

-- The period a figure counts: the statistics period when a kind is given, else [begin, end).
create or replace function bvx_activity.stat_period(a_begin_dt timestamp, a_end_dt timestamp, a_qnt_type bigint,
                                                    a_on_date timestamp, a_is_prev_qnt boolean,
                                                    out a_from timestamp, out a_to timestamp)
language plpgsql
stable
as $$
begin
  if a_qnt_type is null then
    a_from := a_begin_dt;
    a_to := a_end_dt;
  else
    select q.a_from, q.a_to into a_from, a_to
      from bvx_activity.qnt_period(a_qnt_type, coalesce(a_on_date, localtimestamp(0)), a_is_prev_qnt) q;
  end if;
end
$$;

-- The figures come in the units the usage is rated in (bytes, seconds); the panel converts them.
create or replace function bvx_activity.check_qnt_units(a_qnt_units bigint)
returns void
language plpgsql
immutable
as $$
begin
  if coalesce(a_qnt_units, 0) <> 0 then
    perform brovix.raise_application_error(-20963, 'Единицы статистики не поддерживаются: ' || a_qnt_units);
  end if;
end
$$;

-- The group's rated volume over the period, exact; with a_by_phone_codes only the calls to the
-- session's chosen destination codes (a_by_phone_codes 1). A service type of null or 0 counts every type. The session
-- table is read only when asked for (a session of a tool may not have it).
create or replace function bvx_activity.get_traffic_by_period_ex(
  a_service_group_id bigint, a_begin_dt timestamp, a_end_dt timestamp, a_service_type_id bigint default null,
  a_qnt_type bigint default null, a_on_date timestamp default null, a_is_prev_qnt bigint default 0,
  a_by_phone_codes bigint default 0, a_qnt_units bigint default null)
returns numeric
language plpgsql
stable
as $$
declare
  p record;
  v_services bigint[];
  v numeric;
begin
  perform bvx_activity.check_qnt_units(a_qnt_units);
  p := bvx_activity.stat_period(a_begin_dt, a_end_dt, a_qnt_type, a_on_date, coalesce(a_is_prev_qnt, 0) = 1);
  v_services := array(select s.service_id from services s
                       where s.service_group_id = a_service_group_id
                         and (coalesce(a_service_type_id, 0) = 0 or s.service_type_id = a_service_type_id));
  if coalesce(a_by_phone_codes, 0) = 1 then
    select sum(b.value) into v
      from billing_calls b
     where b.service_id = any (v_services) and b.call_dt >= p.a_from and b.call_dt < p.a_to
       and b.phone_code_id in (select t.phone_code_id from phone_codes_temp t where t.cause = 1);
  else
    select sum(b.value) into v
      from billing_calls b
     where b.service_id = any (v_services) and b.call_dt >= p.a_from and b.call_dt < p.a_to;
  end if;
  return coalesce(v, 0);
end
$$;

-- The session's chosen destination codes (phone_codes_temp, cause 1): the given ids and, with a
-- mask (a LIKE pattern over the upper-cased name or full code, escaped with chr(1)), every code
-- it reaches. The pattern is a value, never SQL text.
create or replace procedure bvx_activity.fill_stat_phone_codes(a_ids bigint[], a_mask_pattern varchar default null)
language plpgsql
as $$
begin
  delete from phone_codes_temp where cause = 1;
  insert into phone_codes_temp (phone_code_id, cause)
  select distinct u.id, 1 from unnest(a_ids) u(id) where u.id is not null;
  if coalesce(a_mask_pattern, '') <> '' then
    insert into phone_codes_temp (phone_code_id, cause)
    select pc.phone_code_id, 1
      from brovix.phone_codes pc
     where (upper(pc.phone_code_name) like a_mask_pattern escape chr(1)
            or upper(pc.full_phone_code) like a_mask_pattern escape chr(1))
       and not exists (select 1 from phone_codes_temp t where t.cause = 1 and t.phone_code_id = pc.phone_code_id);
  end if;
end
$$;

grant execute on function bvx_activity.qnt_period(bigint, timestamp, boolean) to brovix_staff;
grant execute on function bvx_activity.stat_period(timestamp, timestamp, bigint, timestamp, boolean) to brovix_staff;
grant execute on function bvx_activity.check_qnt_units(bigint) to brovix_staff;
grant execute on function bvx_activity.get_traffic_by_period_ex(bigint, timestamp, timestamp, bigint, bigint, timestamp, bigint, bigint, bigint)
  to brovix_staff;
grant execute on function bvx_activity.get_cost_by_period(bigint, varchar, timestamp, timestamp, bigint, bigint, timestamp, bigint, bigint, bigint)
  to brovix_staff;
grant execute on procedure bvx_activity.fill_stat_phone_codes(bigint[], varchar) to brovix_staff;
