-- The roads that write a month's operations (the month's jobs, recounts, bill runs, corrections)
-- meet here before they write. One key row per service group, held until commit by a road over
-- some groups: row locks, so that a bill run of every group does not run the lock table out.
create table if not exists month_run_keys (
  service_group_id bigint primary key
);
-- Made with the group and ahead for the groups there are: a key first made inside a run would
-- hold back, until that run commits, every other session that looks for it.
insert into month_run_keys (service_group_id)
select sg.service_group_id from service_groups sg order by 1
on conflict do nothing;

create or replace function bvx_periodic.month_run_key_of_group()
returns trigger
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  insert into brovix.month_run_keys (service_group_id) values (new.service_group_id) on conflict do nothing;
  return null;
end
$$;
revoke execute on function bvx_periodic.month_run_key_of_group() from public;

create or replace trigger service_groups_month_run_key
  after insert on service_groups
  for each row execute function bvx_periodic.month_run_key_of_group();

-- Holds the months (a_months) for a road over the service groups a_groups, until commit. A road
-- over every group (a_groups null) holds the months alone; roads over some groups share them and
-- hold their groups' keys, taken in the keys' order. Keys are waited for when they are above every
-- key the transaction holds already: sessions that take theirs upwards cannot wait in a circle. A
-- bill run (a_skip) does not wait for a key below one it holds: another session that holds it may
-- be waiting for this one, and it bills the group itself. Returns the groups held (null: all).
create or replace function bvx_periodic.hold_month(a_months timestamp[], a_groups bigint[],
                                                   a_skip boolean default false)
returns bigint[]
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_top bigint := nullif(current_setting('bvx.month_run_top', true), '')::bigint;
  v_held bigint[];
begin
  if a_groups is null then
    perform pg_advisory_xact_lock(hashtext('bvx_periodic.make_charges'), hashtext(k.m::text))
       from (select distinct date_trunc('month', x) m from unnest(a_months) x where x is not null) k
      order by k.m;
    return null;
  end if;
  perform pg_advisory_xact_lock_shared(hashtext('bvx_periodic.make_charges'), hashtext(k.m::text))
     from (select distinct date_trunc('month', x) m from unnest(a_months) x where x is not null) k
    order by k.m;
  if cardinality(a_groups) = 0 then
    return a_groups;
  end if;
  insert into month_run_keys (service_group_id)
  select distinct g from unnest(a_groups) g
   where g is not null and not exists (select 1 from month_run_keys k where k.service_group_id = g)
   order by 1
  on conflict do nothing;
  v_held := array(select k.service_group_id from month_run_keys k
                   where k.service_group_id = any (a_groups)
                     and (not a_skip or v_top is null or k.service_group_id > v_top)
                   order by 1 for update);
  if a_skip and v_top is not null then
    v_held := array(select k.service_group_id from month_run_keys k
                     where k.service_group_id = any (a_groups) and k.service_group_id <= v_top
                     order by 1 for update skip locked) || v_held;
  end if;
  -- The operations written refer to the groups' services, whose checks take these rows one by
  -- one in no order: taken here in theirs, as a group operation that changes them takes them.
  perform 1 from services s where s.service_group_id = any (v_held) order by s.service_id for key share;
  if cardinality(v_held) > 0 then
    perform set_config('bvx.month_run_top',
                       greatest(v_top, (select max(x) from unnest(v_held) x))::text, true);
  end if;
  return v_held;
end
$$;

revoke execute on function bvx_periodic.hold_month(timestamp[], bigint[], boolean) from public, brovix_staff;
