-- Whether a resource of a group carried traffic since a date: the usage statistics when the
-- billing statistics are there, else the usage table of the resource's class (by call date when
-- it has one). The resources pane refuses to delete such a resource.
create or replace function bvx_wire_has_recent_traffic(a_wire_id bigint, a_service_group_id bigint,
                                                       a_from timestamp)
returns smallint
language plpgsql stable
as $$
declare
  t varchar;
  found boolean := false;
begin
  if to_regclass('billing_stat') is not null then
    execute 'select exists (select 1 from billing_stat where call_dt >= $1'
            ' and service_id in (select service_id from services where service_group_id = $2)'
            ' and wire_id = $3)'
       into found using a_from, a_service_group_id, a_wire_id;
    return case when found then 1 else 0 end;
  end if;
  select c.billing_tbl into t
    from client_wires w
    left join service_groups sg on sg.service_group_id = coalesce(a_service_group_id, w.service_group_id)
    left join sources s on s.source_id = w.source_id
    join service_classes c on c.service_class = coalesce(sg.service_class, s.service_class)
   where w.wire_id = a_wire_id;
  if t is null or to_regclass(t) is null
     or not exists (select 1 from pg_attribute a
                     where a.attrelid = to_regclass(t) and a.attname = 'wire_id' and not a.attisdropped) then
    return 0;
  end if;
  if exists (select 1 from pg_attribute a
              where a.attrelid = to_regclass(t) and a.attname = 'call_dt' and not a.attisdropped) then
    execute format('select exists (select 1 from %s where wire_id = $1 and call_dt >= $2)', to_regclass(t))
       into found using a_wire_id, a_from;
  else
    execute format('select exists (select 1 from %s where wire_id = $1)', to_regclass(t))
       into found using a_wire_id;
  end if;
  return case when found then 1 else 0 end;
end
$$;
