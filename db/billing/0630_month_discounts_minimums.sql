-- The discounts of a month (all service groups, one group, or the group of one service), per
-- service group: the month's, and in the last month of a quarter or a year once it is over,
-- that period's too (bvx_periodic.plan_periods, bvx_periodic.group_discounts). Each discount
-- service in force takes its plan from its plan group (or its group's package); the statistics
-- of its plan's collected ('0') service types in the plan's currency (stat type 'S': the charges
-- of kinds P and U, net of stornos; 'M': the measured volume of the usage, in the method's unit)
-- are combined by the plan's group_func; its method gives the discount, which is spread by the
-- plan's sort_type over the group's services of the discounted ('1') types, each at most what
-- it is charged. Every service of the group then has one operation of kind D for the month
-- (date_from and oper_dt the month's first day, date_to its last) with the negated sum, or none,
-- and one for each longer period ending with it (subtype 'Q' or 'Y'). A group that has a plan it
-- cannot compute (a method or formula that gives no value, no period, a statistics type not
-- counted here, a plan group private to another service group) keeps that period's operations
-- as they are, and the event log says which. Returns the operations changed.
create or replace function bvx_periodic.apply_discounts(a_month timestamp, a_service_group_id bigint,
                                                        a_service_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  sg bigint;
begin
  if a_service_id is not null then
    select s.service_group_id into sg from services s where s.service_id = a_service_id;
    if sg is null or sg is distinct from coalesce(a_service_group_id, sg) then
      return 0;
    end if;
  end if;
  return bvx_periodic.book_discounts(a_month, coalesce(sg, a_service_group_id), '{M,Q,Y}');
end
$$;

-- The discounts of the periods of kinds a_kinds (plan_periods) that end with a month. The
-- groups are computed together one period at a time, the shorter first (a longer period's
-- discount takes what the shorter ones left), and only the operations that differ from what is
-- due are written.
create or replace function bvx_periodic.book_discounts(a_month timestamp, a_service_group_id bigint, a_kinds char[])
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  v_first timestamp := (select min(pp.f) from bvx_periodic.plan_periods(a_month) pp);
  v_group bigint := a_service_group_id;
  v_groups bigint[];
  per record;
  r record;
  v_pi bigint[] := '{}';
  v_pt text[] := '{}';
  v_sid bigint[] := '{}';
  v_amt numeric[] := '{}';
  v_rem text[] := '{}';
  v_k bigint;
  v_n bigint := 0;
  v_label text;
begin
  if a_month is null then
    perform raise_application_error(-20995, 'Не задан месяц скидок');
  end if;
  v_groups := bvx_periodic.plan_groups(m, v_first, v_group, 'DISCOUNT_PLANS', 'D');
  -- Two runs over one group and month would each spread its discount.
  perform bvx_periodic.hold_month(array[m], case when v_group is not null then v_groups end);

  for per in select pp.*, row_number() over (order by pp.f desc) as k
               from bvx_periodic.plan_periods(m) pp where pp.kind = any (a_kinds) order by pp.f desc loop
    -- A quarter's or a year's statistics are whole once it is over.
    continue when per.kind <> 'M' and per.n > localtimestamp(0);
    -- Once a period, not once an operation.
    v_label := bvx_periodic.period_label(per.kind, per.f);
    for r in
      -- The groups of the plainest form by one statement, the others one by one.
      with plain as materialized (select * from bvx_periodic.plain_discounts(v_groups, per.f, per.n, per.kind)),
      -- Whether a group is worked now (good) is a column of its own: the planner takes a column
      -- as true for half the rows, a test of two for a few, and then loops over every group for
      -- each operation there is.
      res as materialized (
        select u.i, u.g, x.sids, x.wants, x.plans, x.problem, false as waits, x.problem is null as good
          from unnest(v_groups) with ordinality u(g, i) join plain x on x.g = u.g
        union all
        select u.i, u.g, d.sids, d.wants, d.plans, d.problem, d.waits, d.problem is null and not d.waits
          from unnest(v_groups) with ordinality u(g, i)
          cross join lateral bvx_periodic.group_discounts(u.g, per.f, per.n, per.kind) d
         where not exists (select 1 from plain x where x.g = u.g)),
      ok as (select * from res where good),
      want as (
        select x.i, x.g, x.plans, w.sid, max(w.want) as want
          from ok x cross join lateral unnest(x.sids, x.wants) w(sid, want)
         where w.want > 0
         group by x.i, x.g, x.plans, w.sid),
      -- The live operations of the period, and whether each says what is due.
      live as (
        select x.i, x.g, x.plans, o.service_id as sid,
               coalesce(bool_and(w.sid is not null and o.amount = -w.want
                                 and o.date_to is not distinct from per.n - interval '1 day'
                                 and o.value_sum is null and o.tvalue_sum is null and o.p_tvalue_sum is null
                                 and o.cnt_sum is null), false) as same
          from ok x
          join services s on s.service_group_id = x.g
          join soper o on o.service_id = s.service_id and o.oper_kind = 'D'
                      and o.oper_subtype is not distinct from per.subtype and o.date_from = per.f
                      and o.storno_of is null and o.storned_by is null
          left join want w on w.sid = o.service_id
         group by x.i, x.g, x.plans, o.service_id)
      select x.i, x.g, x.problem, null::bigint as sid, null::numeric as want, null::text as plans, false as fresh
        from res x where x.problem is not null
      union all
      select coalesce(w.i, l.i), coalesce(w.g, l.g), null, coalesce(w.sid, l.sid), coalesce(w.want, 0),
             coalesce(w.plans, l.plans), l.sid is null
        from want w full join live l on l.sid = w.sid
       where l.sid is null or not l.same
       order by 1, 4 nulls first
    loop
      if r.problem is not null then
        v_pi := v_pi || (r.i * 10 + per.k);
        v_pt := v_pt || format('группа услуг %s%s (%s)', r.g, v_label, r.problem);
        continue;
      end if;
      -- A new operation is written with the others below; one there is goes through set_oper.
      if r.fresh then
        v_sid := v_sid || r.sid;
        v_amt := v_amt || -r.want;
        v_rem := v_rem || left('Скидка' || v_label || ' по плану ' || r.plans, 256);
        continue;
      end if;
      v_n := v_n + bvx_money.set_oper(r.sid, 'D', per.subtype, per.f, per.n - interval '1 day', m,
                                      case when r.want > 0 then -r.want end, null, null, null, null,
                                      left('Скидка' || v_label || ' по плану ' || r.plans, 256));
    end loop;
    insert into soper (service_id, oper_dt, oper_kind, oper_subtype, date_from, date_to, amount, remark)
    select x.sid, m, 'D', per.subtype, per.f, per.n - interval '1 day', x.amt, x.rem
      from unnest(v_sid, v_amt, v_rem) x(sid, amt, rem) order by x.sid;
    get diagnostics v_k = row_count;
    v_n := v_n + v_k;
    v_sid := '{}'; v_amt := '{}'; v_rem := '{}';
  end loop;
  if cardinality(v_pt) > 0 then
    -- Listed by group, then period, as they come.
    v_pt := array(select x.t from unnest(v_pi, v_pt) x(i, t) order by x.i);
    call write_event_log('RPERIODIC_SERVICES', 1, 'DISCOUNTS',
                         format('Скидки за %s не рассчитаны для %s групп услуг: %s', to_char(m, 'MM.YYYY'),
                                cardinality(v_pt), array_to_string(v_pt[1:20], '; ')));
    raise warning 'Скидки за % не рассчитаны для % групп услуг: %', to_char(m, 'MM.YYYY'), cardinality(v_pt),
      array_to_string(v_pt[1:20], '; ');
  end if;
  return v_n;
end
$$;

-- The minimum-payment top-ups of a month that is over (all service groups or one), per service
-- group: the month's, and in the last month of a quarter or a year that period's too
-- (bvx_periodic.group_minimums). The operations are of kind N, one per service and period
-- (subtype 'Q' or 'Y' for the longer ones, dated as the discounts are). A group charged by job
-- waits for its calculation day in the next month. Returns the operations changed; plans that
-- cannot be computed are reported as the discounts are.
create or replace function bvx_periodic.apply_minimums(a_month timestamp, a_service_group_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return bvx_periodic.book_minimums(a_month, a_service_group_id, '{M,Q,Y}');
end
$$;

-- The minimum top-ups of the periods of kinds a_kinds (plan_periods) that end with a month, the
-- groups computed together one period at a time; only the operations that differ from what is
-- due are written.
create or replace function bvx_periodic.book_minimums(a_month timestamp, a_service_group_id bigint, a_kinds char[])
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  v_first timestamp := (select min(pp.f) from bvx_periodic.plan_periods(a_month) pp);
  v_groups bigint[];
  per record;
  r record;
  v_pi bigint[] := '{}';
  v_pt text[] := '{}';
  v_sid bigint[] := '{}';
  v_amt numeric[] := '{}';
  v_rem text[] := '{}';
  v_k bigint;
  v_n bigint := 0;
  v_label text;
begin
  if a_month is null then
    perform raise_application_error(-20995, 'Не задан месяц минимальных платежей');
  end if;
  -- The shortfall of a month is known only once its charges are whole.
  if m + interval '1 month' > localtimestamp(0) then
    return 0;
  end if;
  v_groups := bvx_periodic.plan_groups(m, v_first, a_service_group_id, 'MINPAYMT_PLANS', 'N');
  perform bvx_periodic.hold_month(array[m], case when a_service_group_id is not null then v_groups end);

  for per in select pp.*, row_number() over (order by pp.f desc) as k
               from bvx_periodic.plan_periods(m) pp where pp.kind = any (a_kinds) order by pp.f desc loop
    v_label := bvx_periodic.period_label(per.kind, per.f);
    for r in
      -- The groups of the plainest form by one statement, the others one by one.
      with plain as materialized (select * from bvx_periodic.plain_minimums(v_groups, per.f, per.n, per.kind)),
      -- Whether a group is worked now (good) is a column of its own: the planner takes a column
      -- as true for half the rows, a test of two for a few, and then loops over every group for
      -- each operation there is.
      res as materialized (
        select u.i, u.g, x.osid, x.oamt, x.plans, null::text as problem, false as waits, true as good
          from unnest(v_groups) with ordinality u(g, i) join plain x on x.g = u.g
        union all
        select u.i, u.g, d.osid, d.oamt, d.plans, d.problem, d.waits, d.problem is null and not d.waits
          from unnest(v_groups) with ordinality u(g, i)
          cross join lateral bvx_periodic.group_minimums(u.g, per.f, per.n, per.kind) d
         where not exists (select 1 from plain x where x.g = u.g)),
      ok as (select * from res where good),
      want as (
        select x.i, x.g, x.plans, w.sid, sum(w.amt) as amt
          from ok x cross join lateral unnest(x.osid, x.oamt) w(sid, amt)
         group by x.i, x.g, x.plans, w.sid),
      live as (
        select x.i, x.g, x.plans, o.service_id as sid,
               coalesce(bool_and(coalesce(w.amt, 0) <> 0 and o.amount = w.amt
                                 and o.date_to is not distinct from per.n - interval '1 day'
                                 and o.value_sum is null and o.tvalue_sum is null and o.p_tvalue_sum is null
                                 and o.cnt_sum is null), false) as same
          from ok x
          join services s on s.service_group_id = x.g
          join soper o on o.service_id = s.service_id and o.oper_kind = 'N'
                      and o.oper_subtype is not distinct from per.subtype and o.date_from = per.f
                      and o.storno_of is null and o.storned_by is null
          left join want w on w.sid = o.service_id
         group by x.i, x.g, x.plans, o.service_id)
      select x.i, x.g, x.problem, null::bigint as sid, null::numeric as amt, null::text as plans, false as fresh
        from res x where x.problem is not null
      union all
      select coalesce(w.i, l.i), coalesce(w.g, l.g), null, coalesce(w.sid, l.sid), coalesce(w.amt, 0),
             coalesce(w.plans, l.plans), l.sid is null
        from want w full join live l on l.sid = w.sid
       where (l.sid is null and w.amt <> 0) or not l.same
       order by 1, 4 nulls first
    loop
      if r.problem is not null then
        v_pi := v_pi || (r.i * 10 + per.k);
        v_pt := v_pt || format('группа услуг %s%s (%s)', r.g, v_label, r.problem);
        continue;
      end if;
      if r.fresh then
        v_sid := v_sid || r.sid;
        v_amt := v_amt || r.amt;
        v_rem := v_rem || left('Минимальный платёж' || v_label || ' по плану ' || r.plans, 256);
        continue;
      end if;
      v_n := v_n + bvx_money.set_oper(r.sid, 'N', per.subtype, per.f, per.n - interval '1 day', m, nullif(r.amt, 0),
                                      null, null, null, null,
                                      left('Минимальный платёж' || v_label || ' по плану ' || r.plans, 256));
    end loop;
    insert into soper (service_id, oper_dt, oper_kind, oper_subtype, date_from, date_to, amount, remark)
    select x.sid, m, 'N', per.subtype, per.f, per.n - interval '1 day', x.amt, x.rem
      from unnest(v_sid, v_amt, v_rem) x(sid, amt, rem) order by x.sid;
    get diagnostics v_k = row_count;
    v_n := v_n + v_k;
    v_sid := '{}'; v_amt := '{}'; v_rem := '{}';
  end loop;
  if cardinality(v_pt) > 0 then
    v_pt := array(select x.t from unnest(v_pi, v_pt) x(i, t) order by x.i);
    call write_event_log('RPERIODIC_SERVICES', 1, 'MINIMUMS',
                         format('Доплаты до минимального платежа за %s не рассчитаны для %s групп услуг: %s',
                                to_char(m, 'MM.YYYY'), cardinality(v_pt), array_to_string(v_pt[1:20], '; ')));
    raise warning 'Доплаты до минимального платежа за % не рассчитаны для % групп услуг: %', to_char(m, 'MM.YYYY'),
      cardinality(v_pt), array_to_string(v_pt[1:20], '; ');
  end if;
  return v_n;
end
$$;

-- What the recount of a queued row of jt_rperiodic_services does, after the row's charges were
-- made again, to the discounts and minimum top-ups of the months that begin in its period (and
-- of the quarters and years those months belong to, once over, which the log does not list): the
-- discounts of its service groups are applied again ('C', 'R'), or taken away ('D') when the row
-- names a discount service or no service at all (a 'D' of another service applies them again:
-- its charges shrank); the minimum top-ups follow. The event log gets what it changed whenever
-- its groups have discount or minimum-payment services or operations. Returns the operations
-- changed.
create or replace function bvx_periodic.recalc_discounts(a_from timestamp, a_to timestamp, a_oper_type char,
                                                         a_service_group_id bigint, a_service_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_group bigint := a_service_group_id;
  v_remove boolean;
  m timestamp;
  r record;
  v_disc bigint := 0;
  v_mins bigint := 0;
  v_months text;
begin
  if a_service_id is not null then
    select s.service_group_id into v_group
      from services s
     where s.service_id = a_service_id and (a_service_group_id is null or s.service_group_id = a_service_group_id);
    if v_group is null then
      return 0;
    end if;
  end if;
  if not exists (select 1
                   from services s
                   join service_types st on st.service_type_id = s.service_type_id
                   join accounting_types a on a.accounting_type = st.accounting_type
                                          and upper(a.table_name) in ('DISCOUNT_PLANS', 'MINPAYMT_PLANS')
                  where v_group is null or s.service_group_id = v_group)
     and not exists (select 1
                       from soper o
                       join services s on s.service_id = o.service_id
                      where o.oper_kind in ('D', 'N')
                        and o.date_to >= date_trunc('month', a_from) and o.date_from <= a_to
                        and (v_group is null or s.service_group_id = v_group)) then
    return 0;
  end if;
  v_remove := a_oper_type = 'D'
              and (a_service_id is null
                   or exists (select 1
                                from services s
                                join service_types st on st.service_type_id = s.service_type_id
                                join accounting_types a on a.accounting_type = st.accounting_type
                                                       and upper(a.table_name) = 'DISCOUNT_PLANS'
                               where s.service_id = a_service_id));
  -- The months of the row, and the last months of the quarters and years they belong to, once
  -- over: a changed January changes the first quarter's discount too.
  for m in select g from generate_series(date_trunc('month', a_from), a_to, interval '1 month') g
            where g >= date_trunc('day', a_from) loop
    if v_remove then
      for r in select o.service_id, o.oper_subtype, o.date_from
                 from soper o
                 join services s on s.service_id = o.service_id
                where o.oper_kind = 'D' and o.storno_of is null and o.storned_by is null
                  and ((o.oper_subtype is null and o.date_from = m)
                       or (o.oper_subtype in ('Q', 'Y') and o.date_to = m + interval '1 month' - interval '1 day'))
                  and (v_group is null or s.service_group_id = v_group)
                order by o.service_id, o.date_from loop
        v_disc := v_disc + bvx_money.set_oper(r.service_id, 'D', r.oper_subtype, r.date_from, null, m, null);
      end loop;
    else
      v_disc := v_disc + bvx_periodic.apply_discounts(m, v_group, null);
    end if;
    v_mins := v_mins + bvx_periodic.apply_minimums(m, v_group);
    v_months := concat_ws(', ', v_months, to_char(m, 'MM.YYYY'));
  end loop;
  -- A changed month changes the quarter and the year it belongs to, once they are over.
  for m in select distinct e.e
             from generate_series(date_trunc('month', a_from), a_to, interval '1 month') g
             cross join lateral (values (date_trunc('quarter', g) + interval '2 months'),
                                        (date_trunc('year', g) + interval '11 months')) e(e)
            where g >= date_trunc('day', a_from) and e.e > a_to and e.e + interval '1 month' <= localtimestamp(0)
            order by 1 loop
    v_disc := v_disc + bvx_periodic.book_discounts(m, v_group, '{Q,Y}');
    v_mins := v_mins + bvx_periodic.book_minimums(m, v_group, '{Q,Y}');
  end loop;
  call write_event_log('RPERIODIC_SERVICES', 2, 'DISCOUNTS',
                       format('Перерасчет скидок за %s%s: операций скидок изменено %s, доплат до минимального платежа %s',
                              coalesce(v_months, '-'),
                              case when v_group is not null then format(' (группа услуг %s)', v_group) else '' end,
                              v_disc, v_mins));
  return v_disc + v_mins;
end
$$;

revoke execute on function bvx_periodic.method_params(varchar),
                           bvx_periodic.eval_formula(varchar, numeric, numeric, numeric[]),
                           bvx_periodic.discount_value(bigint, numeric, varchar),
                           bvx_periodic.spread_discount(numeric, numeric[], char),
                           bvx_periodic.apply_discounts(timestamp, bigint, bigint),
                           bvx_periodic.apply_minimums(timestamp, bigint),
                           bvx_periodic.book_discounts(timestamp, bigint, char[]),
                           bvx_periodic.book_minimums(timestamp, bigint, char[]),
                           bvx_periodic.recalc_discounts(timestamp, timestamp, char, bigint, bigint)
  from public, brovix_staff;
