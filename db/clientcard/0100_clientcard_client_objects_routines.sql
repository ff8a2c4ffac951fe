-- The routines behind the actions on contracts, service groups and resources: deleting a
-- contract with all it owns, copying a service group (and a contract) and returning resources
-- to the list of free resources. Each runs inside the caller's transaction, so one commit or
-- rollback of the caller takes or drops all its work.

-- Whether a resource has usage records: the usage table of its class (service_classes.billing_tbl,
-- by the class of its group, else of its source) holds a row of it.
create or replace function bvx_wire_has_usage(a_wire_id bigint)
returns boolean
language plpgsql stable
as $$
declare
  t varchar;
  found boolean;
begin
  select c.billing_tbl into t
    from client_wires w
    left join service_groups sg on sg.service_group_id = w.service_group_id
    left join sources s on s.source_id = w.source_id
    join service_classes c on c.service_class = coalesce(sg.service_class, s.service_class)
   where w.wire_id = a_wire_id;
  if t is null or to_regclass(t) is null
     or not exists (select 1 from pg_attribute a
                     where a.attrelid = to_regclass(t) and a.attname = 'wire_id' and not a.attisdropped) then
    return false;
  end if;
  execute format('select exists (select 1 from %s where wire_id = $1)', to_regclass(t)) into found using a_wire_id;
  return found;
end
$$;

-- The old and new ids of a copy of service groups, for the transaction of the copy.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  ('bvx_cpy_sg_map', 'old_id bigint primary key, new_id bigint', 'drop'),
  ('bvx_cpy_srv_map', 'old_id bigint primary key, new_id bigint', 'drop')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);
