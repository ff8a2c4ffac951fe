-- The period balances of many accounts in one call, as bvx_acc.period_balance gives them for
-- one: for the accounts tab, whose select would otherwise be planned anew with the balance
-- query inlined for every account. A plpgsql function keeps the plan of its query.
create or replace function bvx_acc.period_balances(a_account_ids bigint[], a_from timestamp, a_to timestamp)
returns table (account_id bigint, acc_balance numeric, acc_payment numeric, acc_charge numeric, acc_balance_end numeric)
language plpgsql stable
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  v_f timestamp := least(coalesce(a_from, '-infinity'), coalesce(a_to, 'infinity'));
  v_t timestamp := coalesce(a_to, 'infinity');
  v_mf timestamp := date_trunc('month', v_f);
  v_mt timestamp := date_trunc('month', v_t);
  -- The journal is read only for a bound inside a month.
  v_cut_f boolean := v_mf < v_f;
  v_cut_t boolean := v_mt < v_t;
begin
  return query
  select a.id,
         case when bf.pn + bf.cn + jf.total_n = 0 then 0 else bf.p + bf.c + jf.total end,
         case when bt.pn - bf.pn + jt.payments_n - jf.payments_n = 0 then 0
              else bt.p - bf.p + jt.payments - jf.payments end,
         case when bt.cn - bf.cn + jt.charges_n - jf.charges_n = 0 then 0
              else bt.c - bf.c + jt.charges - jf.charges end,
         case when bt.pn + bt.cn + jt.total_n = 0 then 0 else bt.p + bt.c + jt.total end
    from (select distinct u.id from unnest(a_account_ids) u(id) where u.id is not null) a
   cross join lateral (
         select coalesce(max(x.run_payments), 0) p, coalesce(max(x.run_charges), 0) c,
                coalesce(max(x.run_payments_n), 0) pn, coalesce(max(x.run_charges_n), 0) cn
           from (select x.run_payments, x.run_charges, x.run_payments_n, x.run_charges_n
                   from joper_months x
                  where x.account_id = a.id and x.month < v_mf
                  order by x.month desc limit 1) x) bf
   cross join lateral (
         select coalesce(max(x.run_payments), 0) p, coalesce(max(x.run_charges), 0) c,
                coalesce(max(x.run_payments_n), 0) pn, coalesce(max(x.run_charges_n), 0) cn
           from (select x.run_payments, x.run_charges, x.run_payments_n, x.run_charges_n
                   from joper_months x
                  where x.account_id = a.id and x.month < v_mt
                  order by x.month desc limit 1) x) bt
   cross join lateral (
         select coalesce(sum(j.amount), 0) total,
                coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges,
                count(*) total_n, count(*) filter (where j.amount > 0) payments_n,
                count(*) filter (where j.amount <= 0) charges_n
           from joper j
          where v_cut_f and j.account_id = a.id and j.oper_dt >= v_mf and j.oper_dt < v_f) jf
   cross join lateral (
         select coalesce(sum(j.amount), 0) total,
                coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges,
                count(*) total_n, count(*) filter (where j.amount > 0) payments_n,
                count(*) filter (where j.amount <= 0) charges_n
           from joper j
          where v_cut_t and j.account_id = a.id and j.oper_dt >= v_mt and j.oper_dt < v_t) jt;
end
$$;
