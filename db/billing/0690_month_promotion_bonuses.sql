-- Promotion bonuses become money in the service journal: one operation of kind B per service,
-- bonus kind and month, written through bvx_money.set_oper, so that a second run changes nothing
-- and a billed month that changed gets a storno and a new operation. Subtypes:
--   U  free minutes (bonus type M): the month's rated telephony records of the service group of
--      the bonus's service inside the bonus's [begin_dt, expire_dt), in time order, are covered
--      until the minutes run out. A bonus lands on the package or one-off service its action's
--      subscribers name, not on the lines that carry the calls, so the group's records count,
--      as they do for the traffic a charge plan includes;
--   H  months without periodic charge (H): a month whose first day lies in
--      [begin_dt, begin_dt + qty_units months) has its periodic charge matched;
--   R  gift service (R): the gifted service's periodic charge of a month whose first day lies in
--      [begin_dt, expire_dt), unless a month without charge already matches it;
--   C  money (C): once, in the month of begin_dt, the bonus amount in the service's currency.
-- A unit of bonus minutes is 60 seconds of what the subscriber pays for in a record: its rated
-- (rounded) value, its raw value when it has none, less the part the plan's included traffic took
-- (prepaid_value). Records that cost nothing use no minutes.
-- A discount bonus (L) is not applied: the action keeps its quantity fixed at 1 and stores no
-- size of the discount anywhere, so there is nothing to compute it from.

-- The minutes of the bonuses of a service group's services shared out over the group's rated
-- telephony records in time order, from the first bonus's begin until none is left: a record is
-- taken by the bonus expiring first, then by the next, so its share depends only on the records
-- before it and a month comes out the same whatever was loaded after it. Keeps rest_units of the
-- bonuses and gives per service holding a bonus the month's covered price (exact, rounded once,
-- all together never more than the group's usage of the month), seconds and records.
create or replace function bvx_periodic.bonus_minutes(a_service_group_id bigint, a_month timestamp)
returns table (o_service_id bigint, o_amount numeric, o_seconds numeric, o_calls bigint)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  v_bonus bigint[];
  v_owner bigint[];
  v_begin timestamp[];
  v_expire timestamp[];
  v_left numeric[];
  v_from timestamp;
  v_till timestamp;
  v_ids bigint[];
  v_k int[];
  v_price numeric[];
  v_secs numeric[];
  v_cnt bigint[];
  v_last bigint[];
  v_no bigint := 0;
  c record;
  k int;
  v_in boolean;
  v_rest numeric;
  v_take numeric;
  v_open boolean;
  v_cap numeric;
begin
  select array_agg(b.service_bonus_id order by coalesce(b.expire_dt, 'infinity'), b.begin_dt, b.service_bonus_id),
         array_agg(b.service_id order by coalesce(b.expire_dt, 'infinity'), b.begin_dt, b.service_bonus_id),
         array_agg(b.begin_dt order by coalesce(b.expire_dt, 'infinity'), b.begin_dt, b.service_bonus_id),
         array_agg(b.expire_dt order by coalesce(b.expire_dt, 'infinity'), b.begin_dt, b.service_bonus_id),
         array_agg(greatest(b.qty_units, 0) * 60 order by coalesce(b.expire_dt, 'infinity'), b.begin_dt,
                   b.service_bonus_id),
         min(b.begin_dt), max(coalesce(b.expire_dt, 'infinity'))
    into v_bonus, v_owner, v_begin, v_expire, v_left, v_from, v_till
    from brovix.service_bonuses b
    join brovix.ads_actions a on a.ads_action_id = b.ads_action_id
    join brovix.services s on s.service_id = b.service_id
   where s.service_group_id = a_service_group_id and a.bonus_type = 'M';
  if v_bonus is null then
    return;
  end if;
  v_ids := array(select distinct x from unnest(v_owner) x order by x);
  v_k := array(select array_position(v_ids, u.x) from unnest(v_owner) with ordinality u(x, n) order by u.n);
  v_price := array_fill(0::numeric, array[cardinality(v_ids)]);
  v_secs := v_price;
  v_cnt := array_fill(0::bigint, array[cardinality(v_ids)]);
  v_last := v_cnt;

  for c in
    select r.call_dt, r.cost, r.measure
      from (select r.call_id, r.call_dt, r.cost,
                   greatest(coalesce(r.rated_value, r.value) - r.prepaid_value, 0) as measure
              from brovix.services s
              join brovix.billing_calls r on r.service_id = s.service_id
             where s.service_group_id = a_service_group_id and r.call_dt >= v_from and r.call_dt < v_till
               and r.service_class = 'T' and r.cost > 0) r
     where r.measure > 0
     order by r.call_dt, r.call_id
  loop
    v_no := v_no + 1;
    v_in := c.call_dt >= m and c.call_dt < m_next;
    v_rest := c.measure;
    v_open := false;
    for i in 1 .. cardinality(v_bonus) loop
      if v_rest > 0 and v_left[i] > 0 and c.call_dt >= v_begin[i]
         and (v_expire[i] is null or c.call_dt < v_expire[i]) then
        v_take := least(v_rest, v_left[i]);
        v_left[i] := v_left[i] - v_take;
        v_rest := v_rest - v_take;
        if v_in then
          k := v_k[i];
          v_price[k] := v_price[k] + c.cost * v_take / c.measure;
          v_secs[k] := v_secs[k] + v_take;
          if v_last[k] <> v_no then
            v_cnt[k] := v_cnt[k] + 1;
            v_last[k] := v_no;
          end if;
        end if;
      end if;
      v_open := v_open or (v_left[i] > 0 and (v_expire[i] is null or v_expire[i] > c.call_dt));
    end loop;
    exit when not v_open;
  end loop;

  for i in 1 .. cardinality(v_bonus) loop
    update brovix.service_bonuses b
       set rest_units = trim_scale(round(v_left[i] / 60, 4))
     where b.service_bonus_id = v_bonus[i] and b.rest_units is distinct from trim_scale(round(v_left[i] / 60, 4));
  end loop;
  -- Records of negative cost (corrections) can leave less to offset than the bonuses covered.
  select greatest(round(coalesce(sum(r.cost), 0), 2), 0) into v_cap
    from brovix.services s
    join brovix.billing_calls r on r.service_id = s.service_id
   where s.service_group_id = a_service_group_id and r.call_dt >= m and r.call_dt < m_next;
  for k in 1 .. cardinality(v_ids) loop
    o_service_id := v_ids[k];
    o_amount := least(round(v_price[k], 2), v_cap);
    v_cap := v_cap - o_amount;
    o_seconds := v_secs[k];
    o_calls := v_cnt[k];
    return next;
  end loop;
end
$$;

-- The bonus operations of a month (all services, a service group's, or one service), for the
-- month's job after its periodic charges and usage operations and before its discounts and bills.
-- Bonuses that no longer give anything take their operations away. Returns the number of journal
-- operations written, changed, removed or reversed: 0 when the journal already says it.
create or replace function bvx_periodic.apply_bonuses_of(a_month timestamp, a_groups bigint[],
                                                         a_service_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
  v_sids bigint[];
  -- What each service of v_sids is due (in their order): see below.
  v_d_sid bigint[];
  v_d_charge numeric[];
  v_d_latest timestamp[];
  v_d_free boolean[];
  v_d_gift boolean[];
  v_d_money numeric[];
  v_d_missing text[];
  v_d_in_force boolean[];
  v_m_sid bigint[];
  v_m_amount numeric[];
  v_m_secs numeric[];
  v_m_cnt bigint[];
  k int;
  r_srv record;
  r_op record;
  v_new_sid bigint[] := '{}';
  v_new_sub char[] := '{}';
  v_new_amt numeric[] := '{}';
  v_new_tv numeric[] := '{}';
  v_new_cnt bigint[] := '{}';
  v_new_rem varchar[] := '{}';
  v_n bigint := 0;
begin
  if a_month is null then
    perform raise_application_error(-20993, 'Не задан месяц начисления бонусов');
  end if;

  -- The services to look at: those with a bonus that can give something this month, and those
  -- whose month already has a bonus operation.
  select coalesce(array_agg(x.service_id order by x.service_id), '{}') into v_sids
    from (select sb.service_id
            from brovix.service_bonuses sb
            join brovix.ads_actions a on a.ads_action_id = sb.ads_action_id
           where (a.bonus_type = 'M' and sb.begin_dt < m_next and (sb.expire_dt is null or sb.expire_dt > m))
              or (a.bonus_type = 'H' and sb.begin_dt <= m
                  and m < least(sb.begin_dt + round(sb.qty_units) * interval '1 month', coalesce(sb.expire_dt, 'infinity')))
              or (a.bonus_type = 'R' and sb.begin_dt <= m and (sb.expire_dt is null or m < sb.expire_dt))
              or (a.bonus_type = 'C' and date_trunc('month', sb.begin_dt) = m)
          union
          select o.service_id
            from brovix.soper o
           where o.oper_kind = 'B' and o.date_from = m and o.storno_of is null and o.storned_by is null) x
    join brovix.services sv on sv.service_id = x.service_id
   where (a_groups is null or sv.service_group_id = any (a_groups))
     and (a_service_id is null or sv.service_id = a_service_id);
  if cardinality(v_sids) = 0 then
    return 0;
  end if;

  -- Two runs over one service group would both write its operations and the rest of its bonuses
  -- (which span months and share the group's records): a run over every group of the month holds
  -- the month and then, as any other, the keys of its groups.
  if a_groups is null and a_service_id is null then
    perform bvx_periodic.hold_month(array[m], null);
  end if;
  perform bvx_periodic.hold_month(array[m], array(select distinct sv.service_group_id from brovix.services sv
                                                   where sv.service_id = any (v_sids)));

  select coalesce(array_agg(x.o_service_id), '{}'), coalesce(array_agg(x.o_amount), '{}'),
         coalesce(array_agg(x.o_seconds), '{}'), coalesce(array_agg(x.o_calls), '{}')
    into v_m_sid, v_m_amount, v_m_secs, v_m_cnt
    from (select distinct sv.service_group_id from brovix.services sv where sv.service_id = any (v_sids)) g
    cross join lateral bvx_periodic.bonus_minutes(g.service_group_id, m) x
   -- Only the groups with free minutes: the others would each call it for nothing.
   where exists (select 1
                   from brovix.service_bonuses b
                   join brovix.ads_actions a on a.ads_action_id = b.ads_action_id
                   join brovix.services s on s.service_id = b.service_id
                  where s.service_group_id = g.service_group_id and a.bonus_type = 'M');

  -- What each service is due, all of them at once: the month's periodic charge net of its
  -- stornos (which months without charge and a gift match), the money bonuses beginning in the
  -- month at the rate of their first day (those without a rate wait and are logged).
  select coalesce(array_agg(x.service_id order by x.service_id), '{}'), coalesce(array_agg(x.charge order by x.service_id), '{}'),
         coalesce(array_agg(x.latest order by x.service_id), '{}'), coalesce(array_agg(x.free_month order by x.service_id), '{}'),
         coalesce(array_agg(x.gift order by x.service_id), '{}'), coalesce(array_agg(x.money order by x.service_id), '{}'),
         coalesce(array_agg(x.missing order by x.service_id), '{}'), coalesce(array_agg(x.in_force order by x.service_id), '{}')
    into v_d_sid, v_d_charge, v_d_latest, v_d_free, v_d_gift, v_d_money, v_d_missing, v_d_in_force
    from (
      select sv.service_id, ch.charge, ch.latest,
             exists (select 1 from brovix.service_bonuses sb join brovix.ads_actions a on a.ads_action_id = sb.ads_action_id
                      where sb.service_id = sv.service_id and a.bonus_type = 'H' and sb.begin_dt <= m
                        and m < least(sb.begin_dt + round(sb.qty_units) * interval '1 month',
                                      coalesce(sb.expire_dt, 'infinity'))),
             exists (select 1 from brovix.service_bonuses sb join brovix.ads_actions a on a.ads_action_id = sb.ads_action_id
                      where sb.service_id = sv.service_id and a.bonus_type = 'R'
                        and sb.begin_dt <= m and (sb.expire_dt is null or m < sb.expire_dt)),
             coalesce(mo.money, 0), mo.missing, f.in_force
        from brovix.services sv
       cross join lateral (select sv.begin_dt < m_next and (sv.end_dt is null or sv.end_dt >= m) as in_force) f
       cross join lateral (select greatest(coalesce(sum(o.amount) filter (where o.date_from >= m and o.date_from < m_next), 0),
                                           0) as charge,
                                  max(o.date_from) as latest
                             from brovix.soper o where o.service_id = sv.service_id and o.oper_kind = 'P') ch
        left join lateral (
               select sum(greatest(c.qty_units, 0) * c.rate) filter (where c.rate is not null) as money,
                      string_agg(format('%s (%s %s)', c.name, c.qty_units, c.currency), ', ' order by c.service_bonus_id)
                        filter (where c.rate is null) as missing
                 from (select sb.service_bonus_id, sb.qty_units, a.name, coalesce(a.bonus_currency, sv.currency) as currency,
                              case when coalesce(a.bonus_currency, sv.currency) = sv.currency then 1
                                   else bvx_agent_fees.pair_rate(coalesce(a.bonus_currency, sv.currency), sv.currency,
                                                                 sb.begin_dt::date) end as rate
                         from brovix.service_bonuses sb
                         join brovix.ads_actions a on a.ads_action_id = sb.ads_action_id
                        where sb.service_id = sv.service_id and a.bonus_type = 'C'
                          and date_trunc('month', sb.begin_dt) = m) c) mo on f.in_force
       where sv.service_id = any (v_sids)) x(service_id, charge, latest, free_month, gift, money, missing, in_force);

  -- The bonuses' rest: of months without charge, the months not yet begun by the later of this
  -- month and the last one charged; of money credited, nothing.
  update brovix.service_bonuses sb
     set rest_units = x.rest
    from (select b.service_bonus_id,
                 (select count(*)
                    from generate_series(date_trunc('month', b.begin_dt), b.till, interval '1 month') g
                   where g >= b.begin_dt and g < b.till and g > greatest(m, coalesce(d.latest, m))) as rest
            from (select * from unnest(v_d_sid, v_d_charge, v_d_latest, v_d_free, v_d_gift, v_d_money, v_d_missing, v_d_in_force)
                  u(service_id, charge, latest, free_month, gift, money, missing, in_force)) d
            cross join lateral (
                   select sb.service_bonus_id, sb.begin_dt,
                          least(sb.begin_dt + round(sb.qty_units) * interval '1 month', coalesce(sb.expire_dt, 'infinity')) as till
                     from brovix.service_bonuses sb
                     join brovix.ads_actions a on a.ads_action_id = sb.ads_action_id
                    where sb.service_id = d.service_id and a.bonus_type = 'H') b) x
   where sb.service_bonus_id = x.service_bonus_id and sb.rest_units is distinct from x.rest;
  update brovix.service_bonuses sb
     set rest_units = 0
    from (select * from unnest(v_d_sid, v_d_charge, v_d_latest, v_d_free, v_d_gift, v_d_money, v_d_missing, v_d_in_force)
                  u(service_id, charge, latest, free_month, gift, money, missing, in_force)) d, brovix.ads_actions a, brovix.services sv
   where sb.service_id = d.service_id and d.in_force and a.ads_action_id = sb.ads_action_id and a.bonus_type = 'C'
     and date_trunc('month', sb.begin_dt) = m and sv.service_id = sb.service_id and sb.rest_units <> 0
     and (coalesce(a.bonus_currency, sv.currency) = sv.currency
          or bvx_agent_fees.pair_rate(a.bonus_currency, sv.currency, sb.begin_dt::date) is not null);

  -- The four operations of each service: those that are not there yet are written together, one
  -- there is that says something else goes through set_oper (a billed one gets a storno).
  for r_op in
    with due as (
      select d.service_id, k.n, k.sub, k.amount, k.tvalue, k.cnt, k.remark
        from (select * from unnest(v_d_sid, v_d_charge, v_d_latest, v_d_free, v_d_gift, v_d_money, v_d_missing, v_d_in_force)
                  u(service_id, charge, latest, free_month, gift, money, missing, in_force)) d
        left join unnest(v_m_sid, v_m_amount, v_m_secs, v_m_cnt) u(service_id, amount, secs, cnt)
          on u.service_id = d.service_id
       cross join lateral (values
               (1, 'U', -nullif(u.amount, 0), nullif(u.secs, 0), nullif(u.cnt, 0), 'Бонусные минуты по рекламной акции'),
               (2, 'H', case when d.free_month and d.charge > 0 then -d.charge end, null::numeric, null::bigint,
                'Месяц без абонентской платы по рекламной акции'),
               (3, 'R', case when d.gift and not d.free_month and d.charge > 0 then -d.charge end, null, null,
                'Услуга в подарок по рекламной акции'),
               (4, 'C', -nullif(round(d.money, 2), 0), null, null, 'Деньги на счёт по рекламной акции'))
             k(n, sub, amount, tvalue, cnt, remark))
    select x.*, o.soper_id is not null as live
      from due x
      left join brovix.soper o
        on o.service_id = x.service_id and o.oper_kind = 'B' and o.oper_subtype = x.sub and o.date_from = m
       and o.storno_of is null and o.storned_by is null
     where (o.soper_id is null and x.amount is not null)
        or (o.soper_id is not null
            and not (x.amount is not null and o.amount = x.amount and o.value_sum is null and o.tvalue_sum is not distinct from x.tvalue
                     and o.p_tvalue_sum is null and o.cnt_sum is not distinct from x.cnt
                     and o.date_to is not distinct from m_end))
     order by x.service_id, x.n
  loop
    if r_op.live then
      v_n := v_n + bvx_money.set_oper(r_op.service_id, 'B', r_op.sub, m, m_end, m, r_op.amount, null, r_op.tvalue,
                                      null, r_op.cnt, r_op.remark);
    else
      v_new_sid := v_new_sid || r_op.service_id;
      v_new_sub := v_new_sub || r_op.sub::char;
      v_new_amt := v_new_amt || r_op.amount;
      v_new_tv := v_new_tv || r_op.tvalue;
      v_new_cnt := v_new_cnt || r_op.cnt;
      v_new_rem := v_new_rem || r_op.remark::varchar;
    end if;
  end loop;
  insert into brovix.soper (service_id, oper_dt, oper_kind, oper_subtype, date_from, date_to, amount, tvalue_sum,
                            cnt_sum, remark)
  select x.sid, m, 'B', x.sub, m, m_end, x.amt, x.tv, x.cnt, x.rem
    from unnest(v_new_sid, v_new_sub, v_new_amt, v_new_tv, v_new_cnt, v_new_rem) with ordinality
         x(sid, sub, amt, tv, cnt, rem, n)
   order by x.n;
  get diagnostics k = row_count;
  v_n := v_n + k;
  for r_srv in select d.service_id, d.missing from (select * from unnest(v_d_sid, v_d_charge, v_d_latest, v_d_free, v_d_gift, v_d_money, v_d_missing, v_d_in_force)
                  u(service_id, charge, latest, free_month, gift, money, missing, in_force)) d where d.missing is not null order by d.service_id loop
    call brovix.write_event_log('PROMO_BONUSES', 1, 'ADS_BONUS',
                                left(format('Бонус деньгами за %s для услуги %s не начислен: нет курса валюты: %s',
                                            to_char(m, 'MM.YYYY'), r_srv.service_id, r_srv.missing), 4000));
  end loop;
  return v_n;
end
$$;

create or replace function bvx_periodic.apply_bonuses(a_month timestamp, a_service_group_id bigint,
                                                      a_service_id bigint)
returns bigint
language sql
as $$
  select bvx_periodic.apply_bonuses_of(a_month, case when a_service_group_id is not null
                                                     then array[a_service_group_id] end, a_service_id)
$$;

revoke execute on function bvx_periodic.bonus_minutes(bigint, timestamp),
                           bvx_periodic.apply_bonuses(timestamp, bigint, bigint),
                           bvx_periodic.apply_bonuses_of(timestamp, bigint[], bigint) from public, brovix_staff;
