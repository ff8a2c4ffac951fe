-- The usage operations of a month (all services, a service group's, or one service). Returns the
-- number of operations written, changed or reversed: 0 when the journal already says it.
create or replace function bvx_periodic.post_usage(a_month timestamp, a_service_group_id bigint, a_service_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
  v_sids bigint[];
  v_ids bigint[];
  v_amount numeric[];
  v_value numeric[];
  v_tvalue numeric[];
  v_paid numeric[];
  v_cnt bigint[];
  r record;
  v_n bigint := 0;
  v_k bigint;
begin
  if a_month is null then
    perform raise_application_error(-20993, 'Не задан месяц начислений за услуги связи');
  end if;
  if a_service_group_id is not null or a_service_id is not null then
    v_sids := array(select s.service_id from brovix.services s
                     where (a_service_group_id is null or s.service_group_id = a_service_group_id)
                       and (a_service_id is null or s.service_id = a_service_id));
  end if;
  -- The month's usage per service, once.
  select coalesce(array_agg(u.service_id), '{}'), coalesce(array_agg(u.amount), '{}'), coalesce(array_agg(u.v), '{}'),
         coalesce(array_agg(u.tv), '{}'), coalesce(array_agg(u.paid), '{}'), coalesce(array_agg(u.n), '{}')
    into v_ids, v_amount, v_value, v_tvalue, v_paid, v_cnt
    from (select c.service_id, round(sum(c.cost), 2) amount, sum(c.value) v, sum(c.rated_value) tv,
                 coalesce(sum(c.rated_value) filter (where c.cost <> 0), 0) paid, count(*) n
            from brovix.billing_calls c
           where c.call_dt >= m and c.call_dt < m_next
             and (v_sids is null or c.service_id = any (v_sids))
           group by c.service_id) u;

  -- A billed operation that no longer says the month's usage: storno and a new one.
  for r in
    select o.soper_id, o.service_id, u.amount, u.v, u.tv, u.paid, u.n
      from brovix.soper o
      left join unnest(v_ids, v_amount, v_value, v_tvalue, v_paid, v_cnt) u (service_id, amount, v, tv, paid, n)
        on u.service_id = o.service_id
     where o.oper_kind = 'U' and o.oper_subtype is null and o.date_from = m
       and o.storno_of is null and o.storned_by is null
       and (o.bill_id is not null or o.bill_entry_id is not null)
       and (v_sids is null or o.service_id = any (v_sids))
       and (u.service_id is null or o.amount <> u.amount or o.cnt_sum is distinct from u.n
            or o.value_sum is distinct from u.v or o.tvalue_sum is distinct from u.tv
            or o.p_tvalue_sum is distinct from u.paid)
     order by o.service_id
  loop
    v_n := v_n + bvx_money.set_oper(r.service_id, 'U', null, m, m_end, m, r.amount, r.v, r.tv, r.paid, r.n);
  end loop;

  -- The unbilled ones: new, changed, or gone with their records; one full join of the month's
  -- live operations with its usage says which (a join that can only be hashed or merged).
  with u as (
    select * from unnest(v_ids, v_amount, v_value, v_tvalue, v_paid, v_cnt) u (service_id, amount, v, tv, paid, n)),
  d as materialized (
    select coalesce(u.service_id, o.service_id) as service_id, o.soper_id,
           (o.bill_id is not null or o.bill_entry_id is not null) as billed, u.amount, u.v, u.tv, u.paid, u.n,
           case when o.soper_id is null then 'I' when u.service_id is null then 'D'
                when o.amount <> u.amount or o.cnt_sum is distinct from u.n or o.value_sum is distinct from u.v
                     or o.tvalue_sum is distinct from u.tv or o.p_tvalue_sum is distinct from u.paid
                     or o.date_to is distinct from m_end then 'U' end as act
      from (select * from brovix.soper o
             where o.oper_kind = 'U' and o.oper_subtype is null and o.date_from = m
               and o.storno_of is null and o.storned_by is null
               and (v_sids is null or o.service_id = any (v_sids))) o
      full join u on u.service_id = o.service_id),
  ins as (
    insert into brovix.soper (service_id, oper_dt, oper_kind, date_from, date_to, amount, value_sum, tvalue_sum,
                              p_tvalue_sum, cnt_sum)
    select d.service_id, m, 'U', m, m_end, d.amount, d.v, d.tv, d.paid, d.n from d where d.act = 'I'
    -- A run in another session may have written it meanwhile.
    on conflict (service_id, oper_kind, (coalesce(oper_subtype, '-')), date_from)
       where oper_kind in ('U', 'D', 'N', 'B') and storno_of is null and storned_by is null do nothing
    returning 1),
  upd as (
    update brovix.soper o
       set amount = d.amount, value_sum = d.v, tvalue_sum = d.tv, p_tvalue_sum = d.paid, cnt_sum = d.n,
           date_to = m_end, update_dt = localtimestamp(0)
      from d where o.soper_id = d.soper_id and d.act = 'U' and not d.billed
    returning 1),
  del as (
    delete from brovix.soper o using d where o.soper_id = d.soper_id and d.act = 'D' and not d.billed
    returning 1)
  select (select count(*) from ins) + (select count(*) from upd) + (select count(*) from del) into v_k;
  return v_n + v_k;
end
$$;
revoke execute on function bvx_periodic.post_usage(timestamp, bigint, bigint) from public, brovix_staff;
