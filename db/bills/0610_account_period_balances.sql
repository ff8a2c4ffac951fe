-- The period balances of many accounts in one call, as bvx_balances.period_balance gives them for
-- one: for the accounts tab, whose select would otherwise be planned anew with the balance
-- query inlined for every account. A plpgsql function keeps the plan of its query. Each bound
-- of each account is the one row of the account's latest month before it (for a period of one
-- month both come from one row); the journal is read only for a bound inside a month, for all
-- the accounts at once. One row per id given.
-- A period of whole months (the tab's usual month) has a form of its own: no journal, and the
-- sums straight from the bound rows with as few numeric operations as may be, as the tab pays
-- for each of them 500 times.
create or replace function bvx_balances.period_balances(a_account_ids bigint[], a_from timestamp, a_to timestamp)
returns table (account_id bigint, acc_balance numeric, acc_payment numeric, acc_charge numeric, acc_balance_end numeric)
language plpgsql stable
set search_path = brovix, pg_catalog, pg_temp
-- A plan for the bounds at hand would drop the journal's part when no bound cuts a month and
-- look cheaper each time than the kept plan, so it would be made anew with every call.
set plan_cache_mode = force_generic_plan
as $$
declare
  v_f timestamp := least(coalesce(a_from, '-infinity'), coalesce(a_to, 'infinity'));
  v_t timestamp := coalesce(a_to, 'infinity');
  v_mf timestamp := date_trunc('month', v_f);
  v_mt timestamp := date_trunc('month', v_t);
  v_cut_f boolean := v_mf < v_f;
  v_cut_t boolean := v_mt < v_t;
  v_mf_prev timestamp := v_mf - interval '1 month';
  v_mt_prev timestamp := v_mt - interval '1 month';
begin
  if not v_cut_f and not v_cut_t and isfinite(v_mf) and v_mt = v_mf + interval '1 month' then
    -- One whole month, the tab's usual period: the one-account rule of bvx_balances.month_balance
    -- (a later file), which the planner inlines into this select.
    return query
    select a.id, m.acc_balance, m.acc_payment, m.acc_charge, m.acc_balance_end
      from unnest(a_account_ids) a(id)
     cross join lateral bvx_balances.month_balance(a.id, v_mf) m;
    return;
  end if;
  if not v_cut_f and not v_cut_t then
    -- bt is the latest month before to's month. Lying before from's month, nothing moved in
    -- the period; lying at from's month, the period's sums are that month's own; lying after,
    -- the start is the latest month before from's month (bp). Each is first looked for in the
    -- month just before its bound, where an account that moves every month has it: a backward
    -- scan for the latest row reads all the account's months on its index page.
    return query
    select a.id,
           case when bt.month is null then 0
                when bt.month < v_mf then case when bt.rpn + bt.rcn = 0 then 0 else bt.rb end
                when bt.month = v_mf then case when bt.rpn + bt.rcn = bt.pn + bt.cn then 0 else bt.sb end
                when bp.rpn is null or bp.rpn + bp.rcn = 0 then 0
                else bp.rb end,
           case when bt.month is null or bt.month < v_mf then 0
                when bt.month = v_mf then case when bt.pn = 0 then 0 else bt.p end
                when bp.rpn is null then case when bt.rpn = 0 then 0 else bt.rp end
                when bt.rpn = bp.rpn then 0
                else bt.rp - bp.rp end,
           case when bt.month is null or bt.month < v_mf then 0
                when bt.month = v_mf then case when bt.cn = 0 then 0 else bt.c end
                when bp.rcn is null then case when bt.rcn = 0 then 0 else bt.rc end
                when bt.rcn = bp.rcn then 0
                else bt.rc - bp.rc end,
           case when bt.month is null or bt.rpn + bt.rcn = 0 then 0 else bt.rb end
      from unnest(a_account_ids) a(id)
      left join lateral ((select x.month, x.run_payments rp, x.run_charges rc, x.run_payments_n rpn, x.run_charges_n rcn,
                                 x.payments p, x.charges c, x.payments_n pn, x.charges_n cn, x.run_balance rb, x.start_balance sb
                            from joper_months x
                           where v_mt_prev < v_mt and x.account_id = a.id and x.month = v_mt_prev)
                         union all
                         (select x.month, x.run_payments, x.run_charges, x.run_payments_n, x.run_charges_n,
                                 x.payments, x.charges, x.payments_n, x.charges_n, x.run_balance, x.start_balance
                            from joper_months x
                           where x.account_id = a.id and x.month < v_mt_prev
                           order by x.month desc limit 1)
                         limit 1) bt on true
      left join lateral ((select x.run_payments rp, x.run_charges rc, x.run_payments_n rpn, x.run_charges_n rcn, x.run_balance rb
                            from joper_months x
                           where bt.month > v_mf and v_mf_prev < v_mf and x.account_id = a.id and x.month = v_mf_prev)
                         union all
                         (select x.run_payments, x.run_charges, x.run_payments_n, x.run_charges_n, x.run_balance
                            from joper_months x
                           where bt.month > v_mf and x.account_id = a.id and x.month < v_mf_prev
                           order by x.month desc limit 1)
                         limit 1) bp on true;
    return;
  end if;
  return query
  select a.id,
         case when coalesce(bf.pn + bf.cn, 0) + coalesce(jf.total_n, 0) = 0 then 0
              else coalesce(bf.p + bf.c, 0) + coalesce(jf.total, 0) end,
         case when coalesce(bt.pn, 0) - coalesce(bf.pn, 0) + coalesce(jt.payments_n, 0) - coalesce(jf.payments_n, 0) = 0 then 0
              else coalesce(bt.p, 0) - coalesce(bf.p, 0) + coalesce(jt.payments, 0) - coalesce(jf.payments, 0) end,
         case when coalesce(bt.cn, 0) - coalesce(bf.cn, 0) + coalesce(jt.charges_n, 0) - coalesce(jf.charges_n, 0) = 0 then 0
              else coalesce(bt.c, 0) - coalesce(bf.c, 0) + coalesce(jt.charges, 0) - coalesce(jf.charges, 0) end,
         case when coalesce(bt.pn + bt.cn, 0) + coalesce(jt.total_n, 0) = 0 then 0
              else coalesce(bt.p + bt.c, 0) + coalesce(jt.total, 0) end
    from unnest(a_account_ids) a(id)
    left join lateral (select x.month, x.run_payments p, x.run_charges c, x.run_payments_n pn, x.run_charges_n cn,
                              x.payments, x.charges, x.payments_n, x.charges_n
                         from joper_months x
                        where x.account_id = a.id and x.month < v_mt
                        order by x.month desc limit 1) bt on true
    -- The from bound is the same row when it lies before from's month, and that row less its
    -- own month when it is from's month: looked up only when the row lies after from's month.
    left join lateral (select x.run_payments p, x.run_charges c, x.run_payments_n pn, x.run_charges_n cn
                         from joper_months x
                        where bt.month > v_mf and x.account_id = a.id and x.month < v_mf
                        order by x.month desc limit 1) bp on true
    cross join lateral (
         select case when bt.month < v_mf then bt.p when bt.month = v_mf then bt.p - bt.payments else bp.p end p,
                case when bt.month < v_mf then bt.c when bt.month = v_mf then bt.c - bt.charges else bp.c end c,
                case when bt.month < v_mf then bt.pn when bt.month = v_mf then bt.pn - bt.payments_n else bp.pn end pn,
                case when bt.month < v_mf then bt.cn when bt.month = v_mf then bt.cn - bt.charges_n else bp.cn end cn) bf
    left join (select j.account_id, coalesce(sum(j.amount), 0) total,
                      coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                      coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges,
                      count(*) total_n, count(*) filter (where j.amount > 0) payments_n,
                      count(*) filter (where j.amount <= 0) charges_n
                 from joper j
                where v_cut_f and j.account_id = any(a_account_ids) and j.oper_dt >= v_mf and j.oper_dt < v_f
                group by j.account_id) jf on jf.account_id = a.id
    left join (select j.account_id, coalesce(sum(j.amount), 0) total,
                      coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                      coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges,
                      count(*) total_n, count(*) filter (where j.amount > 0) payments_n,
                      count(*) filter (where j.amount <= 0) charges_n
                 from joper j
                where v_cut_t and j.account_id = any(a_account_ids) and j.oper_dt >= v_mt and j.oper_dt < v_t
                group by j.account_id) jt on jt.account_id = a.id;
end
$$;
