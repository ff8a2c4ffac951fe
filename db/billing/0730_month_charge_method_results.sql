-- The monthly charges of the services on conditional and bandwidth plans (all, a service group's
-- or one service), for a month that is over, each once. The month's value of each service type of
-- the plan in the service group is combined by the plan's group_func (S sum, M maximum, N
-- minimum). Conditional plans: the value is the sum of the rated values, and the charge the result
-- of the plan's method "По статистике" for it, never below zero. Bandwidth plans: the value is the highest measured
-- bandwidth (in the plan's unit) once the plan's percentage of the highest measurements is
-- discarded; the charge is the plan's sum (by the days in force when the plan charges a part) and,
-- above the base, each band's tariff for the bandwidth inside the band. Both times the service's
-- quantity and price coefficient. A plan that cannot price the month (no method, a method whose
-- formula or user function gives no value, bandwidth above the bands) gives no charge and a
-- warning in the event log that says why.
-- Returns the charges made or brought up to date.

-- The value a conditional plan's method gives the month's value x with the plan's parameter text
-- (bvx_tariff.method_result), or null and why: a parameter text that is not numbers too.
create or replace function bvx_periodic.charge_method_result(a_method_id bigint, a_x numeric, a_params varchar)
returns bvx_tariff.eval_result
language plpgsql stable
as $$
declare
  v_params numeric[];
begin
  begin
    v_params := bvx_periodic.method_params(a_params);
  exception when sqlstate '22023' then
    return row(null, sqlerrm)::bvx_tariff.eval_result;
  end;
  return bvx_tariff.method_result(a_method_id, a_x, v_params);
end
$$;

create or replace function bvx_periodic.create_stat_charges_of(a_month timestamp, a_groups bigint[],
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
  -- Most groups have no such plan: the statement below is not planned for them.
  if not exists (select 1
                   from charge_plan_groups g
                   join services s on s.table_id = g.charge_plan_group_id
                  where g.period = 'MM' and (g.stat_type is not null or g.accounting_type = 'S')
                    and s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
                    and (a_groups is null or s.service_group_id = any (a_groups))
                    and (a_service_id is null or s.service_id = a_service_id)) then
    return 0;
  end if;
  with srv as materialized (
    select x.*, p.charge_plan_id, p.qty_sum, p.can_charge_partly, p.discount_method_id, p.discount_method_params,
           p.group_func, p.bw_base,
           p.bw_value_type, p.bw_ignore_percent
      from (select s.service_id, s.service_group_id, coalesce(s.qty, 1) * s.price_cft as k, s.begin_dt, s.end_dt,
                   g.accounting_type,
                   bvx_periodic.plan_of(s.service_id, greatest(m, date_trunc('day', s.begin_dt))) as plan_id
              from charge_plan_groups g
              join services s on s.table_id = g.charge_plan_group_id
              join service_types st on st.service_type_id = s.service_type_id
              join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
             where s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
               and (a_groups is null or s.service_group_id = any (a_groups))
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
    select v.service_id, v.charge_plan_id, v.days, mr.res as m_res,
           case when v.val is null then null
                when v.accounting_type = 'S' then
                  case when v.bw_base is null then null
                       -- Bandwidth above the base that no band holds has no price.
                       when v.val > v.bw_base
                            and coalesce(bd.width, 0) < v.val - v.bw_base then null
                       else round((coalesce(v.qty_sum, 0) * case when v.can_charge_partly = 1 then v.days else v_all end
                                   / v_all + coalesce(bd.excess, 0)) * v.k, 2) end
                when v.discount_method_id is null then null
                else round(bvx_periodic.method_payable((mr.res).value) * v.k, 2)
           end as amount
      from vals v
      -- The method with the plan's parameters: operators, formulas or a user function.
      cross join lateral (
        select case when v.accounting_type <> 'S' and v.val is not null and v.discount_method_id is not null
                    then bvx_periodic.charge_method_result(v.discount_method_id, v.val, v.discount_method_params) end as res
        offset 0) mr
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
         (select string_agg(p.service_id || ' (план ' || p.charge_plan_id || coalesce(': ' || (p.m_res).error, '') || ')',
                            ', ' order by p.service_id)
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

create or replace function bvx_periodic.create_stat_charges(a_month timestamp, a_service_group_id bigint,
                                                            a_service_id bigint)
returns bigint
language sql
as $$
  select bvx_periodic.create_stat_charges_of(a_month, case when a_service_group_id is not null
                                                           then array[a_service_group_id] end, a_service_id)
$$;

revoke execute on function bvx_periodic.charge_method_result(bigint, numeric, varchar),
  bvx_periodic.create_stat_charges_of(timestamp, bigint[], bigint) from public, brovix_staff;
