-- The periodic charges that fall in a month (all services, some service groups' or one service),
-- each once, for the active charge services whose plan comes from their plan group or their
-- group's package. A charge is made for each period of the group's kind (month, week, quarter,
-- year; "ANY" once, from the service's first day) in the month that holds the period's first day
-- in force: the plan in force that day (each day at its own plan when a plan of the group begins
-- or ends inside the period), times the service's quantity, price coefficient and subscription
-- coefficient, as the share of the period's days in force and not locked, or whole when the plan
-- charges no part or has no period. Daily kinds (period "DD", and the daily charge
-- types -1 and -2 of monthly groups) make one charge per day in force; the days of a monthly
-- plan add up to the month's share exactly. a_upto set is the run of the server job on that day:
-- only groups charged by job (is_auto), for the months their period calculation type names
-- relative to the day's month (a_rel -1, 0, 1), once their calculation day has come, and daily
-- charges up to the day. Conditional and bandwidth plans are priced by their statistics once the
-- month is over (create_stat_charges). Unbilled charges are kept as they should be (made, brought
-- up to date or taken away); billed ones are left to the recount. Returns the charges changed.
create or replace function bvx_periodic.make_charges_of(a_month timestamp, a_groups bigint[], a_service_id bigint,
                                                        a_upto timestamp default null)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
-- Its estimates of the periods and days are rough: compiling the plan costs more than it saves.
set jit = off
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
  v_all bigint := extract(day from date_trunc('month', a_month) + interval '1 month' - interval '1 day')::bigint;
  v_run timestamp := date_trunc('month', a_upto);
  v_run_days bigint := extract(day from date_trunc('month', a_upto) + interval '1 month' - interval '1 day')::bigint;
  v_rel int := case when a_upto is null then null
                    else ((extract(year from m) - extract(year from a_upto)) * 12
                          + extract(month from m) - extract(month from a_upto))::int end;
  v_n bigint;
begin
  if a_upto is not null and v_rel not between -1 and 1 then
    return 0;
  end if;
  -- Runs of one month over the same groups wait for each other, so that each charge is made once.
  perform bvx_periodic.hold_month(array[m], case when a_groups is not null then a_groups
                                                 when a_service_id is not null
                                                   then array(select x.service_group_id from services x
                                                               where x.service_id = a_service_id) end);
  -- Groups without a service of a charge plan and without a periodic charge in the month give the
  -- statement below nothing to make, change or take away: its planning alone costs more than a
  -- small client's documents (a bill run without periodic services).
  if a_groups is not null
     and not exists (select 1
                       from services s
                       join service_types st on st.service_type_id = s.service_type_id
                       join accounting_types a on a.accounting_type = st.accounting_type
                                              and upper(a.table_name) = 'CHARGE_PLANS'
                      where s.service_group_id in (select unnest(a_groups)) and s.is_active = 1
                        and (a_service_id is null or s.service_id = a_service_id))
     and not exists (select 1
                       from services s join soper o on o.service_id = s.service_id
                      where s.service_group_id in (select unnest(a_groups)) and o.oper_kind = 'P'
                        and o.oper_dt >= m and o.oper_dt < m_end + interval '1 day'
                        and (a_service_id is null or o.service_id = a_service_id)) then
    v_n := 0;
  else
    with srv as materialized (
      select * from bvx_periodic.charge_services_of(m, a_groups, a_service_id, a_upto is not null, v_rel)),
    -- The groups with more than one plan, the only ones whose plan may change inside a period.
    moving as materialized (
      select cp.charge_plan_group_id from charge_plans cp group by cp.charge_plan_group_id having count(*) > 1),
    -- The periods of each service's kind that touch the month, and their days in force.
    per as (
      select v.*, x.ps, x.pe, greatest(x.ps, v.b) as f,
             least(coalesce(x.pe, v.b), coalesce(v.e, 'infinity'::timestamp)) as l
        from srv v
        cross join lateral (
          select g as ps,
                 case v.period when 'W' then g + interval '6 days' when 'Q' then g + interval '3 months' - interval '1 day'
                               when 'YYYY' then g + interval '1 year' - interval '1 day' when 'ANY' then null
                               else g + interval '1 month' - interval '1 day' end as pe
            from generate_series(case v.period when 'W' then date_trunc('week', m) when 'Q' then date_trunc('quarter', m)
                                               when 'YYYY' then date_trunc('year', m) when 'ANY' then v.b else m end,
                                 case when v.period = 'ANY' then v.b else m_end end,
                                 case v.period when 'W' then interval '1 week' when 'Q' then interval '3 months'
                                               when 'YYYY' then interval '1 year' else interval '1 month' end) g) x
       where not v.daily),
    -- The day of the run's month the charge of a group by job is due: its calculation day, the
    -- service's first day of month (0) or that of the group's first resource (-3).
    due as (
      select r.*
        from per r
       where r.f between m and m_end and r.f <= r.l
         and (a_upto is null
              or ((v_rel > 0 or r.f <= a_upto)
                  and v_run + (least(case when r.calc_day between 1 and 31 then r.calc_day
                                          when r.calc_day = -3 then
                                            coalesce((select extract(day from min(cw.begin_dt))::bigint from client_wires cw
                                                       where cw.service_group_id = r.service_group_id),
                                                     extract(day from r.b)::bigint)
                                          else extract(day from r.b)::bigint end, v_run_days) - 1) * interval '1 day'
                      <= a_upto))),
    priced as (
      select d.service_id, d.ps, d.pe, d.f, d.period, p.qty_sum * d.k as price, p.can_charge_partly as partly,
             -- A plan of the group that begins or ends inside the period: each day at its own plan.
             case when p.can_charge_partly = 1 and d.pe is not null and coalesce(d.plan_id, 0) = 0
                       and (p.end_dt < least(d.l, d.pe)
                            or d.charge_plan_group_id in (select mg.charge_plan_group_id from moving mg)
                               and exists (select 1 from charge_plans p2
                                        where p2.charge_plan_group_id = d.charge_plan_group_id
                                          and p2.begin_dt > d.f and p2.begin_dt <= least(d.l, d.pe)))
                  then (select coalesce(sum(pd.qty_sum), 0) * d.k
                          from generate_series(d.f, least(d.l, d.pe), interval '1 day') dd
                          cross join lateral (
                                 select p3.qty_sum
                                   from charge_plans p3
                                  where p3.charge_plan_group_id = d.charge_plan_group_id
                                    and p3.begin_dt <= dd and (p3.end_dt is null or p3.end_dt >= dd)
                                    and (d.use_wires = 0
                                         or bvx_periodic.counted_wires(d.service_group_id, d.wire_type_list,
                                                                       d.wire_subtype_list, dd)
                                            between coalesce(p3.wires_from, 0) and coalesce(p3.wires_till, 9999))
                                  order by p3.begin_dt desc
                                  limit 1) pd
                         where not exists (select 1 from locked_services lk
                                            where lk.service_id = d.service_id and lk.begin_dt <= dd
                                              and (lk.end_dt is null
                                                   or lk.end_dt >= dd + interval '1 day' - interval '1 second')))
             end as by_days,
             case when not exists (select 1 from locked_services lk where lk.service_id = d.service_id)
                  then extract(day from least(d.l, coalesce(d.pe, d.l)) - d.f)::bigint + 1
                  else (select count(*) from generate_series(d.f, least(d.l, coalesce(d.pe, d.l)), interval '1 day') dd
                         where not exists (select 1 from locked_services lk
                                            where lk.service_id = d.service_id and lk.begin_dt <= dd
                                              and (lk.end_dt is null
                                                   or lk.end_dt >= dd + interval '1 day' - interval '1 second')))
             end as days
        from due d
        cross join lateral (
               select p.qty_sum, p.can_charge_partly, p.end_dt
                 from charge_plans p
                where p.charge_plan_group_id = d.charge_plan_group_id
                  and (coalesce(d.plan_id, 0) = 0 or p.charge_plan_id = d.plan_id)
                  and p.begin_dt <= d.f and (p.end_dt is null or p.end_dt >= d.f)
                  and (d.use_wires = 0
                       or bvx_periodic.counted_wires(d.service_group_id, d.wire_type_list, d.wire_subtype_list, d.f)
                          between coalesce(p.wires_from, 0) and coalesce(p.wires_till, 9999))
                order by p.begin_dt desc
                limit 1) p
       where p.qty_sum is not null
      -- Not flattened: a filter on the days pushed into the scan would count them again.
      offset 0),
    -- Daily charges: one per day in force and not locked, up to the job's day; a monthly plan's
    -- days are the differences of its running share, so that they add up to the month's.
    -- Only the columns the days need: each service's days are many rows.
    dsrv as materialized (
      select v.service_id, v.service_group_id, v.k, v.plan_id, v.charge_plan_group_id, v.period, v.use_wires,
             v.wire_type_list, v.wire_subtype_list, greatest(m, v.b) as d0,
             least(m_end, coalesce(v.e, m_end), coalesce(a_upto, m_end)) as d1,
             exists (select 1 from locked_services lk where lk.service_id = v.service_id) as locked
        from srv v
       where v.daily),
    -- A daily service whose plans give it one plan over all its days of the month (resources not
    -- counted) takes that plan for each of them; the others look each day's up.
    whole as materialized (
      select v.service_id, min(p.charge_plan_id) as charge_plan_id
        from dsrv v
        join charge_plans p
          on p.charge_plan_group_id = v.charge_plan_group_id
         and (coalesce(v.plan_id, 0) = 0 or p.charge_plan_id = v.plan_id)
         and p.begin_dt <= v.d1 and (p.end_dt is null or p.end_dt >= v.d0)
       where v.use_wires = 0
       group by v.service_id
      having count(*) = 1 and bool_and(p.begin_dt <= v.d0 and (p.end_dt is null or p.end_dt >= v.d1))),
    -- The days of the others: a service never locked counts its days as they come, the others
    -- count those not locked.
    days as (
      select v.*, d.d as day, d.nth
        from dsrv v
        cross join lateral generate_series(v.d0, v.d1, interval '1 day') with ordinality d(d, nth)
       where not v.locked and v.service_id not in (select w.service_id from whole w)
      union all
      select v.*, d as day, row_number() over (partition by v.service_id order by d) as nth
        from dsrv v
        cross join lateral generate_series(v.d0, v.d1, interval '1 day') d
       where v.locked
         and not exists (select 1 from locked_services lk
                          where lk.service_id = v.service_id and lk.begin_dt <= d
                            and (lk.end_dt is null or lk.end_dt >= d + interval '1 day' - interval '1 second'))),
    dpriced as (
      -- One plan all month and never locked: priced once, its days made from the price.
      select v.service_id, d.d as day, v.period, d.nth, p.qty_sum * v.k as price
        from dsrv v
        join whole w on w.service_id = v.service_id
        join charge_plans p on p.charge_plan_id = w.charge_plan_id
        cross join lateral generate_series(v.d0, v.d1, interval '1 day') with ordinality d(d, nth)
       where not v.locked and p.qty_sum is not null
      union all
      select d.service_id, d.day, d.period, d.nth, p.qty_sum * d.k as price
        from days d
        join whole w on w.service_id = d.service_id
        join charge_plans p on p.charge_plan_id = w.charge_plan_id
       where p.qty_sum is not null
      union all
      select d.service_id, d.day, d.period, d.nth, p.qty_sum * d.k as price
        from days d
        cross join lateral (
               select p.qty_sum
                 from charge_plans p
                where p.charge_plan_group_id = d.charge_plan_group_id
                  and (coalesce(d.plan_id, 0) = 0 or p.charge_plan_id = d.plan_id)
                  and p.begin_dt <= d.day and (p.end_dt is null or p.end_dt >= d.day)
                  and (d.use_wires = 0
                       or bvx_periodic.counted_wires(d.service_group_id, d.wire_type_list, d.wire_subtype_list, d.day)
                          between coalesce(p.wires_from, 0) and coalesce(p.wires_till, 9999))
                order by p.begin_dt desc
                limit 1) p
       where p.qty_sum is not null and d.service_id not in (select w.service_id from whole w)),
    charges as (
      select x.service_id, greatest(x.ps, m) as oper_dt, case when x.period = 'ANY' then x.f else x.ps end as date_from,
             coalesce(x.pe, x.f) as date_to,
             round(case when x.by_days is not null then x.by_days / (extract(day from x.pe - x.ps)::bigint + 1)
                        else x.price * case when x.partly = 1 and x.pe is not null
                                            then x.days::numeric / (extract(day from x.pe - x.ps)::bigint + 1)
                                            else 1 end end, 2) as amount
        from priced x
       where x.days > 0 and coalesce(x.by_days, 1) <> 0
      union all
      select x.service_id, x.day, x.day, x.day,
             case when x.period = 'DD' then round(x.price, 2)
                  else round(x.price * x.nth / v_all, 2) - round(x.price * (x.nth - 1) / v_all, 2) end
        from dpriced x),
    -- The journal says what is due: missing charges made, unbilled ones brought up to date, and
    -- (when the whole month is worked) unbilled ones no longer due taken away. A billed charge
    -- changes only by a recount, which reverses it. One full join of the month's live charges
    -- with the due ones says which (a join that can only be hashed or merged).
    cmp as materialized (
      select coalesce(d.service_id, l.service_id) as service_id, coalesce(d.date_from, l.date_from) as date_from,
             l.soper_id, d.oper_dt, d.date_to, d.amount,
             case when l.soper_id is null then 'I' when l.billed then null when d.service_id is null then 'D'
                  when l.amount <> d.amount or l.date_to is distinct from d.date_to or l.oper_dt <> d.oper_dt then 'U'
             end as act
        from (select o.soper_id, o.service_id, o.date_from, o.date_to, o.amount, o.oper_dt,
                     (o.bill_id is not null or o.bill_entry_id is not null) as billed
                from soper o
               where o.oper_kind = 'P' and o.storno_of is null and o.storned_by is null
                 and o.oper_dt >= m and o.oper_dt < m_end + interval '1 day'
                 and (a_service_id is null or o.service_id = a_service_id)
                 and (a_groups is null
                      or o.service_id in (select x.service_id from services x where x.service_group_id = any (a_groups)))) l
        full join charges d on d.service_id = l.service_id and d.date_from = l.date_from),
    ins as (
      insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount)
      select c.service_id, c.oper_dt, 'P', c.date_from, c.date_to, c.amount
        from cmp c
       where c.act = 'I'
      returning 1),
    upd as (
      update soper o
         set amount = c.amount, date_to = c.date_to, oper_dt = c.oper_dt, update_dt = localtimestamp(0)
        from cmp c
       where o.soper_id = c.soper_id and c.act = 'U'
      returning 1),
    del as (
      delete from soper o
       using cmp c
       where a_upto is null and o.soper_id = c.soper_id and c.act = 'D'
         -- Those of plans priced by their statistics are made below.
         and not exists (select 1
                           from services s
                           join service_types st on st.service_type_id = s.service_type_id
                           cross join lateral bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id,
                                                                       st.accounting_type, s.table_id, s.subtable_id,
                                                                       greatest(m, date_trunc('day', s.begin_dt))) src
                           join charge_plan_groups g on g.charge_plan_group_id = src.group_id
                          where s.service_id = c.service_id and (g.stat_type is not null or g.accounting_type = 'S'))
      returning 1)
    select (select count(*) from ins) + (select count(*) from upd) + (select count(*) from del) into v_n;
  end if;
  if a_upto is not null then
    return v_n;
  end if;
  v_n := v_n + bvx_periodic.create_stat_charges_of(a_month, a_groups, a_service_id);
  -- The traffic the plans include is shared out again over the month's records: also where a
  -- plan no longer includes any, so that those records get their full price back.
  perform bvx_periodic.apply_prepaid(array_agg(k.g), array_agg(m))
     from (select s.service_group_id as g
             from (select distinct cp.charge_plan_group_id
                     from prepaid_service_types t join charge_plans cp on cp.charge_plan_id = t.charge_plan_id) pg
             join services s on s.table_id = pg.charge_plan_group_id
             join service_types st on st.service_type_id = s.service_type_id
             join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
            where (a_groups is null or s.service_group_id = any (a_groups))
              and (a_service_id is null or s.service_id = a_service_id)
           union
           select ts.service_group_id
             from billing_calls c
             join services ts on ts.service_id = c.service_id
            where c.prepaid_value <> 0 and c.call_dt >= m and c.call_dt < m + interval '1 month'
              and (a_groups is null or ts.service_group_id = any (a_groups))
              and (a_service_id is null
                   or ts.service_group_id = (select x.service_group_id from services x where x.service_id = a_service_id))) k;
  return v_n;
end
$$;

create or replace function bvx_periodic.make_charges(a_month timestamp, a_service_group_id bigint, a_service_id bigint,
                                                     a_upto timestamp default null)
returns bigint
language sql
as $$
  select bvx_periodic.make_charges_of(a_month, case when a_service_group_id is not null then array[a_service_group_id] end,
                                      a_service_id, a_upto)
$$;

-- The charges of a month as billing makes them: every kind, whole month.
create or replace function bvx_periodic.create_month_charges(a_month timestamp, a_service_group_id bigint,
                                                             a_service_id bigint)
returns bigint
language sql
as $$
  select bvx_periodic.make_charges(a_month, a_service_group_id, a_service_id, null)
$$;

revoke execute on function bvx_periodic.create_month_charges(timestamp, bigint, bigint) from public, brovix_staff;

revoke execute on function bvx_periodic.make_charges(timestamp, bigint, bigint, timestamp),
  bvx_periodic.make_charges_of(timestamp, bigint[], bigint, timestamp),
  bvx_periodic.charge_services(timestamp, bigint, bigint, boolean, bigint),
  bvx_periodic.charge_services_of(timestamp, bigint[], bigint, boolean, bigint) from public, brovix_staff;
