-- The rated records keep the price the rating gave (full_cost) and the part of their value that
-- a plan's included traffic covered (prepaid_value); cost is what remains to pay.
create index if not exists billing_calls_prepaid_ix on billing_calls (service_id, call_dt) where prepaid_value <> 0;

-- The keys (service group, month) whose share-out a session holds until it commits.
create table if not exists prepaid_share_keys (
  service_group_id bigint not null,
  month            timestamp(0) not null,
  primary key (service_group_id, month)
);

-- Of the service groups and months (parallel arrays), those whose included traffic is shared
-- out, held until commit; a_g and a_m return them, in the order of the keys.
create or replace function bvx_periodic.hold_prepaid_keys(a_group_ids bigint[], a_months timestamp[],
                                                          out a_g bigint[], out a_m timestamp[])
language plpgsql
-- Its plan does not depend on the arguments (the keys come as rows): planned once a session, not
-- each call, which cost a bill run a millisecond a group over the month partitions.
set plan_cache_mode = force_generic_plan
as $$
declare
  v_covered boolean;
  v_lo timestamp;
  v_hi timestamp;
begin
  -- Whether any call of these months was covered before: where none was (one probe of the covered
  -- calls' index), the keys are not each looked up among them. The months' bounds as values, the
  -- probe planned for them: a generic plan opens every partition of the records and each of their
  -- indexes, a session's first call paying milliseconds for it.
  select date_trunc('month', min(m)), date_trunc('month', max(m)) + interval '1 month' into v_lo, v_hi
    from unnest(a_months) m;
  execute 'select exists (select 1 from billing_calls c where c.prepaid_value <> 0 and c.call_dt >= $1 and c.call_dt < $2)'
    into v_covered using v_lo, v_hi;
  -- Only the group-months with included traffic, or with calls it covered before, are shared out.
  -- Without covered calls the statement does not name the records: planning it over their
  -- partitions cost more than the rest of the call.
  if not v_covered then
    with prepaid as (
      -- The groups with a charge plan that includes traffic, found once for the whole set (hashed).
      select cs.service_group_id
        from services cs
        join service_types st on st.service_type_id = cs.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
        join charge_plans cp on cp.charge_plan_group_id = cs.table_id
       where exists (select 1 from prepaid_service_types t where t.charge_plan_id = cp.charge_plan_id))
    select array_agg(k.g order by k.g, k.m), array_agg(k.m order by k.g, k.m) into a_g, a_m
      from (select distinct x.g, date_trunc('month', x.m) as m
              from unnest(a_group_ids, a_months) x(g, m)
             where x.g is not null and x.m is not null and x.g in (select p.service_group_id from prepaid p)) k;
  else
    with prepaid as (
      -- The groups with a charge plan that includes traffic, found once for the whole set (hashed).
      select cs.service_group_id
        from services cs
        join service_types st on st.service_type_id = cs.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
        join charge_plans cp on cp.charge_plan_group_id = cs.table_id
       where exists (select 1 from prepaid_service_types t where t.charge_plan_id = cp.charge_plan_id))
    select array_agg(k.g order by k.g, k.m), array_agg(k.m order by k.g, k.m) into a_g, a_m
      from (select distinct x.g, date_trunc('month', x.m) as m
              from unnest(a_group_ids, a_months) x(g, m)
             where x.g is not null and x.m is not null) k
     where k.g in (select p.service_group_id from prepaid p)
        or exists (select 1
                     from services ts
                     join billing_calls c on c.service_id = ts.service_id and c.prepaid_value <> 0
                                         and c.call_dt >= k.m and c.call_dt < k.m + interval '1 month'
                    where ts.service_group_id = k.g);
  end if;
  if a_g is null then
    return;
  end if;
  -- Two runs over one group and month would each share out its traffic on their own: each key's
  -- row is held until commit, in the order of the keys, as every session takes them. Row locks,
  -- not advisory ones: a batch of many groups would run the lock table out.
  insert into prepaid_share_keys (service_group_id, month)
  select x.g, x.m from unnest(a_g, a_m) x(g, m) order by 1, 2
  on conflict do nothing;
  perform 1 from prepaid_share_keys p join unnest(a_g, a_m) x(g, m) on p.service_group_id = x.g and p.month = x.m
    order by p.service_group_id, p.month
    for update of p;
end
$$;
revoke execute on function bvx_periodic.hold_prepaid_keys(bigint[], timestamp[]) from public, brovix_staff;

-- Shares out the included traffic of the service groups' charge plans over their rated records of
-- the months (parallel arrays of group and month), in the order of the records' time, and keeps
-- the statistics' costs with them. The plan of each charge service in force on the month's first
-- day gives per service type the volume (prepaid_value in its value_type) measured by the value or,
-- with use_tvalue, by the rounded value. Prepaid mode "E": each type has its own volume; "x": only
-- the type with the most traffic of the month uses its volume; "X": as "x", and the other types
-- are not charged. The mode of a group and month is that of its first charge service with
-- included traffic. A record whose plan no longer includes traffic gets its full price back. Run
-- again over unchanged data it changes nothing. Returns the records whose cost changed.
create or replace function bvx_periodic.apply_prepaid(a_group_ids bigint[], a_months timestamp[])
returns bigint
language plpgsql
as $$
declare
  v_n bigint;
  v_g bigint[];
  v_m timestamp[];
  v_lo timestamp;
  v_hi timestamp;
begin
  select h.a_g, h.a_m into v_g, v_m from bvx_periodic.hold_prepaid_keys(a_group_ids, a_months) h;
  if v_g is null then
    return 0;
  end if;
  -- The months' bounds as values of their own: the statement is planned over their partitions of
  -- the records only, not over every one.
  select min(x), max(x) + interval '1 month' into v_lo, v_hi from unnest(v_m) x;
  -- Without priced records in those months there is nothing to share out or give back: one
  -- probe instead of planning the statement.
  if not exists (select 1
                   from unnest(v_g, v_m) k(g, m)
                   join services ts on ts.service_group_id = k.g
                   join billing_calls c on c.service_id = ts.service_id
                                       and c.call_dt >= k.m and c.call_dt < k.m + interval '1 month'
                                       and c.call_dt >= v_lo and c.call_dt < v_hi
                  where c.cost is not null) then
    return 0;
  end if;
  with keys as materialized (
    select x.g, x.m from unnest(v_g, v_m) x(g, m)),
  plans as materialized (
    select k.g, k.m, s.service_id,
           bvx_periodic.plan_of(s.service_id, greatest(k.m, date_trunc('day', s.begin_dt))) as plan_id
      from keys k
      join services s on s.service_group_id = k.g
      join service_types st on st.service_type_id = s.service_type_id
      join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
     where s.begin_dt < k.m + interval '1 month' and (s.end_dt is null or s.end_dt >= k.m)),
  modes as materialized (
    select distinct on (p.g, p.m) p.g, p.m, coalesce(cp.prepaid_mode, 'E') as mode
      from plans p
      join charge_plans cp on cp.charge_plan_id = p.plan_id
     where exists (select 1 from prepaid_service_types t where t.charge_plan_id = p.plan_id)
     order by p.g, p.m, p.service_id),
  pools as materialized (
    select p.g, p.m, t.service_type_id, sum(t.prepaid_value * bvx_tariff.unit_factor(t.value_type)) as pool,
           max(t.use_tvalue) as use_tvalue
      from plans p
      join prepaid_service_types t on t.charge_plan_id = p.plan_id
     group by 1, 2, 3),
  recs as materialized (
    select k.g, k.m, c.call_id, c.call_dt, c.service_id, c.wire_id, c.cost, coalesce(c.full_cost, c.cost) as full_cost,
           c.prepaid_value, ts.service_type_id, o.pool, tp.round_len,
           case when o.use_tvalue = 1 then coalesce(c.rated_value, c.value) else c.value end as measure
      from keys k
      join services ts on ts.service_group_id = k.g
      join billing_calls c on c.service_id = ts.service_id
                          and c.call_dt >= k.m and c.call_dt < k.m + interval '1 month'
                          and c.call_dt >= v_lo and c.call_dt < v_hi
      left join pools o on o.g = k.g and o.m = k.m and o.service_type_id = ts.service_type_id
      left join tariff_plans tp on tp.tariff_plan_id = c.tariff_plan_id
     where c.cost is not null),
  prevail as materialized (
    select distinct on (r.g, r.m) r.g, r.m, r.service_type_id
      from recs r
     where r.pool is not null
     group by r.g, r.m, r.service_type_id
     order by r.g, r.m, sum(r.measure) desc, r.service_type_id),
  shares as (
    select r.*,
           case when r.pool is null or md.mode is null or coalesce(r.measure, 0) <= 0 then 0
                when md.mode in ('x', 'X') and r.service_type_id is distinct from pv.service_type_id then
                  case when md.mode = 'X' then r.measure else 0 end
                else greatest(0, least(r.measure, r.pool - coalesce(sum(r.measure) over (
                       partition by r.g, r.m, r.service_type_id order by r.call_dt, r.call_id
                       rows between unbounded preceding and 1 preceding), 0)))
           end as covered
      from recs r
      left join modes md on md.g = r.g and md.m = r.m
      left join prevail pv on pv.g = r.g and pv.m = r.m),
  priced as (
    select s.*,
           case when s.covered = 0 then s.full_cost
                when s.round_len >= 0 then round(s.full_cost * (s.measure - s.covered) / s.measure, s.round_len::int)
                else s.full_cost * (s.measure - s.covered) / s.measure end as new_cost
      from shares s),
  upd as (
    update billing_calls b
       set cost = x.new_cost, full_cost = x.full_cost, prepaid_value = x.covered
      from priced x
     where b.call_id = x.call_id and b.call_dt = x.call_dt and b.call_dt >= v_lo and b.call_dt < v_hi
       and (b.cost, b.prepaid_value) is distinct from (x.new_cost, x.covered)
    returning x.service_id, x.wire_id, x.call_dt, x.new_cost - x.cost as delta),
  stat as (
    insert into billing_stat as bs (service_id, call_dt, wire_id, cost_sum)
    select u.service_id, date_trunc('month', u.call_dt), coalesce(u.wire_id, 0), sum(u.delta)
      from upd u
     group by 1, 2, 3
     order by 1, 2, 3
    on conflict (service_id, call_dt, wire_id) do update set cost_sum = bs.cost_sum + excluded.cost_sum)
  select count(*) into v_n from upd;
  return v_n;
end
$$;

-- The service groups and months of the rating batches a_batch_ids of billing_rate_work, as
-- parallel arrays. The batches' services and months first: a service is looked up once, not
-- once per record.
create or replace function bvx_periodic.batch_keys(a_batch_ids bigint[], out group_ids bigint[], out months timestamp[])
language sql
stable
as $$
  select array_agg(k.g), array_agg(k.m)
    from (select distinct s.service_group_id as g, d.m
            from (select distinct w.service_id, date_trunc('month', w.call_dt) as m
                    from brovix.billing_rate_work w
                   where w.batch_id = any (a_batch_ids) offset 0) d
            join brovix.services s on s.service_id = d.service_id) k
$$;
revoke execute on function bvx_periodic.batch_keys(bigint[]) from public, brovix_staff;

-- The included traffic shared out again for the service groups and months of a rating batch.
create or replace function bvx_periodic.apply_prepaid_batch(a_batch_id bigint)
returns bigint
language sql
as $$
  select coalesce(bvx_periodic.apply_prepaid(k.group_ids, k.months), 0)
    from bvx_periodic.batch_keys(array[a_batch_id]) k
$$;
