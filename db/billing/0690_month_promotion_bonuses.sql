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
create or replace function bvx_periodic.apply_bonuses(a_month timestamp, a_service_group_id bigint,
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
  v_charge numeric;
  v_free_month boolean;
  v_gift boolean;
  v_money numeric;
  v_rate numeric;
  v_missing text;
  v_latest timestamp;
  v_m_sid bigint[];
  v_m_amount numeric[];
  v_m_secs numeric[];
  v_m_cnt bigint[];
  k int;
  r_srv record;
  r_bonus record;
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
   where (a_service_group_id is null or sv.service_group_id = a_service_group_id)
     and (a_service_id is null or sv.service_id = a_service_id);
  if cardinality(v_sids) = 0 then
    return 0;
  end if;

  -- Two runs over one service group would both write its operations and the rest of its bonuses
  -- (which span months and share the group's records): a run over every group of the month holds
  -- the month and then, as any other, the keys of its groups.
  if a_service_group_id is null and a_service_id is null then
    perform bvx_periodic.hold_month(array[m], null);
  end if;
  perform bvx_periodic.hold_month(array[m], array(select distinct sv.service_group_id from brovix.services sv
                                                   where sv.service_id = any (v_sids)));

  select coalesce(array_agg(x.o_service_id), '{}'), coalesce(array_agg(x.o_amount), '{}'),
         coalesce(array_agg(x.o_seconds), '{}'), coalesce(array_agg(x.o_calls), '{}')
    into v_m_sid, v_m_amount, v_m_secs, v_m_cnt
    from (select distinct sv.service_group_id from brovix.services sv where sv.service_id = any (v_sids)) g
    cross join lateral bvx_periodic.bonus_minutes(g.service_group_id, m) x;

  for r_srv in
    select sv.service_id, sv.currency, sv.begin_dt, sv.end_dt
      from brovix.services sv
     where sv.service_id = any (v_sids)
     order by sv.service_id
  loop
    k := array_position(v_m_sid, r_srv.service_id);
    v_n := v_n + bvx_money.set_oper(r_srv.service_id, 'B', 'U', m, m_end, m, -nullif(v_m_amount[k], 0),
                                    null, nullif(v_m_secs[k], 0), null, nullif(v_m_cnt[k], 0),
                                    'Бонусные минуты по рекламной акции');

    -- The month's periodic charge, net of its stornos.
    select greatest(coalesce(sum(o.amount), 0), 0) into v_charge
      from brovix.soper o
     where o.service_id = r_srv.service_id and o.oper_kind = 'P' and o.date_from >= m and o.date_from < m_next;

    -- Months without periodic charge; the rest is the months of the bonus not yet begun by the
    -- later of this month and the last month the service was charged.
    select max(o.date_from) into v_latest
      from brovix.soper o
     where o.service_id = r_srv.service_id and o.oper_kind = 'P';
    v_free_month := false;
    for r_bonus in
      select sb.service_bonus_id, sb.begin_dt,
             least(sb.begin_dt + round(sb.qty_units) * interval '1 month', coalesce(sb.expire_dt, 'infinity')) as till
        from brovix.service_bonuses sb
        join brovix.ads_actions a on a.ads_action_id = sb.ads_action_id
       where sb.service_id = r_srv.service_id and a.bonus_type = 'H'
    loop
      v_free_month := v_free_month or (r_bonus.begin_dt <= m and m < r_bonus.till);
      update brovix.service_bonuses sb
         set rest_units = x.rest
        from (select count(*) as rest
                from generate_series(date_trunc('month', r_bonus.begin_dt), r_bonus.till, interval '1 month') g
               where g >= r_bonus.begin_dt and g < r_bonus.till and g > greatest(m, coalesce(v_latest, m))) x
       where sb.service_bonus_id = r_bonus.service_bonus_id and sb.rest_units is distinct from x.rest;
    end loop;
    v_n := v_n + bvx_money.set_oper(r_srv.service_id, 'B', 'H', m, m_end, m,
                                    case when v_free_month and v_charge > 0 then -v_charge end,
                                    a_remark => 'Месяц без абонентской платы по рекламной акции');

    -- A gift service is free of its charge, once: not again over a month without charge.
    select exists (select 1
                     from brovix.service_bonuses sb
                     join brovix.ads_actions a on a.ads_action_id = sb.ads_action_id
                    where sb.service_id = r_srv.service_id and a.bonus_type = 'R'
                      and sb.begin_dt <= m and (sb.expire_dt is null or m < sb.expire_dt))
      into v_gift;
    v_n := v_n + bvx_money.set_oper(r_srv.service_id, 'B', 'R', m, m_end, m,
                                    case when v_gift and not v_free_month and v_charge > 0 then -v_charge end,
                                    a_remark => 'Услуга в подарок по рекламной акции');

    -- Money, in the month of its begin, at the rate of that day; without a rate it waits (logged).
    v_money := 0;
    v_missing := null;
    if r_srv.begin_dt < m_next and (r_srv.end_dt is null or r_srv.end_dt >= m) then
      for r_bonus in
        select sb.service_bonus_id, sb.qty_units, sb.rest_units, sb.begin_dt,
               coalesce(a.bonus_currency, r_srv.currency) as currency, a.name
          from brovix.service_bonuses sb
          join brovix.ads_actions a on a.ads_action_id = sb.ads_action_id
         where sb.service_id = r_srv.service_id and a.bonus_type = 'C' and date_trunc('month', sb.begin_dt) = m
         order by sb.service_bonus_id
      loop
        v_rate := case when r_bonus.currency = r_srv.currency then 1
                       else bvx_agent_fees.pair_rate(r_bonus.currency, r_srv.currency, r_bonus.begin_dt::date) end;
        if v_rate is null then
          v_missing := concat_ws(', ', v_missing, format('%s (%s %s)', r_bonus.name, r_bonus.qty_units, r_bonus.currency));
          continue;
        end if;
        v_money := v_money + greatest(r_bonus.qty_units, 0) * v_rate;
        update brovix.service_bonuses sb set rest_units = 0
         where sb.service_bonus_id = r_bonus.service_bonus_id and sb.rest_units <> 0;
      end loop;
    end if;
    v_n := v_n + bvx_money.set_oper(r_srv.service_id, 'B', 'C', m, m_end, m, -nullif(round(v_money, 2), 0),
                                    a_remark => 'Деньги на счёт по рекламной акции');
    if v_missing is not null then
      call brovix.write_event_log('PROMO_BONUSES', 1, 'ADS_BONUS',
                                  left(format('Бонус деньгами за %s для услуги %s не начислен: нет курса валюты: %s',
                                              to_char(m, 'MM.YYYY'), r_srv.service_id, v_missing), 4000));
    end if;
  end loop;
  return v_n;
end
$$;

revoke execute on function bvx_periodic.bonus_minutes(bigint, timestamp),
                           bvx_periodic.apply_bonuses(timestamp, bigint, bigint) from public, brovix_staff;
