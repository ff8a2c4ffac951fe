create schema if not exists bvx_groupops authorization brovix_owner;
grant usage on schema bvx_groupops to brovix_staff;

-- What still uses a service group, as "услуги (2), подгруппы (1), Счета", or null when nothing
-- does. The cascading links (web users, notes, the group's own settings) go with the group.
create or replace function bvx_groupops.service_group_users(a_service_group_id bigint)
returns varchar
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  k record;
  v_found boolean;
  v_users varchar;
  n bigint;
begin
  select count(*) into n from services s where s.service_group_id = a_service_group_id;
  if n > 0 then
    v_users := 'услуги (' || n || ')';
  end if;
  select count(*) into n from service_group_packages p where p.service_group_id = a_service_group_id;
  if n > 0 then
    v_users := concat_ws(', ', v_users, 'тарификационные пакеты (' || n || ')');
  end if;
  select count(*) into n from service_groups g
   where g.inner_par_service_group_id = a_service_group_id;
  if n > 0 then
    v_users := concat_ws(', ', v_users, 'подгруппы (' || n || ')');
  end if;
  -- Every key that would refuse the delete or lose its row without a word.
  for k in select c.conrelid, a.attname
             from pg_constraint c
             join pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
            where c.contype = 'f' and c.confrelid = 'brovix.service_groups'::regclass
              and c.confdeltype in ('a', 'r') and cardinality(c.conkey) = 1
            order by c.conrelid::regclass::text loop
    execute format('select exists (select 1 from %s where %I = $1)', k.conrelid::regclass, k.attname)
      into v_found using a_service_group_id;
    if v_found then
      v_users := concat_ws(', ', v_users, coalesce(obj_description(k.conrelid, 'pg_class'), k.conrelid::regclass::text));
    end if;
  end loop;
  return v_users;
end
$$;

-- Deletes the service groups a_ids that nothing uses, in the caller's transaction; a used one
-- stays and its row says by what. A listed sub-group goes before its listed parent, so a parent
-- whose sub-groups are all listed and unused goes too.
create or replace function bvx_groupops.delete_service_groups(a_ids bigint[])
returns table (service_group_id bigint, deleted boolean, message varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  g record;
  v_users varchar;
begin
  perform bvx_rights.check('service_gr_group_operations', 'D');
  perform 1 from service_groups x where x.service_group_id = any (a_ids) order by x.service_group_id for update;
  -- Deepest first within the list; a loop of parents counts each group once.
  for g in with recursive d (id, depth) as (
             select x.service_group_id, 0 from service_groups x
              where x.service_group_id = any (a_ids)
                and (x.inner_par_service_group_id is null or not (x.inner_par_service_group_id = any (a_ids)))
             union
             select x.service_group_id, d.depth + 1 from service_groups x join d on x.inner_par_service_group_id = d.id
              where x.service_group_id = any (a_ids) and d.depth < cardinality(a_ids)
           )
           select x.service_group_id as id, coalesce(max(d.depth), 0) as depth
             from service_groups x left join d on d.id = x.service_group_id
            where x.service_group_id = any (a_ids)
            group by x.service_group_id
            order by 2 desc, 1 loop
    service_group_id := g.id;
    v_users := bvx_groupops.service_group_users(g.id);
    if v_users is not null then
      deleted := false;
      message := 'Группа услуг используется: ' || v_users;
    else
      delete from service_groups x where x.service_group_id = g.id;
      deleted := true;
      message := null;
    end if;
    return next;
  end loop;
end
$$;
