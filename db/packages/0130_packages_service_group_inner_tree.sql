-- Every inner ancestor of each service group, at any depth, kept by the table's own writes: the
-- group operations find the groups below chosen parents by one index range per parent instead
-- of walking the tree level by level. A group in a loop of parents is its own ancestor, and a
-- parent key that names no group still counts, just as a walk down from it finds its children.
-- The triggers fire in every replication role, so rows loaded with the others off keep it true.
set search_path = brovix, oracle, pg_catalog;

create table if not exists service_group_inner_tree (
  ancestor_id      bigint not null,
  service_group_id bigint not null,
  primary key (ancestor_id, service_group_id)
);
create index if not exists service_group_inner_tree_group_ix on service_group_inner_tree (service_group_id);
grant select on service_group_inner_tree to brovix_staff;

-- The ancestors of the given groups and of everything below them, read again from the parent
-- keys. Below them is taken from the stored ancestors, which a move or a delete leaves alone
-- for the groups under the one changed.
create or replace function bvx_service_group_tree_refresh(ids bigint[]) returns void
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp as $$
declare
  v_all bigint[];
begin
  select array_agg(distinct x) into v_all
    from (select unnest(ids) x
          union all
          select t.service_group_id from service_group_inner_tree t join unnest(ids) u(id) on t.ancestor_id = u.id) s;
  if v_all is null then
    return;
  end if;
  -- Joined, not "= any": a statement of many thousand rows would search the array once per row.
  delete from service_group_inner_tree t using unnest(v_all) u(id) where t.service_group_id = u.id;
  -- Each group's chain up the parents; a pair seen again ends a loop.
  insert into service_group_inner_tree (ancestor_id, service_group_id)
  with recursive up (id, anc) as (
    select g.service_group_id, g.inner_par_service_group_id
      from service_groups g join unnest(v_all) u(id) on g.service_group_id = u.id
     where g.inner_par_service_group_id is not null
    union
    select up.id, g.inner_par_service_group_id
      from up join service_groups g on g.service_group_id = up.anc
     where g.inner_par_service_group_id is not null
  )
  select anc, id from up;
end;
$$;
revoke execute on function bvx_service_group_tree_refresh(bigint[]) from public, brovix_staff;

create or replace function bvx_service_group_tree_ins() returns trigger
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp as $$
begin
  perform bvx_service_group_tree_refresh(array(select n.service_group_id from new_rows n));
  return null;
end;
$$;

create or replace function bvx_service_group_tree_upd() returns trigger
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp as $$
declare
  v_ids bigint[];
begin
  -- Only a row whose key or parent changed moves anything: its old key and its new one.
  select array_agg(x) into v_ids
    from (select o.service_group_id x from old_rows o
           where not exists (select 1 from new_rows n where n.service_group_id = o.service_group_id
                              and n.inner_par_service_group_id is not distinct from o.inner_par_service_group_id)
          union
          select n.service_group_id from new_rows n
           where not exists (select 1 from old_rows o where o.service_group_id = n.service_group_id
                              and o.inner_par_service_group_id is not distinct from n.inner_par_service_group_id)) s;
  if v_ids is not null then
    perform bvx_service_group_tree_refresh(v_ids);
  end if;
  return null;
end;
$$;

create or replace function bvx_service_group_tree_del() returns trigger
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp as $$
begin
  perform bvx_service_group_tree_refresh(array(select o.service_group_id from old_rows o));
  return null;
end;
$$;

create or replace function bvx_service_group_tree_truncate() returns trigger
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp as $$
begin
  truncate service_group_inner_tree;
  return null;
end;
$$;

-- The groups there are already.
truncate service_group_inner_tree;
select bvx_service_group_tree_refresh(array(select service_group_id from service_groups));
analyze service_group_inner_tree;
