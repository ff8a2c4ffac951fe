-- The balances of one whole month of one account, for a select that joins it to its accounts:
-- a plain SQL function the planner inlines, so the accounts tab reads each account's bound row
-- in its own plan, with no call, no row store and no join of the call's rows. The month is the
-- first moment of a month; the sums are bvx_balances.period_balances' for [a_month, a_month + 1 month).
create or replace function bvx_balances.month_balance(a_account_id bigint, a_month timestamp)
returns table (acc_balance numeric, acc_payment numeric, acc_charge numeric, acc_balance_end numeric)
language sql stable
as $$
  select case when bt.month is null then 0
              when bt.month < a_month then case when bt.rpn + bt.rcn = 0 then 0 else bt.rb end
              when bt.rpn + bt.rcn = bt.pn + bt.cn then 0
              else bt.sb end,
         case when bt.month is null or bt.month < a_month or bt.pn = 0 then 0 else bt.p end,
         case when bt.month is null or bt.month < a_month or bt.cn = 0 then 0 else bt.c end,
         case when bt.month is null or bt.rpn + bt.rcn = 0 then 0 else bt.rb end
    from (select 1) o
    left join lateral ((select x.month, x.run_payments_n rpn, x.run_charges_n rcn, x.payments p, x.charges c,
                               x.payments_n pn, x.charges_n cn, x.run_balance rb, x.start_balance sb
                          from brovix.joper_months x
                         where x.account_id = a_account_id and x.month = a_month)
                       union all
                       (select x.month, x.run_payments_n, x.run_charges_n, x.payments, x.charges,
                               x.payments_n, x.charges_n, x.run_balance, x.start_balance
                          from brovix.joper_months x
                         where x.account_id = a_account_id and x.month < a_month
                         order by x.month desc limit 1)
                       limit 1) bt on true
$$;
