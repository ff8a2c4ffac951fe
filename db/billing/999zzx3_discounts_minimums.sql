-- The discounts of a month (all service groups, one group, or the group of one service), per
-- service group. Each discount service in force takes its plan from its plan group (or its
-- group's package), the latest plan of it in force in the month; the month's value of each
-- collected ('0') service type of the group's services in the plan's currency (stat type 'S':
-- the charges of kinds P and U, net of stornos; 'M': the measured volume of the usage, in the
-- method's unit) is combined by the plan's group_func (S sum, M maximum, N minimum); its
-- method gives the discount, which is spread by the plan's sort_type over the group's services
-- of the discounted ('1') types, each at most what it is charged in the month (P and U) less
-- what earlier discount services of the group gave it. Every service of the group then has one
-- operation of kind D for the month (date_from and oper_dt the month's first day, date_to its
-- last) with the negated sum, or none. A group that has a plan it cannot compute (a method or
-- formula that gives no value, a period other than the month, a statistics type not counted
-- here, a discount counted for each day apart, a plan group private to another service group) keeps
-- its operations as they are, and the event log says which. Returns the operations changed.
create or replace function bvx_periodic.apply_discounts(a_month timestamp, a_service_group_id bigint,
                                                        a_service_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
  v_group bigint := a_service_group_id;
  v_groups bigint[];
  sg bigint;
  d record;
  r record;
  v_sids bigint[];
  v_caps numeric[];
  v_want numeric[];
  v_idx int[];
  v_parts numeric[];
  v_stat char(1);
  v_x numeric;
  v_total numeric;
  v_plans text;
  v_problem text;
  v_problems text[] := '{}';
  v_n bigint := 0;
  k int;
begin
  if a_month is null then
    perform raise_application_error(-20995, 'Не задан месяц скидок');
  end if;
  if a_service_id is not null then
    select s.service_group_id into sg from services s where s.service_id = a_service_id;
    if sg is null or sg is distinct from coalesce(v_group, sg) then
      return 0;
    end if;
    v_group := sg;
  end if;
  v_groups := array(
    select s.service_group_id
      from services s
      join service_types st on st.service_type_id = s.service_type_id
      join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'DISCOUNT_PLANS'
     where s.is_active = 1 and s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
       and (v_group is null or s.service_group_id = v_group)
    union
    select s.service_group_id
      from soper o
      join services s on s.service_id = o.service_id
     where o.oper_kind = 'D' and o.oper_subtype is null and o.date_from = m and o.storno_of is null
       and o.storned_by is null and (v_group is null or s.service_group_id = v_group)
     order by 1);
  -- Two runs over one group and month would each spread its discount; 256 buckets keep the lock
  -- table small on a run over all groups, taken in one order.
  perform pg_advisory_xact_lock(hashtext('bvx_periodic.apply_discounts'), b.bucket)
     from (select distinct hashtext(g || '@' || m) & 255 as bucket from unnest(v_groups) g) b
    order by b.bucket;

  foreach sg in array v_groups loop
    select coalesce(array_agg(x.service_id order by x.service_id), '{}'),
           coalesce(array_agg(x.charged order by x.service_id), '{}')
      into v_sids, v_caps
      -- What a service is charged after its promotion bonuses caps the discount it can take.
      from (select o.service_id, greatest(sum(o.amount), 0) as charged
              from services s
              join soper o on o.service_id = s.service_id and o.oper_kind in ('P', 'U', 'B')
                          and o.oper_dt >= m and o.oper_dt < m_next
             where s.service_group_id = sg
             group by o.service_id) x;
    v_want := array_fill(0::numeric, array[cardinality(v_sids)]);
    v_problem := null;
    v_plans := null;
    for d in
      select s.service_id, coalesce(g.currency, s.currency) as currency, g.discount_plan_group_id, g.stat_type,
             g.period, g.private_sg_id, g.is_auto, g.calc_day, p.discount_plan_id, p.discount_method_id,
             p.discount_method_params, p.group_func, p.sort_type, mt.value_type
        from services s
        join service_types st on st.service_type_id = s.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'DISCOUNT_PLANS'
        cross join lateral bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id, st.accounting_type,
                                                      s.table_id, s.subtable_id, greatest(m, date_trunc('day', s.begin_dt))) src
        join discount_plan_groups g on g.discount_plan_group_id = src.group_id
        join lateral (select p.*
                        from discount_plans p
                       where p.discount_plan_group_id = g.discount_plan_group_id
                         and (coalesce(src.plan_id, 0) = 0 or p.discount_plan_id = src.plan_id)
                         and p.begin_dt < m_next and (p.end_dt is null or p.end_dt >= m)
                       order by p.begin_dt desc, p.discount_plan_id desc
                       limit 1) p on true
        left join discount_methods mt on mt.discount_method_id = p.discount_method_id
       where s.service_group_id = sg and s.is_active = 1 and s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
       order by s.service_id
    loop
      v_stat := coalesce(d.stat_type, 'S');
      v_problem := case
        when d.period <> 'MM' then format('период группы планов %s не месяц', d.discount_plan_group_id)
        when d.is_auto = 1 and d.calc_day = -2 then format('группа планов %s считает каждый день отдельно',
                                                            d.discount_plan_group_id)
        when v_stat not in ('S', 'M') then format('тип статистики "%s" группы планов %s не считается',
                                                  v_stat, d.discount_plan_group_id)
        when d.private_sg_id is not null and d.private_sg_id <> sg then
          format('группа планов %s индивидуальна для группы услуг %s', d.discount_plan_group_id, d.private_sg_id)
      end;
      exit when v_problem is not null;
      select case d.group_func when 'M' then max(t.val) when 'N' then min(t.val) else sum(t.val) end into v_x
        from (select coalesce((select sum(case when v_stat = 'S' then o.amount else o.value_sum end)
                                 from services ts
                                 join soper o on o.service_id = ts.service_id and o.oper_dt >= m and o.oper_dt < m_next
                                             and (o.oper_kind = 'U' or (v_stat = 'S' and o.oper_kind = 'P'))
                                where ts.service_group_id = sg and ts.service_type_id = dt.service_type_id
                                  and ts.currency = d.currency), 0) as val
                from discount_service_types dt
               where dt.discount_plan_id = d.discount_plan_id and dt.is_disc_srv_type = '0') t;
      if v_stat = 'M' then
        v_x := v_x / bvx_tariff.unit_factor(d.value_type);
      end if;
      begin
        if v_x is null then
          raise exception 'у плана нет типов услуг для сбора статистики' using errcode = '22023';
        end if;
        v_total := greatest(round(bvx_periodic.discount_value(d.discount_method_id, v_x, d.discount_method_params), 2), 0);
      exception when data_exception then
        v_problem := format('план %s: %s', d.discount_plan_id, sqlerrm);
      end;
      exit when v_problem is not null;
      select coalesce(array_agg(u.i order by u.i), '{}') into v_idx
        from unnest(v_sids) with ordinality u(sid, i)
        join services ts on ts.service_id = u.sid
       where ts.currency = d.currency
         and ts.service_type_id in (select dt.service_type_id from discount_service_types dt
                                     where dt.discount_plan_id = d.discount_plan_id and dt.is_disc_srv_type = '1');
      v_parts := bvx_periodic.spread_discount(v_total, array(select v_caps[u.i] - v_want[u.i]
                                                               from unnest(v_idx) with ordinality u(i, n) order by u.n),
                                              d.sort_type);
      for k in 1 .. cardinality(v_idx) loop
        v_want[v_idx[k]] := v_want[v_idx[k]] + v_parts[k];
      end loop;
      if v_total > 0 and strpos(', ' || coalesce(v_plans, '') || ', ', ', ' || d.discount_plan_id || ', ') = 0 then
        v_plans := concat_ws(', ', v_plans, d.discount_plan_id);
      end if;
    end loop;
    if v_problem is not null then
      v_problems := v_problems || format('группа услуг %s (%s)', sg, v_problem);
      continue;
    end if;
    for r in
      select x.sid, max(x.want) as want
        from (select u.sid, u.want from unnest(v_sids, v_want) u(sid, want) where u.want > 0
              union all
              select o.service_id, 0
                from soper o
                join services s on s.service_id = o.service_id
               where s.service_group_id = sg and o.oper_kind = 'D' and o.oper_subtype is null and o.date_from = m
                 and o.storno_of is null and o.storned_by is null) x
       group by x.sid
       order by x.sid
    loop
      v_n := v_n + bvx_money.set_oper(r.sid, 'D', null, m, m_end, m, case when r.want > 0 then -r.want end,
                                      null, null, null, null, left('Скидка по плану ' || v_plans, 256));
    end loop;
  end loop;
  if cardinality(v_problems) > 0 then
    call write_event_log('RPERIODIC_SERVICES', 1, 'DISCOUNTS',
                         format('Скидки за %s не рассчитаны для %s групп услуг: %s', to_char(m, 'MM.YYYY'),
                                cardinality(v_problems), array_to_string(v_problems[1:20], '; ')));
    raise warning 'Скидки за % не рассчитаны для % групп услуг: %', to_char(m, 'MM.YYYY'), cardinality(v_problems),
      array_to_string(v_problems[1:20], '; ');
  end if;
  return v_n;
end
$$;

-- The minimum-payment top-ups of a month that is over (all service groups or one), per service
-- group. Each minimum-payment service in force takes its plan as the discount services do; the
-- plan's sum times the service's quantity and price coefficient, and with resource counting
-- times the number of the group's resources of the counted types on the month's (or the
-- service's) first day, is the minimum. The month's charges of each covered service type (kinds
-- P, U and D, net of stornos, of the group's services in the plan's currency) are combined by
-- the plan's group_func. Below the minimum, charge type 'M' tops the shortfall up on the
-- minimum-payment service; 'F' charges the whole minimum there and takes the covered services'
-- charges off them, so that again only the shortfall is added. A later minimum service of the
-- group sees what earlier ones took off. The operations are of kind N, one per service and
-- month. A group charged by job waits for its calculation day in the next month. Returns the
-- operations changed; plans that cannot be computed are reported as the discounts are.
create or replace function bvx_periodic.apply_minimums(a_month timestamp, a_service_group_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
  v_next_days int := extract(day from date_trunc('month', a_month) + interval '2 months' - interval '1 day')::int;
  v_groups bigint[];
  sg bigint;
  d record;
  r record;
  v_osid bigint[];
  v_oamt numeric[];
  v_csid bigint[];
  v_camt numeric[];
  v_min numeric;
  v_x numeric;
  v_plans text;
  v_wait boolean;
  v_problem text;
  v_problems text[] := '{}';
  v_n bigint := 0;
begin
  if a_month is null then
    perform raise_application_error(-20995, 'Не задан месяц минимальных платежей');
  end if;
  -- The shortfall of a month is known only once its charges are whole.
  if m_next > localtimestamp(0) then
    return 0;
  end if;
  v_groups := array(
    select s.service_group_id
      from services s
      join service_types st on st.service_type_id = s.service_type_id
      join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'MINPAYMT_PLANS'
     where s.is_active = 1 and s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
       and (a_service_group_id is null or s.service_group_id = a_service_group_id)
    union
    select s.service_group_id
      from soper o
      join services s on s.service_id = o.service_id
     where o.oper_kind = 'N' and o.oper_subtype is null and o.date_from = m and o.storno_of is null
       and o.storned_by is null and (a_service_group_id is null or s.service_group_id = a_service_group_id)
     order by 1);
  perform pg_advisory_xact_lock(hashtext('bvx_periodic.apply_minimums'), b.bucket)
     from (select distinct hashtext(g || '@' || m) & 255 as bucket from unnest(v_groups) g) b
    order by b.bucket;

  foreach sg in array v_groups loop
    v_osid := '{}';
    v_oamt := '{}';
    v_plans := null;
    v_wait := false;
    v_problem := null;
    for d in
      select s.service_id, coalesce(s.qty, 1) * s.price_cft as k, s.begin_dt, coalesce(g.currency, s.currency) as currency,
             g.minpaymt_plan_group_id, g.period, g.private_sg_id, g.is_auto, g.calc_day, g.charge_type, g.use_wires,
             g.wire_type_list, p.minpaymt_plan_id, p.qty_sum, p.group_func
        from services s
        join service_types st on st.service_type_id = s.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'MINPAYMT_PLANS'
        cross join lateral bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id, st.accounting_type,
                                                      s.table_id, s.subtable_id, greatest(m, date_trunc('day', s.begin_dt))) src
        join minpaymt_plan_groups g on g.minpaymt_plan_group_id = src.group_id
        join lateral (select p.*
                        from minpaymt_plans p
                       where p.minpaymt_plan_group_id = g.minpaymt_plan_group_id
                         and (coalesce(src.plan_id, 0) = 0 or p.minpaymt_plan_id = src.plan_id)
                         and p.begin_dt < m_next and (p.end_dt is null or p.end_dt >= m)
                       order by p.begin_dt desc, p.minpaymt_plan_id desc
                       limit 1) p on true
       where s.service_group_id = sg and s.is_active = 1 and s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
       order by s.service_id
    loop
      v_problem := case
        when d.period <> 'MM' then format('период группы планов %s не месяц', d.minpaymt_plan_group_id)
        when d.private_sg_id is not null and d.private_sg_id <> sg then
          format('группа планов %s индивидуальна для группы услуг %s', d.minpaymt_plan_group_id, d.private_sg_id)
        when not exists (select 1 from minpaymt_service_types mst where mst.minpaymt_plan_id = d.minpaymt_plan_id) then
          format('у плана %s нет типов услуг', d.minpaymt_plan_id)
      end;
      exit when v_problem is not null;
      v_wait := d.is_auto = 1 and m_next + (least(d.calc_day, v_next_days) - 1) * interval '1 day' > localtimestamp(0);
      exit when v_wait;
      v_min := round(d.qty_sum * d.k
                     * case when d.use_wires = 1
                            then bvx_periodic.counted_wires(sg, d.wire_type_list, null, greatest(m, date_trunc('day', d.begin_dt)))
                            else 1 end, 2);
      with cov as materialized (
        select ts.service_id, ts.service_type_id,
               coalesce((select sum(o.amount) from soper o
                          where o.service_id = ts.service_id and o.oper_kind in ('P', 'U', 'D')
                            and o.oper_dt >= m and o.oper_dt < m_next), 0)
               + coalesce((select sum(w.amt) from unnest(v_osid, v_oamt) w(sid, amt) where w.sid = ts.service_id), 0)
                 as charged
          from services ts
         where ts.service_group_id = sg and ts.currency = d.currency and ts.service_id <> d.service_id
           and ts.service_type_id in (select mst.service_type_id from minpaymt_service_types mst
                                       where mst.minpaymt_plan_id = d.minpaymt_plan_id))
      select (select case d.group_func when 'M' then max(t.val) when 'N' then min(t.val) else sum(t.val) end
                from (select coalesce((select sum(c.charged) from cov c where c.service_type_id = mst.service_type_id), 0)
                               as val
                        from minpaymt_service_types mst where mst.minpaymt_plan_id = d.minpaymt_plan_id) t),
             array(select c.service_id from cov c where c.charged > 0 order by c.service_id),
             array(select c.charged from cov c where c.charged > 0 order by c.service_id)
        into v_x, v_csid, v_camt;
      continue when v_x >= v_min;
      if d.charge_type = 'F' then
        v_osid := v_osid || d.service_id || v_csid;
        v_oamt := v_oamt || v_min || array(select -a from unnest(v_camt) a);
      else
        v_osid := v_osid || d.service_id;
        v_oamt := v_oamt || (v_min - v_x);
      end if;
      if strpos(', ' || coalesce(v_plans, '') || ', ', ', ' || d.minpaymt_plan_id || ', ') = 0 then
        v_plans := concat_ws(', ', v_plans, d.minpaymt_plan_id);
      end if;
    end loop;
    if v_problem is not null then
      v_problems := v_problems || format('группа услуг %s (%s)', sg, v_problem);
      continue;
    end if;
    continue when v_wait;
    for r in
      select x.sid, sum(x.amt) as amt
        from (select u.sid, u.amt from unnest(v_osid, v_oamt) u(sid, amt)
              union all
              select o.service_id, 0
                from soper o
                join services s on s.service_id = o.service_id
               where s.service_group_id = sg and o.oper_kind = 'N' and o.oper_subtype is null and o.date_from = m
                 and o.storno_of is null and o.storned_by is null) x
       group by x.sid
       order by x.sid
    loop
      v_n := v_n + bvx_money.set_oper(r.sid, 'N', null, m, m_end, m, nullif(r.amt, 0), null, null, null, null,
                                      left('Минимальный платёж по плану ' || v_plans, 256));
    end loop;
  end loop;
  if cardinality(v_problems) > 0 then
    call write_event_log('RPERIODIC_SERVICES', 1, 'MINIMUMS',
                         format('Доплаты до минимального платежа за %s не рассчитаны для %s групп услуг: %s',
                                to_char(m, 'MM.YYYY'), cardinality(v_problems), array_to_string(v_problems[1:20], '; ')));
    raise warning 'Доплаты до минимального платежа за % не рассчитаны для % групп услуг: %', to_char(m, 'MM.YYYY'),
      cardinality(v_problems), array_to_string(v_problems[1:20], '; ');
  end if;
  return v_n;
end
$$;

-- What the recount of a queued row of jt_rperiodic_services does, after the row's charges were
-- made again, to the discounts and minimum top-ups of the months that begin in its period: the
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
                      where o.oper_kind in ('D', 'N') and o.oper_subtype is null
                        and o.date_from >= date_trunc('month', a_from) and o.date_from <= a_to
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
  for m in select g from generate_series(date_trunc('month', a_from), a_to, interval '1 month') g
            where g >= date_trunc('day', a_from) loop
    if v_remove then
      for r in select o.service_id
                 from soper o
                 join services s on s.service_id = o.service_id
                where o.oper_kind = 'D' and o.oper_subtype is null and o.date_from = m
                  and o.storno_of is null and o.storned_by is null
                  and (v_group is null or s.service_group_id = v_group)
                order by o.service_id loop
        v_disc := v_disc + bvx_money.set_oper(r.service_id, 'D', null, m, null, m, null);
      end loop;
    else
      v_disc := v_disc + bvx_periodic.apply_discounts(m, v_group, null);
    end if;
    v_mins := v_mins + bvx_periodic.apply_minimums(m, v_group);
    v_months := concat_ws(', ', v_months, to_char(m, 'MM.YYYY'));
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
                           bvx_periodic.recalc_discounts(timestamp, timestamp, char, bigint, bigint)
  from public, brovix_staff;
