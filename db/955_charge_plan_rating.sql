-- What a charge plan does beyond its plain monthly sum. The traffic a plan includes is taken off
-- the price of the month's rated records of the service group; a conditional plan charges the
-- value its method gives the month's statistics of its service types; a bandwidth plan charges its
-- sum and the measured bandwidth above its base by its bands. What cannot be priced is left
-- without a charge and logged, never charged at 0.

-- The charge plan of a service in force on a day, as the monthly charge takes it: the plan the
-- service names, else the latest begun plan of its group for its number of resources; the group
-- from the service or its group's package (bvx_tar_pack.plan_source).
create or replace function bvx_periodic.plan_of(a_service_id bigint, a_day timestamp)
returns bigint
language sql stable
as $$
  select p.charge_plan_id
    from services s
    join service_types st on st.service_type_id = s.service_type_id
    cross join lateral bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id, st.accounting_type,
                                                  s.table_id, s.subtable_id, a_day) src
    join charge_plan_groups g on g.charge_plan_group_id = src.group_id
    join charge_plans p on p.charge_plan_group_id = g.charge_plan_group_id
                       and (coalesce(src.plan_id, 0) = 0 or p.charge_plan_id = src.plan_id)
   where s.service_id = a_service_id
     and p.begin_dt <= a_day and (p.end_dt is null or p.end_dt >= a_day)
     and (g.use_wires = 0
          or bvx_periodic.counted_wires(s.service_group_id, g.wire_type_list, g.wire_subtype_list, a_day)
             between coalesce(p.wires_from, 0) and coalesce(p.wires_till, 9999))
   order by p.begin_dt desc, p.charge_plan_id desc
   limit 1
$$;

-- The services of a plan group: the few groups with included traffic, statistics or bands find
-- their services without reading all of them.
create index if not exists services_table_ix on services (table_id);

-- The rated records keep the price the rating gave (full_cost) and the part of their value that
-- a plan's included traffic covered (prepaid_value); cost is what remains to pay.
create index if not exists billing_calls_prepaid_ix on billing_calls (service_id, call_dt) where prepaid_value <> 0;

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
begin
  -- Two runs over one group and month would each share out its traffic on their own. The keys
  -- are locked in 256 buckets: a lock per key ran the lock table out on a rating batch of many
  -- groups ("out of shared memory").
  perform pg_advisory_xact_lock(hashtext('bvx_periodic.apply_prepaid'), b.bucket)
     from (select distinct abs(hashtext(x.g || '@' || date_trunc('month', x.m)) % 256) as bucket
             from unnest(a_group_ids, a_months) x(g, m) where x.g is not null and x.m is not null) b
    order by b.bucket;

  with keys as materialized (
    select k.g, k.m
      from (select distinct x.g, date_trunc('month', x.m) as m
              from unnest(a_group_ids, a_months) x(g, m) where x.g is not null and x.m is not null) k
     where exists (select 1
                     from services cs
                     join service_types st on st.service_type_id = cs.service_type_id
                     join accounting_types a on a.accounting_type = st.accounting_type
                                            and upper(a.table_name) = 'CHARGE_PLANS'
                     join charge_plans cp on cp.charge_plan_group_id = cs.table_id
                    where cs.service_group_id = k.g
                      and exists (select 1 from prepaid_service_types t where t.charge_plan_id = cp.charge_plan_id))
        or exists (select 1
                     from services ts
                     join billing_calls c on c.service_id = ts.service_id and c.prepaid_value <> 0
                                         and c.call_dt >= k.m and c.call_dt < k.m + interval '1 month'
                    where ts.service_group_id = k.g)),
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
     where b.call_id = x.call_id and b.call_dt = x.call_dt
       and (b.cost, b.prepaid_value) is distinct from (x.new_cost, x.covered)
    returning x.service_id, x.wire_id, x.call_dt, x.new_cost - x.cost as delta),
  stat as (
    insert into billing_stat as bs (service_id, call_dt, wire_id, cost_sum)
    select u.service_id, date_trunc('month', u.call_dt), coalesce(u.wire_id, 0), sum(u.delta)
      from upd u
     group by 1, 2, 3
    on conflict (service_id, call_dt, wire_id) do update set cost_sum = bs.cost_sum + excluded.cost_sum)
  select count(*) into v_n from upd;
  return v_n;
end
$$;

-- The included traffic shared out again for the service groups and months of a rating batch.
create or replace function bvx_periodic.apply_prepaid_batch(a_batch_id bigint)
returns bigint
language sql
as $$
  select coalesce(bvx_periodic.apply_prepaid(array_agg(k.g), array_agg(k.m)), 0)
    from (select distinct s.service_group_id as g, date_trunc('month', w.call_dt) as m
            from brovix.billing_rate_work w
            join brovix.services s on s.service_id = w.service_id
           where w.batch_id = a_batch_id) k
$$;

-- The monthly charges of the services on conditional and bandwidth plans (all, a service group's
-- or one service), for a month that is over, each once. The month's value of each service type of
-- the plan in the service group is combined by the plan's group_func (S sum, M maximum, N
-- minimum). Conditional plans: the value is the sum of the rated values, and the charge the result
-- of the plan's method "По статистике" for it. Bandwidth plans: the value is the highest measured
-- bandwidth (in the plan's unit) once the plan's percentage of the highest measurements is
-- discarded; the charge is the plan's sum (by the days in force when the plan charges a part) and,
-- above the base, each band's tariff for the bandwidth inside the band. Both times the service's
-- quantity and price coefficient. A plan that cannot price the month (no method, a method not
-- computed here, bandwidth above the bands) gives no charge and a warning in the event log.
-- Returns the charges made or brought up to date.
create or replace function bvx_periodic.create_stat_charges(a_month timestamp, a_service_group_id bigint,
                                                            a_service_id bigint)
returns bigint
language plpgsql
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
  v_all bigint := extract(day from date_trunc('month', a_month) + interval '1 month' - interval '1 day')::bigint;
  v_n bigint;
  v_unpriced bigint;
  v_list text;
begin
  -- The statistics of a month are whole only once it is over.
  if m_next > localtimestamp(0) then
    return 0;
  end if;
  with srv as materialized (
    select x.*, p.charge_plan_id, p.qty_sum, p.can_charge_partly, p.discount_method_id, p.group_func, p.bw_base,
           p.bw_value_type, p.bw_ignore_percent
      from (select s.service_id, s.service_group_id, coalesce(s.qty, 1) * s.price_cft as k, s.begin_dt, s.end_dt,
                   g.accounting_type,
                   bvx_periodic.plan_of(s.service_id, greatest(m, date_trunc('day', s.begin_dt))) as plan_id
              from charge_plan_groups g
              join services s on s.table_id = g.charge_plan_group_id
              join service_types st on st.service_type_id = s.service_type_id
              join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
             where s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
               and (a_service_group_id is null or s.service_group_id = a_service_group_id)
               and (a_service_id is null or s.service_id = a_service_id)
               and g.period = 'MM' and (g.stat_type is not null or g.accounting_type = 'S')) x
      join charge_plans p on p.charge_plan_id = x.plan_id),
  per_type as (
    select v.service_id, t.service_type_id,
           case when v.accounting_type = 'S' then
             (select coalesce(max(z.bw), 0)
                from (select c.value / bvx_tariff.unit_factor(v.bw_value_type) as bw,
                             row_number() over (order by c.value desc) as rn, count(*) over () as n
                        from services ts
                        join billing_calls c on c.service_id = ts.service_id and c.call_dt >= m and c.call_dt < m_next
                       where ts.service_group_id = v.service_group_id and ts.service_type_id = t.service_type_id) z
               where z.rn > floor(z.n * coalesce(v.bw_ignore_percent, 0) / 100))
           else
             (select coalesce(sum(b.value_sum), 0)
                from services ts
                join billing_stat b on b.service_id = ts.service_id and b.call_dt = m
               where ts.service_group_id = v.service_group_id and ts.service_type_id = t.service_type_id)
           end as val
      from srv v
      join charge_service_types t on t.charge_plan_id = v.charge_plan_id),
  vals as (
    select v.*,
           (select case v.group_func when 'M' then max(pt.val) when 'N' then min(pt.val) else sum(pt.val) end
              from per_type pt where pt.service_id = v.service_id) as val,
           (select count(*)
              from generate_series(greatest(m, date_trunc('day', v.begin_dt)),
                                   least(m_end, coalesce(date_trunc('day', v.end_dt), m_end)), interval '1 day') d
             where not exists (select 1 from locked_services l
                                where l.service_id = v.service_id and l.begin_dt <= d
                                  and (l.end_dt is null
                                       or l.end_dt >= d + interval '1 day' - interval '1 second'))) as days
      from srv v),
  priced as (
    select v.service_id, v.charge_plan_id, v.days,
           case when v.val is null then null
                when v.accounting_type = 'S' then
                  case when v.bw_base is null then null
                       -- Bandwidth above the base that no band holds has no price.
                       when v.val > v.bw_base
                            and coalesce(bd.width, 0) < v.val - v.bw_base then null
                       else round((coalesce(v.qty_sum, 0) * case when v.can_charge_partly = 1 then v.days else v_all end
                                   / v_all + coalesce(bd.excess, 0)) * v.k, 2) end
                when v.discount_method_id is null then null
                else round(bvx_tariff.apply_method(v.discount_method_id, v.val) * v.k, 2)
           end as amount
      from vals v
      left join lateral (
        select sum(b.tariff * greatest(0, least(v.val, case when b.value_to = -1 then v.val else b.value_to end)
                                          - b.value_from)) as excess,
               sum(greatest(0, least(v.val, case when b.value_to = -1 then v.val else b.value_to end)
                               - greatest(b.value_from, v.bw_base))) as width
          from bw_tariff_tables b
         where b.charge_plan_id = v.charge_plan_id and v.accounting_type = 'S') bd on true),
  made as (
    insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount)
    select p.service_id, m, 'P', m, m_end, p.amount
      from priced p
     where p.amount is not null and p.days > 0
       and not exists (select 1 from soper o where o.service_id = p.service_id and o.oper_kind = 'P'
                                              and o.date_from = m and o.storno_of is null and o.storned_by is null)
    on conflict (service_id, date_from) where oper_kind = 'P' and storno_of is null and storned_by is null do nothing
    returning 1),
  -- Statistics that grew after the charge (late records, re-rating) bring an unbilled charge up
  -- to date; a billed one changes only by a recount.
  upd as (
    update soper o set amount = p.amount, update_dt = localtimestamp(0)
      from priced p
     where p.amount is not null and p.days > 0
       and o.service_id = p.service_id and o.oper_kind = 'P' and o.date_from = m
       and o.storno_of is null and o.storned_by is null and o.bill_id is null and o.bill_entry_id is null
       and o.amount <> p.amount
    returning 1)
  select (select count(*) from made) + (select count(*) from upd),
         (select count(*) from priced p where p.amount is null and p.days > 0),
         (select string_agg(p.service_id || ' (план ' || p.charge_plan_id || ')', ', ' order by p.service_id)
            from (select * from priced p where p.amount is null and p.days > 0 order by p.service_id limit 20) p)
    into v_n, v_unpriced, v_list;
  if v_unpriced > 0 then
    call write_event_log('RPERIODIC_SERVICES', 1, 'RPERIODIC_SRV',
                         format('Абонентская плата за %s не рассчитана по плану для %s услуг: %s',
                                to_char(m, 'MM.YYYY'), v_unpriced, v_list));
  end if;
  return v_n;
end
$$;

revoke execute on function bvx_periodic.plan_of(bigint, timestamp),
                           bvx_periodic.apply_prepaid(bigint[], timestamp[]),
                           bvx_periodic.apply_prepaid_batch(bigint),
                           bvx_periodic.create_stat_charges(timestamp, bigint, bigint) from public;
