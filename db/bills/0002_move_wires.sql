create schema if not exists bvx_client_wire authorization brovix_owner;
grant usage on schema bvx_client_wire to brovix_staff;

-- The counts of records queued by the moves of this session, per job code.
create or replace procedure bvx_client_wire.init_counters()
language plpgsql
as $$
begin
  perform set_config('bvx_client_wire.rebill', '0', false);
  perform set_config('bvx_client_wire.unknown', '0', false);
end
$$;

create or replace function bvx_client_wire.get_job_count(job_code_ varchar)
returns bigint
language sql stable
as $$
  select coalesce(nullif(current_setting(case when lower(job_code_) in ('rebill', 'irebill') then 'bvx_client_wire.rebill'
                                               when lower(job_code_) in ('unknown', 'iunknown') then 'bvx_client_wire.unknown'
                                               else 'bvx_client_wire.none' end, true), ''), '0')::bigint
       * case when lower(job_code_) in ('rebill', 'unknown') then 1 else 0 end
$$;

-- Moves usage records of one resource or one service group (a_key: wire_id or service_group_id,
-- the table's column that holds a_from) to another resource (a_to_wire; none: the resource
-- stays) and group (a_to_group, where the table records the group). The one rule of every move
-- of traffic: with a date a_after and a table that has call_dt, only the records from the day
-- after it move (what went before stays where it was rated and billed); without a date, all.
-- The count moved.
create or replace function bvx_client_wire.move_usage_by(a_table varchar, a_key varchar, a_from bigint,
                                                         a_to_wire bigint, a_to_group bigint, a_after timestamp)
returns bigint
language plpgsql
as $$
declare
  t regclass;
  n bigint;
  sets text[] := '{}';
begin
  t := to_regclass(a_table);
  if t is null or a_key not in ('wire_id', 'service_group_id')
     or not exists (select 1 from pg_attribute where attrelid = t and attname = a_key and not attisdropped) then
    return 0;
  end if;
  if a_to_wire is not null
     and exists (select 1 from pg_attribute where attrelid = t and attname = 'wire_id' and not attisdropped) then
    sets := sets || 'wire_id = $1'::text;
  end if;
  if exists (select 1 from pg_attribute where attrelid = t and attname = 'service_group_id' and not attisdropped) then
    sets := sets || 'service_group_id = $2'::text;
  end if;
  if cardinality(sets) = 0 then
    return 0;
  end if;
  execute format('update %s set %s where %I = $3%s', t, array_to_string(sets, ', '), a_key,
                 case when a_after is not null
                           and exists (select 1 from pg_attribute where attrelid = t and attname = 'call_dt'
                                          and not attisdropped)
                      then ' and call_dt >= date_trunc(''day'', $4) + interval ''1 day''' else '' end)
    using a_to_wire, a_to_group, a_from, a_after;
  get diagnostics n = row_count;
  return n;
end
$$;

-- The usage records of a resource, to the resource that goes on (see move_usage_by).
create or replace function bvx_client_wire.move_usage(a_table varchar, a_from bigint, a_to bigint, a_group bigint,
                                                      a_after timestamp)
returns bigint
language sql
as $$
  select bvx_client_wire.move_usage_by(a_table, 'wire_id', a_from, a_to, a_group, a_after)
$$;

-- The usage records of a service group, to the group that goes on (see move_usage_by).
create or replace function bvx_client_wire.move_group_usage(a_table varchar, a_from_group bigint, a_to_group bigint,
                                                            a_after timestamp)
returns bigint
language sql
as $$
  select bvx_client_wire.move_usage_by(a_table, 'service_group_id', a_from_group, null, a_to_group, a_after)
$$;
