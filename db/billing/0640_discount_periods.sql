-- The calculation periods of discount and minimum-payment plans. A month's run computes the
-- month's plans, and in the last month of a quarter or a year, once it is over, the plans of
-- that quarter or year: over the whole period's statistics, booked once on each service as an
-- operation of subtype 'Q' or 'Y' (date_from and date_to the period's bounds, oper_dt the first
-- day of its last month, so that the bill of that month carries it). Discounts counted by the
-- day (period "DD", or the month's charge type -2) or by the week (period "W") compute every
-- day or week on its own from the charges and rated records dated in it, and the month's
-- operation is the sum of the days and of the weeks that end in the month. A plan group with
-- no period of its own ("ANY") is computed over each month, the period its bills cover.

insert into soper_subtypes (oper_kind, oper_subtype, name)
values ('D', 'Q', 'за квартал'), ('D', 'Y', 'за год'), ('N', 'Q', 'за квартал'), ('N', 'Y', 'за год')
on conflict (oper_kind, oper_subtype) do update set name = excluded.name;

-- The periods whose plans the run of a month computes: the month itself, and the quarter and
-- the year that end with it. kind 'M', 'Q' or 'Y'; subtype the operations' subtype (null for the
-- month); [f, n) the period.
create or replace function bvx_periodic.plan_periods(a_month timestamp)
returns table (kind char, subtype char, f timestamp, n timestamp)
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
  select 'M'::char, null::char, date_trunc('month', a_month), date_trunc('month', a_month) + interval '1 month'
  union all
  select 'Q', 'Q', date_trunc('quarter', a_month), date_trunc('month', a_month) + interval '1 month'
   where extract(month from a_month)::int % 3 = 0
  union all
  select 'Y', 'Y', date_trunc('year', a_month), date_trunc('month', a_month) + interval '1 month'
   where extract(month from a_month)::int = 12
  -- The shorter first: a longer period takes what they left.
  order by 3 desc
$$;

-- How the operations and the event log name a period: nothing for the month, " за 1 квартал
-- 2026", " за 2026 год".
create or replace function bvx_periodic.period_label(a_kind char, a_from timestamp)
returns text
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
  select case a_kind when 'Q' then format(' за %s квартал %s', extract(quarter from a_from), extract(year from a_from))
                     when 'Y' then format(' за %s год', extract(year from a_from))
                     else '' end
$$;

-- The plan services of a service group in force in the period [a_from, a_next) whose service
-- types' accounting type names the plan kind a_table ('DISCOUNT_PLANS', 'MINPAYMT_PLANS'), with
-- the plan group and plan their service or its group's package gives them: on the month's first
-- day in force, for a quarter or a year (a_kind 'Q', 'Y') on the period's last day in force.
create or replace function bvx_periodic.plan_services(a_group bigint, a_table varchar, a_from timestamp,
                                                      a_next timestamp, a_kind char)
returns table (service_id bigint, group_id bigint, plan_id bigint)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
set plan_cache_mode = force_generic_plan
as $$
begin
  return query
    select s.service_id, src.group_id, src.plan_id
      from brovix.services s
      join brovix.service_types st on st.service_type_id = s.service_type_id
      join brovix.accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = a_table
      cross join lateral bvx_tar_pack.plan_source(
             s.service_group_id, s.service_type_id, st.accounting_type, s.table_id, s.subtable_id,
             case when a_kind = 'M' then greatest(a_from, date_trunc('day', s.begin_dt))
                  else greatest(least(a_next - interval '1 day',
                                      coalesce(date_trunc('day', s.end_dt), a_next - interval '1 day')),
                                date_trunc('day', s.begin_dt))
             end) src
     where s.service_group_id = a_group and s.is_active = 1 and s.begin_dt < a_next
       and (s.end_dt is null or s.end_dt >= a_from);
end
$$;

-- The service groups (all, or a_group) a month's run of kind a_oper_kind ('D' discounts, 'N'
-- minimum top-ups) looks at: those with plan services of a_table in force in [a_first, the
-- month's end], and those with live operations of the month or of a period that ends with it.
create or replace function bvx_periodic.plan_groups_of(a_month timestamp, a_first timestamp, a_groups bigint[],
                                                       a_table varchar, a_oper_kind char)
returns bigint[]
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
-- A group's run reads its group by its keys, in a plan kept for the session: a bill run asks for
-- every group it bills, and planning the query again each time cost more than reading it.
set plan_cache_mode = force_generic_plan
as $$
declare
  m timestamp := date_trunc('month', a_month);
begin
  if a_groups is not null then
    return array(
      select s.service_group_id
        from brovix.services s
        join brovix.service_types st on st.service_type_id = s.service_type_id
        join brovix.accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = a_table
       where s.service_group_id = any (a_groups) and s.is_active = 1 and s.begin_dt < m + interval '1 month'
         and (s.end_dt is null or s.end_dt >= a_first)
      union
      select s.service_group_id
        from brovix.services s
        join brovix.soper o on o.service_id = s.service_id
       where s.service_group_id = any (a_groups) and o.oper_kind = a_oper_kind and o.storno_of is null and o.storned_by is null
         and ((o.oper_subtype is null and o.date_from = m)
              or (o.oper_subtype in ('Q', 'Y') and o.date_to = m + interval '1 month' - interval '1 day'))
       order by 1);
  end if;
  return array(
    select s.service_group_id
      from brovix.services s
      join brovix.service_types st on st.service_type_id = s.service_type_id
      join brovix.accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = a_table
     where s.is_active = 1 and s.begin_dt < m + interval '1 month'
       and (s.end_dt is null or s.end_dt >= a_first)
    union
    select s.service_group_id
      from brovix.soper o
      join brovix.services s on s.service_id = o.service_id
     where o.oper_kind = a_oper_kind and o.storno_of is null and o.storned_by is null
       and ((o.oper_subtype is null and o.date_from = m)
            or (o.oper_subtype in ('Q', 'Y') and o.date_to = m + interval '1 month' - interval '1 day'))
     order by 1);
end
$$;

create or replace function bvx_periodic.plan_groups(a_month timestamp, a_first timestamp, a_group bigint,
                                                    a_table varchar, a_oper_kind char)
returns bigint[]
language sql stable
as $$
  select bvx_periodic.plan_groups_of(a_month, a_first, case when a_group is not null then array[a_group] end,
                                     a_table, a_oper_kind)
$$;

-- The parts of the period [a_from, a_next) that a plan computes on their own: its days
-- (a_daily), the weeks (Monday to Sunday) that end in it (a_weekly), or the whole period.
create or replace function bvx_periodic.plan_parts(a_from timestamp, a_next timestamp, a_daily boolean,
                                                   a_weekly boolean)
returns table (f timestamp, n timestamp)
-- No settings of its own: a plain SQL function is inlined into the statement that calls it.
language sql immutable
as $$
  select g, g + interval '1 day'
    from generate_series(a_from, a_next - interval '1 day', interval '1 day') g
   where a_daily
  union all
  select g, g + interval '7 days'
    from generate_series(date_trunc('week', a_from), a_next - interval '1 day', interval '7 days') g
   where not a_daily and a_weekly and g + interval '7 days' <= a_next
  union all
  select a_from, a_next where not a_daily and not a_weekly
  order by 1
$$;

-- The statistics of a discount plan's collected ('0') service types over [a_from, a_next) of a
-- service group's services in a currency, combined by group_func; null when the plan collects
-- no type. From the journal ('S': charges P and U; 'M': the usage's volume) or, a_by_day, from
-- what is dated in the period itself: periodic charges by their date and rated records by their
-- time (their cost rounded to kopecks per type, or their volume).
create or replace function bvx_periodic.discount_stat(a_group bigint, a_currency varchar, a_plan_id bigint, a_stat char,
                                                      a_group_func char, a_from timestamp, a_next timestamp,
                                                      a_by_day boolean)
returns numeric
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
-- One plan for every call: a run makes many, with other bounds each.
set plan_cache_mode = force_generic_plan
as $$
begin
  -- Two statements, not one of both roads: a plan that holds the records' partitions costs each
  -- call of the journal's road their start-up too.
  if not a_by_day then
    return (
      select case a_group_func when 'M' then max(t.val) when 'N' then min(t.val) else sum(t.val) end
        from (select coalesce((select sum(case when a_stat = 'S' then o.amount else o.value_sum end)
                                 from brovix.services ts
                                 join brovix.soper o on o.service_id = ts.service_id and o.oper_dt >= a_from
                                                    and o.oper_dt < a_next
                                                    and (o.oper_kind = 'U' or (a_stat = 'S' and o.oper_kind = 'P'))
                                where ts.service_group_id = a_group and ts.service_type_id = dt.service_type_id
                                  and ts.currency = a_currency), 0) as val
                from brovix.discount_service_types dt
               where dt.discount_plan_id = a_plan_id and dt.is_disc_srv_type = '0') t);
  end if;
  return (
    select case a_group_func when 'M' then max(t.val) when 'N' then min(t.val) else sum(t.val) end
      from (select coalesce((select sum(o.amount)
                               from brovix.services ts
                               join brovix.soper o on o.service_id = ts.service_id and o.oper_kind = 'P'
                                                  and o.oper_dt >= a_from and o.oper_dt < a_next
                              where a_stat = 'S' and ts.service_group_id = a_group
                                and ts.service_type_id = dt.service_type_id and ts.currency = a_currency), 0)
                   + coalesce((select case when a_stat = 'S' then round(sum(c.cost), 2) else sum(c.value) end
                                 from brovix.services ts
                                 join brovix.billing_calls c on c.service_id = ts.service_id and c.call_dt >= a_from
                                                            and c.call_dt < a_next
                                where ts.service_group_id = a_group and ts.service_type_id = dt.service_type_id
                                  and ts.currency = a_currency), 0) as val
              from brovix.discount_service_types dt
             where dt.discount_plan_id = a_plan_id and dt.is_disc_srv_type = '0') t);
end
$$;

-- What each service (in a_sids' order) is charged over [a_from, a_next), which caps the discount
-- it can take: from the journal its charges after promotion bonuses, less the discounts of
-- shorter periods dated inside (a quarter's discount lands on what the months' left); a_by_day
-- its periodic charges dated in the period and its rated records' cost.
create or replace function bvx_periodic.discount_caps(a_sids bigint[], a_from timestamp, a_next timestamp,
                                                      a_by_day boolean)
returns numeric[]
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
-- One plan for every call: a run makes many, with other bounds each.
set plan_cache_mode = force_generic_plan
as $$
begin
  -- Each road its own statement, as in discount_stat.
  if not a_by_day then
    return (
      select coalesce(array_agg(greatest(
               coalesce((select sum(o.amount) from brovix.soper o
                          where o.service_id = u.sid and o.oper_dt >= a_from and o.oper_dt < a_next
                            and (o.oper_kind in ('P', 'U', 'B')
                                 or (o.oper_kind = 'D' and o.storno_of is null and o.storned_by is null
                                     and (o.date_from > a_from or o.date_to < a_next - interval '1 day')))), 0),
               0) order by u.i), '{}')
        from unnest(a_sids) with ordinality u(sid, i));
  end if;
  return (
    select coalesce(array_agg(greatest(
             coalesce((select sum(o.amount) from brovix.soper o
                        where o.service_id = u.sid and o.oper_kind = 'P' and o.oper_dt >= a_from
                          and o.oper_dt < a_next), 0)
             + coalesce((select round(sum(c.cost), 2) from brovix.billing_calls c
                          where c.service_id = u.sid and c.call_dt >= a_from and c.call_dt < a_next), 0),
             0) order by u.i), '{}')
      from unnest(a_sids) with ordinality u(sid, i));
end
$$;

-- The discounts of one service group over the period [a_from, a_next) of kind a_kind (the month,
-- 'Q' or 'Y'), from the discount services whose plan group is of that period (the month's run
-- takes the groups of the month, the day and the week): sids the group's charged services,
-- wants what each is to be discounted, plans the plans that gave something. A plan that cannot
-- be computed stops the group: problem says why. waits: a group computed by job whose
-- calculation day after the period has not come yet. The plan group of a service is the one it
-- has on the month's first day in force, for a quarter or a year on the period's last day in
-- force; its plan the latest one in force in the period (for a day or a week, in that day or
-- week). Each service gets at most what it is charged in the period (and in the day or week)
-- less what earlier discount services of the group gave it.
create or replace function bvx_periodic.group_discounts(a_group bigint, a_from timestamp, a_next timestamp, a_kind char,
                                                        out sids bigint[], out wants numeric[], out plans text,
                                                        out problem text, out waits boolean)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
set plan_cache_mode = force_generic_plan
as $$
declare
  v_next_days int := extract(day from a_next + interval '1 month' - interval '1 day')::int;
  v_caps numeric[];
  v_busy timestamp[];
  v_part_caps numeric[];
  v_idx int[];
  v_parts numeric[];
  v_room numeric[];
  -- What the plans took of each day or week of each service, by "day@service".
  v_taken jsonb := '{}';
  v_key text;
  d record;
  w record;
  p record;
  v_stat char(1);
  v_daily boolean;
  v_by_day boolean;
  v_x numeric;
  v_total numeric;
  k int;
begin
  waits := false;
  select coalesce(array_agg(x.service_id order by x.service_id), '{}') into sids
    from (select distinct o.service_id
            from services s
            join soper o on o.service_id = s.service_id and o.oper_kind in ('P', 'U', 'B')
                        and o.oper_dt >= a_from and o.oper_dt < a_next
           where s.service_group_id = a_group) x;
  v_caps := bvx_periodic.discount_caps(sids, a_from, a_next, false);
  wants := array_fill(0::numeric, array[cardinality(sids)]);
  for d in
    select s.service_id, s.begin_dt, s.end_dt, coalesce(g.currency, s.currency) as currency, g.discount_plan_group_id,
           g.stat_type, g.period, g.private_sg_id, g.is_auto, g.calc_day, ps.plan_id
      from bvx_periodic.plan_services(a_group, 'DISCOUNT_PLANS', a_from, a_next, a_kind) ps
      join services s on s.service_id = ps.service_id
      join discount_plan_groups g on g.discount_plan_group_id = ps.group_id
     where case a_kind when 'Q' then g.period = 'Q' when 'Y' then g.period = 'YYYY' else g.period not in ('Q', 'YYYY') end
     order by s.service_id
  loop
    v_stat := coalesce(d.stat_type, 'S');
    problem := case
      when v_stat not in ('S', 'M') then format('тип статистики "%s" группы планов %s не считается',
                                                v_stat, d.discount_plan_group_id)
      when d.private_sg_id is not null and d.private_sg_id <> a_group then
        format('группа планов %s индивидуальна для группы услуг %s', d.discount_plan_group_id, d.private_sg_id)
    end;
    exit when problem is not null;
    waits := a_kind <> 'M' and d.is_auto = 1 and d.calc_day between 1 and 31
             and a_next + (least(d.calc_day, v_next_days) - 1) * interval '1 day' > localtimestamp(0);
    exit when waits;
    v_daily := d.period = 'DD' or (d.is_auto = 1 and d.calc_day = -2);
    v_by_day := v_daily or d.period = 'W';
    -- The days with charges or records: a day or a week without any takes no discount. Read
    -- once a group, when a plan by the day or the week first needs them.
    if v_by_day and v_busy is null then
      v_busy := array(select date_trunc('day', o.oper_dt)
                        from services s
                        join soper o on o.service_id = s.service_id and o.oper_kind = 'P'
                                    and o.oper_dt >= date_trunc('week', a_from) and o.oper_dt < a_next
                       where s.service_group_id = a_group
                      union
                      select date_trunc('day', c.call_dt)
                        from services s
                        join billing_calls c on c.service_id = s.service_id and c.call_dt >= date_trunc('week', a_from)
                                            and c.call_dt < a_next
                       where s.service_group_id = a_group);
    end if;
    -- The parts the plan computes on their own: the days, the weeks that end in the month, or
    -- the whole period; each only while the discount service is in force.
    for w in
      select x.f, x.n
        from bvx_periodic.plan_parts(a_from, a_next, v_daily, d.period = 'W') x
       where d.begin_dt < x.n and (d.end_dt is null or d.end_dt >= x.f)
         and (not v_by_day or exists (select 1 from unnest(v_busy) b where b >= x.f and b < x.n))
    loop
      select pl.discount_plan_id, pl.discount_method_id, pl.discount_method_params, pl.group_func, pl.sort_type,
             mt.value_type
        into p
        from discount_plans pl
        left join discount_methods mt on mt.discount_method_id = pl.discount_method_id
       where pl.discount_plan_group_id = d.discount_plan_group_id
         and (coalesce(d.plan_id, 0) = 0 or pl.discount_plan_id = d.plan_id)
         and pl.begin_dt < w.n and (pl.end_dt is null or pl.end_dt >= w.f)
       order by pl.begin_dt desc, pl.discount_plan_id desc
       limit 1;
      continue when not found;
      select coalesce(array_agg(u.i order by u.i), '{}') into v_idx
        from unnest(sids) with ordinality u(sid, i)
        join services ts on ts.service_id = u.sid
       where ts.currency = d.currency
         and ts.service_type_id in (select dt.service_type_id from discount_service_types dt
                                     where dt.discount_plan_id = p.discount_plan_id and dt.is_disc_srv_type = '1');
      v_room := array(select v_caps[u.i] - wants[u.i] from unnest(v_idx) with ordinality u(i, n) order by u.n);
      if v_by_day then
        -- A day or a week takes at most its own charges, less what other plans took of them.
        v_part_caps := bvx_periodic.discount_caps(array(select sids[u.i] from unnest(v_idx) with ordinality u(i, n)
                                                         order by u.n), w.f, w.n, true);
        for k in 1 .. cardinality(v_idx) loop
          v_room[k] := least(v_room[k], v_part_caps[k] - coalesce((v_taken ->> (w.f || '@' || sids[v_idx[k]]))::numeric, 0));
        end loop;
      end if;
      -- A day or a week without charges to take it off: no need to compute it.
      continue when v_by_day and coalesce((select max(r) from unnest(v_room) r), 0) <= 0;
      v_x := bvx_periodic.discount_stat(a_group, d.currency, p.discount_plan_id, v_stat, p.group_func, w.f, w.n, v_by_day);
      if v_stat = 'M' then
        v_x := v_x / bvx_tariff.unit_factor(p.value_type);
      end if;
      begin
        if v_x is null then
          raise exception 'у плана нет типов услуг для сбора статистики' using errcode = '22023';
        end if;
        v_total := greatest(round(bvx_periodic.discount_value(p.discount_method_id, v_x, p.discount_method_params), 2), 0);
      exception when data_exception then
        problem := format('план %s: %s', p.discount_plan_id, sqlerrm);
      end;
      exit when problem is not null;
      continue when v_total = 0;
      v_parts := bvx_periodic.spread_discount(v_total, v_room, p.sort_type);
      for k in 1 .. cardinality(v_idx) loop
        wants[v_idx[k]] := wants[v_idx[k]] + v_parts[k];
        if v_by_day and v_parts[k] > 0 then
          v_key := w.f || '@' || sids[v_idx[k]];
          v_taken := v_taken || jsonb_build_object(v_key, coalesce((v_taken ->> v_key)::numeric, 0) + v_parts[k]);
        end if;
      end loop;
      if strpos(', ' || coalesce(plans, '') || ', ', ', ' || p.discount_plan_id || ', ') = 0 then
        plans := concat_ws(', ', plans, p.discount_plan_id);
      end if;
    end loop;
    exit when problem is not null;
  end loop;
end
$$;

-- The minimum-payment top-ups of one service group over the period [a_from, a_next) of kind
-- a_kind (the month, 'Q' or 'Y') that is over, from the minimum-payment services whose plan
-- group is of that period: osid/oamt the operations' services and amounts (a service may come
-- more than once; they add up). Each minimum is the plan's sum times the service's quantity and
-- price coefficient, and with resource counting times the number of the group's resources of
-- the counted types on the period's (or the service's) first day. The period's charges of each
-- covered service type (kinds P, U and D, net of stornos, of the group's services in the plan's
-- currency) are combined by the plan's group_func; a plan of the day or the week tops up each
-- day or each week that ends in the month on its own, from the periodic charges and the rated
-- records' cost dated in it, the month's operation their sum. Below the minimum, charge type 'M' tops the
-- shortfall up on the minimum-payment service; 'F' charges the whole minimum there and takes
-- the covered services' charges off them. A later minimum service of the group sees what
-- earlier ones took off. The plan group of a service and its plan are found as the discounts'
-- are. problem and waits as there.
create or replace function bvx_periodic.group_minimums(a_group bigint, a_from timestamp, a_next timestamp, a_kind char,
                                                       out osid bigint[], out oamt numeric[], out plans text,
                                                       out problem text, out waits boolean)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
set plan_cache_mode = force_generic_plan
as $$
declare
  v_next_days int := extract(day from a_next + interval '1 month' - interval '1 day')::int;
  d record;
  w record;
  p record;
  v_by_day boolean;
  v_cov bigint[];
  v_types bigint[];
  v_charged numeric[];
  v_add_sid bigint[];
  v_add_amt numeric[];
  -- What earlier minimum services added or took off each day or week of each service.
  v_adj jsonb := '{}';
  v_key text;
  v_min numeric;
  v_x numeric;
  k int;
begin
  osid := '{}';
  oamt := '{}';
  waits := false;
  for d in
    select s.service_id, coalesce(s.qty, 1) * s.price_cft as k, s.begin_dt, s.end_dt,
           coalesce(g.currency, s.currency) as currency, g.minpaymt_plan_group_id, g.period, g.private_sg_id, g.is_auto,
           g.calc_day, g.charge_type, g.use_wires, g.wire_type_list, ps.plan_id
      from bvx_periodic.plan_services(a_group, 'MINPAYMT_PLANS', a_from, a_next, a_kind) ps
      join services s on s.service_id = ps.service_id
      join minpaymt_plan_groups g on g.minpaymt_plan_group_id = ps.group_id
     where case a_kind when 'Q' then g.period = 'Q' when 'Y' then g.period = 'YYYY' else g.period not in ('Q', 'YYYY') end
     order by s.service_id
  loop
    problem := case
      when d.private_sg_id is not null and d.private_sg_id <> a_group then
        format('группа планов %s индивидуальна для группы услуг %s', d.minpaymt_plan_group_id, d.private_sg_id)
    end;
    exit when problem is not null;
    waits := d.is_auto = 1 and a_next + (least(d.calc_day, v_next_days) - 1) * interval '1 day' > localtimestamp(0);
    exit when waits;
    v_by_day := d.period in ('DD', 'W');
    for w in
      select x.f, x.n
        from bvx_periodic.plan_parts(a_from, a_next, d.period = 'DD', d.period = 'W') x
       where d.begin_dt < x.n and (d.end_dt is null or d.end_dt >= x.f)
    loop
      select pl.minpaymt_plan_id, pl.qty_sum, pl.group_func
        into p
        from minpaymt_plans pl
       where pl.minpaymt_plan_group_id = d.minpaymt_plan_group_id
         and (coalesce(d.plan_id, 0) = 0 or pl.minpaymt_plan_id = d.plan_id)
         and pl.begin_dt < w.n and (pl.end_dt is null or pl.end_dt >= w.f)
       order by pl.begin_dt desc, pl.minpaymt_plan_id desc
       limit 1;
      continue when not found;
      if not exists (select 1 from minpaymt_service_types mst where mst.minpaymt_plan_id = p.minpaymt_plan_id) then
        problem := format('у плана %s нет типов услуг', p.minpaymt_plan_id);
        exit;
      end if;
      v_min := round(p.qty_sum * d.k
                     * case when d.use_wires = 1
                            then bvx_periodic.counted_wires(a_group, d.wire_type_list, null,
                                                            greatest(w.f, date_trunc('day', d.begin_dt)))
                            else 1 end, 2);
      -- What the covered services are charged in the part, with what earlier minimum services
      -- of the group added or took off.
      select coalesce(array_agg(ts.service_id order by ts.service_id), '{}'),
             coalesce(array_agg(ts.service_type_id order by ts.service_id), '{}')
        into v_cov, v_types
        from services ts
       where ts.service_group_id = a_group and ts.currency = d.currency and ts.service_id <> d.service_id
         and ts.service_type_id in (select mst.service_type_id from minpaymt_service_types mst
                                     where mst.minpaymt_plan_id = p.minpaymt_plan_id);
      if v_by_day then
        v_charged := bvx_periodic.discount_caps(v_cov, w.f, w.n, true);
        for k in 1 .. cardinality(v_cov) loop
          v_charged[k] := v_charged[k] + coalesce((v_adj ->> (w.f || '@' || v_cov[k]))::numeric, 0);
        end loop;
      else
        v_charged := array(select coalesce((select sum(o.amount) from soper o
                                             where o.service_id = u.sid and o.oper_kind in ('P', 'U', 'D')
                                               and o.oper_dt >= w.f and o.oper_dt < w.n), 0)
                                  + coalesce((select sum(x.amt) from unnest(osid, oamt) x(sid, amt) where x.sid = u.sid), 0)
                             from unnest(v_cov) with ordinality u(sid, i)
                            order by u.i);
      end if;
      select case p.group_func when 'M' then max(t.val) when 'N' then min(t.val) else sum(t.val) end into v_x
        from (select coalesce((select sum(c.amt) from unnest(v_types, v_charged) c(tid, amt)
                                where c.tid = mst.service_type_id), 0) as val
                from minpaymt_service_types mst where mst.minpaymt_plan_id = p.minpaymt_plan_id) t;
      continue when v_x >= v_min;
      if d.charge_type = 'F' then
        v_add_sid := d.service_id || array(select c.sid from unnest(v_cov, v_charged) c(sid, amt) where c.amt > 0);
        v_add_amt := v_min || array(select -c.amt from unnest(v_cov, v_charged) c(sid, amt) where c.amt > 0);
      else
        v_add_sid := array[d.service_id];
        v_add_amt := array[v_min - v_x];
      end if;
      osid := osid || v_add_sid;
      oamt := oamt || v_add_amt;
      if v_by_day then
        for k in 1 .. cardinality(v_add_sid) loop
          v_key := w.f || '@' || v_add_sid[k];
          v_adj := v_adj || jsonb_build_object(v_key, coalesce((v_adj ->> v_key)::numeric, 0) + v_add_amt[k]);
        end loop;
      end if;
      if strpos(', ' || coalesce(plans, '') || ', ', ', ' || p.minpaymt_plan_id || ', ') = 0 then
        plans := concat_ws(', ', plans, p.minpaymt_plan_id);
      end if;
    end loop;
    exit when problem is not null;
  end loop;
end
$$;

-- What a plan's method makes of the statistics a_x, as group_discounts takes it: rounded to
-- kopecks, never below nought; a method that cannot compute it gives the problem instead.
create or replace function bvx_periodic.plan_discount_total(a_plan_id bigint, a_method_id bigint, a_x numeric,
                                                            a_params varchar, out total numeric, out problem text)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  total := greatest(round(bvx_periodic.discount_value(a_method_id, a_x, a_params), 2), 0);
exception when data_exception then
  total := null;
  problem := format('план %s: %s', a_plan_id, sqlerrm);
end
$$;

-- group_discounts of the month a_from for the groups a_groups that have one discount service
-- in its plainest form, all of them by one statement: of the charges' statistics, not private to
-- another group, over the whole month (neither by the day nor by the week), its plan of the
-- month (if any) collecting some service type. A group returned is computed here; the others
-- are for group_discounts.
create or replace function bvx_periodic.plain_discounts(a_groups bigint[], a_from timestamp, a_next timestamp,
                                                        a_kind char)
returns table (g bigint, sids bigint[], wants numeric[], plans text, problem text)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with ds as (
    select s.service_group_id as g, s.service_id, coalesce(dg.currency, s.currency) as currency,
           dg.discount_plan_group_id, dg.stat_type, dg.period, dg.private_sg_id, dg.is_auto, dg.calc_day, src.plan_id,
           count(*) over (partition by s.service_group_id) as n
      from services s
      join service_types st on st.service_type_id = s.service_type_id
      join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'DISCOUNT_PLANS'
      cross join lateral bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id, st.accounting_type, s.table_id,
                                                  s.subtable_id, greatest(a_from, date_trunc('day', s.begin_dt))) src
      join discount_plan_groups dg on dg.discount_plan_group_id = src.group_id
     where a_kind = 'M' and s.service_group_id = any (a_groups) and s.is_active = 1 and s.begin_dt < a_next
       and (s.end_dt is null or s.end_dt >= a_from) and dg.period not in ('Q', 'YYYY')),
  plain as (
    select ds.*, p.discount_plan_id, p.discount_method_id, p.discount_method_params, p.group_func, p.sort_type
      from ds
      left join lateral (
        select pl.discount_plan_id, pl.discount_method_id, pl.discount_method_params, pl.group_func, pl.sort_type
          from discount_plans pl
         where pl.discount_plan_group_id = ds.discount_plan_group_id
           and (coalesce(ds.plan_id, 0) = 0 or pl.discount_plan_id = ds.plan_id)
           and pl.begin_dt < a_next and (pl.end_dt is null or pl.end_dt >= a_from)
         order by pl.begin_dt desc, pl.discount_plan_id desc
         limit 1) p on true
     where ds.n = 1 and coalesce(ds.stat_type, 'S') = 'S' and (ds.private_sg_id is null or ds.private_sg_id = ds.g)
       and ds.period not in ('DD', 'W') and not (ds.is_auto = 1 and ds.calc_day = -2)
       and (p.discount_plan_id is null
            or exists (select 1 from discount_service_types dt
                        where dt.discount_plan_id = p.discount_plan_id and dt.is_disc_srv_type = '0'))),
  -- Each group by its keys: its charged services in order, the places of the discounted ones
  -- and what each of those can take (its charges after bonuses, less the discounts of shorter
  -- periods inside), the plan's statistics and the discount its method makes of them.
  calc as (
    select x.g, x.sort_type, x.discount_plan_id, coalesce(sv.sids, '{}') as sids, coalesce(sv.idx, '{}') as idx,
           coalesce(sv.room, '{}') as room, t.total, t.problem
      from plain x
      cross join lateral (
        select array_agg(v.service_id order by v.i) as sids, array_agg(v.i order by v.i) filter (where v.disc) as idx,
               array_agg(v.cap order by v.i) filter (where v.disc) as room
          from (select s.service_id, row_number() over (order by s.service_id) as i,
                       s.currency = x.currency
                       and s.service_type_id in (select dt.service_type_id from discount_service_types dt
                                                  where dt.discount_plan_id = x.discount_plan_id
                                                    and dt.is_disc_srv_type = '1') as disc,
                       greatest(coalesce(sum(o.amount) filter (
                                  where o.oper_kind in ('P', 'U', 'B')
                                     or (o.oper_kind = 'D' and o.storno_of is null and o.storned_by is null
                                         and (o.date_from > a_from or o.date_to < a_next - interval '1 day'))), 0), 0) as cap
                  from services s
                  join soper o on o.service_id = s.service_id and o.oper_dt >= a_from and o.oper_dt < a_next
                 where s.service_group_id = x.g
                 group by s.service_id, s.currency, s.service_type_id
                having bool_or(o.oper_kind in ('P', 'U', 'B'))) v) sv
      left join lateral (
        select case x.group_func when 'M' then max(st.val) when 'N' then min(st.val) else sum(st.val) end as x
          from (select coalesce((select sum(o.amount)
                                   from services ts
                                   join soper o on o.service_id = ts.service_id and o.oper_dt >= a_from
                                               and o.oper_dt < a_next and o.oper_kind in ('U', 'P')
                                  where ts.service_group_id = x.g and ts.service_type_id = dt.service_type_id
                                    and ts.currency = x.currency), 0) as val
                  from discount_service_types dt
                 where dt.discount_plan_id = x.discount_plan_id and dt.is_disc_srv_type = '0'
                -- Not flattened: each of the three aggregates would sum the journal again.
                offset 0) st) st on true
      -- A method of operators without parameters is worked here: the function's exception block
      -- (a subtransaction each) is only for what may fail.
      cross join lateral (
        select (select case when m.discount_type = 'S' and nullif(btrim(m.ufunc_name), '') is null
                                 and nullif(btrim(x.discount_method_params), '') is null
                            then case when d.discount_detail_id is null then 0::numeric
                                      when nullif(btrim(d.expression), '') is null and d.v is not null
                                      then greatest(round(greatest(st.x - greatest(d.v, 0), 0), 2), 0) end end
                  from discount_methods m
                  left join lateral (
                    select dd.discount_detail_id, dd.expression,
                           bvx_tariff.operator_value(dd.discount_func, dd.b_value, st.x) as v
                      from discount_details dd
                     where dd.discount_method_id = m.discount_method_id
                       and bvx_tariff.operator_holds(dd.value_from, dd.value_to, dd.is_vf_neq, dd.is_vt_neq, st.x)
                     order by dd.priority desc, dd.discount_detail_id
                     limit 1) d on true
                 where m.discount_method_id = x.discount_method_id and x.discount_plan_id is not null) as total
        offset 0) f0
      left join lateral (
        select f0.total, null::text as problem where f0.total is not null
        union all
        select t.total, t.problem
          from bvx_periodic.plan_discount_total(x.discount_plan_id, x.discount_method_id, st.x,
                                                x.discount_method_params) t
         where f0.total is null and x.discount_plan_id is not null) t on true),
  -- Materialized: inlined, the spread would be worked again for each service it is read for.
  spread as materialized (
    select c.*, case when c.total > 0 then bvx_periodic.spread_discount(c.total, c.room, c.sort_type) end as parts
      from calc c)
  select x.g, x.sids,
         array(select coalesce(x.parts[array_position(x.idx, i::bigint)], 0)
                 from generate_subscripts(x.sids, 1) i order by i),
         case when x.problem is null and x.total > 0 then x.discount_plan_id::text end, x.problem
    from spread x
$$;

-- group_minimums of the groups a_groups whose period has one minimum-payment service in its
-- plainest form, all of them by one statement: not private to another group, not charged by job,
-- over the whole period (neither by the day nor by the week), not counting resources, topping up
-- the shortfall (charge type other than 'F'), its plan of the period with service types to
-- cover. A group returned is computed here, with nothing due when osid is empty; the others are
-- for group_minimums.
create or replace function bvx_periodic.plain_minimums(a_groups bigint[], a_from timestamp, a_next timestamp,
                                                       a_kind char)
returns table (g bigint, osid bigint[], oamt numeric[], plans text)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with ps as (
    select s.service_group_id as g, s.service_id, coalesce(s.qty, 1) * s.price_cft as k, coalesce(mg.currency, s.currency) as currency,
           mg.minpaymt_plan_group_id, mg.private_sg_id, mg.is_auto, mg.period, mg.use_wires, mg.charge_type, src.plan_id,
           count(*) over (partition by s.service_group_id) as n
      from services s
      join service_types st on st.service_type_id = s.service_type_id
      join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'MINPAYMT_PLANS'
      cross join lateral bvx_tar_pack.plan_source(
             s.service_group_id, s.service_type_id, st.accounting_type, s.table_id, s.subtable_id,
             case when a_kind = 'M' then greatest(a_from, date_trunc('day', s.begin_dt))
                  else greatest(least(a_next - interval '1 day',
                                      coalesce(date_trunc('day', s.end_dt), a_next - interval '1 day')),
                                date_trunc('day', s.begin_dt))
             end) src
      join minpaymt_plan_groups mg on mg.minpaymt_plan_group_id = src.group_id
     where s.service_group_id = any (a_groups) and s.is_active = 1 and s.begin_dt < a_next
       and (s.end_dt is null or s.end_dt >= a_from)
       and case a_kind when 'Q' then mg.period = 'Q' when 'Y' then mg.period = 'YYYY' else mg.period not in ('Q', 'YYYY') end),
  plain as (
    select ps.*, p.minpaymt_plan_id, p.qty_sum, p.group_func
      from ps
      left join lateral (
        select pl.minpaymt_plan_id, pl.qty_sum, pl.group_func
          from minpaymt_plans pl
         where pl.minpaymt_plan_group_id = ps.minpaymt_plan_group_id
           and (coalesce(ps.plan_id, 0) = 0 or pl.minpaymt_plan_id = ps.plan_id)
           and pl.begin_dt < a_next and (pl.end_dt is null or pl.end_dt >= a_from)
         order by pl.begin_dt desc, pl.minpaymt_plan_id desc
         limit 1) p on true
     where ps.n = 1 and (ps.private_sg_id is null or ps.private_sg_id = ps.g) and ps.is_auto = 0
       and ps.period not in ('DD', 'W') and ps.use_wires is distinct from 1 and ps.charge_type is distinct from 'F'
       and ps.k is not null
       and (p.minpaymt_plan_id is null
            or (p.qty_sum is not null
                and exists (select 1 from minpaymt_service_types mst where mst.minpaymt_plan_id = p.minpaymt_plan_id)))),
  -- What each group's covered types were charged, combined as the plan says, beside its minimum
  -- (materialized: the outer select reads it three times).
  due as materialized (
    select x.g, x.service_id, x.minpaymt_plan_id, round(x.qty_sum * x.k, 2) as v_min,
           (select case x.group_func when 'M' then max(t.val) when 'N' then min(t.val) else sum(t.val) end
              from (select coalesce((select sum(o.amount)
                                       from services ts
                                       join soper o on o.service_id = ts.service_id and o.oper_kind in ('P', 'U', 'D')
                                                   and o.oper_dt >= a_from and o.oper_dt < a_next
                                      where ts.service_group_id = x.g and ts.currency = x.currency
                                        and ts.service_id <> x.service_id and ts.service_type_id = mst.service_type_id), 0) as val
                      from minpaymt_service_types mst where mst.minpaymt_plan_id = x.minpaymt_plan_id
                    -- Not flattened: each of the three aggregates would sum the journal again.
                    offset 0) t) as v_x
      from plain x)
  select d.g,
         case when d.v_x < d.v_min then array[d.service_id] else '{}' end,
         case when d.v_x < d.v_min then array[d.v_min - d.v_x] else '{}' end,
         case when d.v_x < d.v_min then d.minpaymt_plan_id::text end
    from due d
$$;

revoke execute on function bvx_periodic.plan_periods(timestamp), bvx_periodic.period_label(char, timestamp),
                           bvx_periodic.plan_services(bigint, varchar, timestamp, timestamp, char),
                           bvx_periodic.plan_groups(timestamp, timestamp, bigint, varchar, char),
                           bvx_periodic.plan_groups_of(timestamp, timestamp, bigint[], varchar, char),
                           bvx_periodic.plan_parts(timestamp, timestamp, boolean, boolean),
                           bvx_periodic.discount_stat(bigint, varchar, bigint, char, char, timestamp, timestamp, boolean),
                           bvx_periodic.discount_caps(bigint[], timestamp, timestamp, boolean),
                           bvx_periodic.group_discounts(bigint, timestamp, timestamp, char),
                           bvx_periodic.group_minimums(bigint, timestamp, timestamp, char),
                           bvx_periodic.plain_minimums(bigint[], timestamp, timestamp, char),
                           bvx_periodic.plain_discounts(bigint[], timestamp, timestamp, char),
                           bvx_periodic.plan_discount_total(bigint, bigint, numeric, varchar)
  from public, brovix_staff;
