-- The usage operations of a month (all services, a service group's, or one service). Returns the
-- number of operations written, changed or reversed: 0 when the journal already says it.

-- What a usage operation is made of by the tariff rows that rated its records, so that the
-- statistics of operations can be grouped by tariff: the rows of one operation add up to its
-- amount and volumes exactly. Written with the operation by post_usage only, and only for an
-- operation some of whose records name a tariff row (one of none is under no tariff anyway); a
-- billed operation's rows never change, a storno carries its operation's rows negated.
create table if not exists soper_tariffs (
  soper_id        bigint not null references soper on delete cascade,
  tariff_table_id bigint,
  amount          numeric not null,
  value_sum       numeric,
  tvalue_sum      numeric,
  p_tvalue_sum    numeric,
  cnt_sum         bigint,
  constraint soper_tariffs_uk unique nulls not distinct (soper_id, tariff_table_id)
);
grant select on soper_tariffs to brovix_staff;
create or replace function bvx_periodic.post_usage_of(a_month timestamp, a_groups bigint[], a_service_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
  v_sids bigint[];
  -- The month's usage per service (the operations) and the operations' breakdown by tariff row (b).
  v_ids bigint[];
  v_amount numeric[];
  v_value numeric[];
  v_tvalue numeric[];
  v_paid numeric[];
  v_cnt bigint[];
  v_b_sid bigint[];
  v_b_tt bigint[];
  v_b_amount numeric[];
  v_b_value numeric[];
  v_b_tvalue numeric[];
  v_b_paid numeric[];
  v_b_cnt bigint[];
  r record;
  v_n bigint := 0;
  v_k bigint;
begin
  if a_month is null then
    perform raise_application_error(-20993, 'Не задан месяц начислений за услуги связи');
  end if;
  if a_groups is not null or a_service_id is not null then
    v_sids := array(select s.service_id from brovix.services s
                     where (a_groups is null or s.service_group_id = any (a_groups))
                       and (a_service_id is null or s.service_id = a_service_id));
  end if;
  -- The month's records are read once, by service and tariff row; the operations take each
  -- service's totals, the breakdown (of a service some of whose records name a tariff row) its
  -- rows. A row's amount is the rounded running total less the one before it: the rows add up to
  -- the operation's rounded amount to the kopeck, none more than a kopeck off its own cost.
  -- Run as a statement of its own (not SELECT INTO, which the server never runs in parallel): the
  -- month's records are read by the server's workers.
  -- One pass in the order of the grouping: the running sums are the service's totals on its
  -- last row, and its first row names a tariff row when any does (nulls sort last).
  execute $q$
  select coalesce(array_agg(w.service_id) filter (where w.last), '{}'),
         coalesce(array_agg(round(w.cum, 2)) filter (where w.last), '{}'),
         coalesce(array_agg(w.s_v) filter (where w.last), '{}'), coalesce(array_agg(w.s_tv) filter (where w.last), '{}'),
         coalesce(array_agg(w.s_paid) filter (where w.last), '{}'), coalesce(array_agg(w.s_n) filter (where w.last), '{}'),
         coalesce(array_agg(w.service_id) filter (where w.named), '{}'),
         coalesce(array_agg(w.tariff_table_id) filter (where w.named), '{}'),
         coalesce(array_agg(round(w.cum, 2) - round(w.cum - w.cost, 2)) filter (where w.named), '{}'),
         coalesce(array_agg(w.v) filter (where w.named), '{}'), coalesce(array_agg(w.tv) filter (where w.named), '{}'),
         coalesce(array_agg(w.paid) filter (where w.named), '{}'), coalesce(array_agg(w.n) filter (where w.named), '{}')
    from (select g.*, lead(1) over s is null as last, first_value(g.tariff_table_id) over s is not null as named,
                 sum(g.cost) over s as cum, sum(g.v) over s as s_v, sum(g.tv) over s as s_tv,
                 sum(g.paid) over s as s_paid, cast(sum(g.n) over s as bigint) as s_n
            from (select c.service_id, c.tariff_table_id, sum(c.cost) cost, sum(c.value) v, sum(c.rated_value) tv,
                         coalesce(sum(c.rated_value) filter (where c.cost <> 0), 0) paid, count(*) n
                    from brovix.billing_calls c
                   where c.call_dt >= $1 and c.call_dt < $2
                     and ($3::bigint[] is null or c.service_id = any ($3::bigint[]))
                   group by c.service_id, c.tariff_table_id) g
          window s as (partition by g.service_id order by g.tariff_table_id rows unbounded preceding)) w$q$
    into v_ids, v_amount, v_value, v_tvalue, v_paid, v_cnt,
         v_b_sid, v_b_tt, v_b_amount, v_b_value, v_b_tvalue, v_b_paid, v_b_cnt
    using m, m_next, v_sids;

  -- A billed operation that no longer says the month's usage: storno and a new one; the storno
  -- carries the reversed operation's breakdown negated, the new one the month's.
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
    insert into brovix.soper_tariffs (soper_id, tariff_table_id, amount, value_sum, tvalue_sum, p_tvalue_sum, cnt_sum)
    select o.storned_by, t.tariff_table_id, -t.amount, -t.value_sum, -t.tvalue_sum, -t.p_tvalue_sum, -t.cnt_sum
      from brovix.soper o
      join brovix.soper_tariffs t on t.soper_id = o.soper_id
     where o.soper_id = r.soper_id and o.storned_by is not null
    on conflict do nothing;
    insert into brovix.soper_tariffs (soper_id, tariff_table_id, amount, value_sum, tvalue_sum, p_tvalue_sum, cnt_sum)
    select o.soper_id, b.tariff_table_id, b.amount, b.v, b.tv, b.paid, b.n
      from brovix.soper o
      join unnest(v_b_sid, v_b_tt, v_b_amount, v_b_value, v_b_tvalue, v_b_paid, v_b_cnt)
           b (service_id, tariff_table_id, amount, v, tv, paid, n) on b.service_id = o.service_id
     where o.service_id = r.service_id and o.oper_kind = 'U' and o.oper_subtype is null and o.date_from = m
       and o.storno_of is null and o.storned_by is null
    on conflict do nothing;
  end loop;

  -- The unbilled ones: new, changed, gone with their records, or of the same totals made up of
  -- other tariff rows ('T'); one full join of the month's live operations with its usage says
  -- which (a join that can only be hashed or merged). Their breakdown is written beside them.
  with u as (
    select * from unnest(v_ids, v_amount, v_value, v_tvalue, v_paid, v_cnt) u (service_id, amount, v, tv, paid, n)),
  nb as (
    select * from unnest(v_b_sid, v_b_tt, v_b_amount, v_b_value, v_b_tvalue, v_b_paid, v_b_cnt)
                  b (service_id, tariff_table_id, amount, v, tv, paid, n)),
  o as materialized (
    select * from brovix.soper o
     where o.oper_kind = 'U' and o.oper_subtype is null and o.date_from = m
       and o.storno_of is null and o.storned_by is null
       and (v_sids is null or o.service_id = any (v_sids))),
  ob as (
    select o.service_id, t.* from brovix.soper_tariffs t join o on o.soper_id = t.soper_id),
  moved as (
    select distinct coalesce(nb.service_id, ob.service_id) as service_id
      from nb full join ob on ob.service_id = nb.service_id
                          and coalesce(ob.tariff_table_id, -1) = coalesce(nb.tariff_table_id, -1)
     where (nb.amount, nb.v, nb.tv, nb.paid, nb.n) is distinct from
           (ob.amount, ob.value_sum, ob.tvalue_sum, ob.p_tvalue_sum, ob.cnt_sum)),
  d as materialized (
    select coalesce(u.service_id, o.service_id) as service_id, o.soper_id,
           (o.bill_id is not null or o.bill_entry_id is not null) as billed, u.amount, u.v, u.tv, u.paid, u.n,
           case when o.soper_id is null then 'I' when u.service_id is null then 'D'
                when o.amount <> u.amount or o.cnt_sum is distinct from u.n or o.value_sum is distinct from u.v
                     or o.tvalue_sum is distinct from u.tv or o.p_tvalue_sum is distinct from u.paid
                     or o.date_to is distinct from m_end then 'U'
                when mv.service_id is not null then 'T' end as act
      from o
      full join u on u.service_id = o.service_id
      left join moved mv on mv.service_id = o.service_id),
  ins as (
    insert into brovix.soper (service_id, oper_dt, oper_kind, date_from, date_to, amount, value_sum, tvalue_sum,
                              p_tvalue_sum, cnt_sum)
    select d.service_id, m, 'U', m, m_end, d.amount, d.v, d.tv, d.paid, d.n from d where d.act = 'I'
    -- A run in another session may have written it meanwhile.
    on conflict (service_id, oper_kind, (coalesce(oper_subtype, '-')), date_from)
       where oper_kind in ('U', 'D', 'N', 'B') and storno_of is null and storned_by is null do nothing
    returning soper_id, service_id),
  upd as (
    update brovix.soper o
       set amount = d.amount, value_sum = d.v, tvalue_sum = d.tv, p_tvalue_sum = d.paid, cnt_sum = d.n,
           date_to = m_end, update_dt = localtimestamp(0)
      from d where o.soper_id = d.soper_id and d.act = 'U' and not d.billed
    returning 1),
  del as (
    delete from brovix.soper o using d where o.soper_id = d.soper_id and d.act = 'D' and not d.billed
    returning 1),
  -- The breakdown of a new or rewritten operation: its rows put, those of tariff rows it no longer
  -- has taken away (a deleted operation's go with it).
  put_new as (
    insert into brovix.soper_tariffs (soper_id, tariff_table_id, amount, value_sum, tvalue_sum, p_tvalue_sum, cnt_sum)
    select i.soper_id, nb.tariff_table_id, nb.amount, nb.v, nb.tv, nb.paid, nb.n
      from ins i join nb on nb.service_id = i.service_id
    returning 1),
  put as (
    insert into brovix.soper_tariffs as t (soper_id, tariff_table_id, amount, value_sum, tvalue_sum, p_tvalue_sum, cnt_sum)
    select d.soper_id, nb.tariff_table_id, nb.amount, nb.v, nb.tv, nb.paid, nb.n
      from d join nb on nb.service_id = d.service_id
     where d.act in ('U', 'T') and not d.billed
    on conflict (soper_id, tariff_table_id) do update
       set amount = excluded.amount, value_sum = excluded.value_sum, tvalue_sum = excluded.tvalue_sum,
           p_tvalue_sum = excluded.p_tvalue_sum, cnt_sum = excluded.cnt_sum
     where (t.amount, t.value_sum, t.tvalue_sum, t.p_tvalue_sum, t.cnt_sum) is distinct from
           (excluded.amount, excluded.value_sum, excluded.tvalue_sum, excluded.p_tvalue_sum, excluded.cnt_sum)
    returning 1),
  drop_rows as (
    delete from brovix.soper_tariffs t using d
     where t.soper_id = d.soper_id and d.act in ('U', 'T') and not d.billed
       and not exists (select 1 from nb where nb.service_id = d.service_id
                                          and nb.tariff_table_id is not distinct from t.tariff_table_id)
    returning 1)
  select (select count(*) from ins) + (select count(*) from upd) + (select count(*) from del)
         + (select count(*) from d where d.act = 'T' and not d.billed) into v_k;
  return v_n + v_k;
end
$$;
create or replace function bvx_periodic.post_usage(a_month timestamp, a_service_group_id bigint, a_service_id bigint)
returns bigint
language sql
as $$
  select bvx_periodic.post_usage_of(a_month, case when a_service_group_id is not null then array[a_service_group_id] end,
                                    a_service_id)
$$;

revoke execute on function bvx_periodic.post_usage(timestamp, bigint, bigint),
  bvx_periodic.post_usage_of(timestamp, bigint[], bigint) from public, brovix_staff;
