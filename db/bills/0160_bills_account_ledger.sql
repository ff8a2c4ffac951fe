-- The balances of the accounts read from the journal's month totals, and the upkeep of those
-- totals (db/bills/0600_journal_month_totals.sql on).
create schema if not exists bvx_balances authorization brovix_owner;
grant usage on schema bvx_balances to brovix_staff;

-- Balances of a period, as before: an operation belongs to [from, to) by its date, the balance
-- at a moment is the sum of all operations before it, payments are the positive and charges the
-- other operations of the period; a from after the to is the to. The sums before a month are
-- the running totals of the latest month row before it (one row per bound); the journal is read
-- only from the start of from's month up to from and from the start of to's month up to to:
--   start    = before from's month + rows [from's month, from)
--   payments = payments before to's month - payments before from's month
--              + rows [to's month, to) - rows [from's month, from)
--   end      = before to's month + rows [to's month, to)
-- bvx_balances.period_balances (a later file) gives the same for many accounts at once.
create or replace function bvx_balances.period_balance(a_account_id bigint, a_from timestamp, a_to timestamp)
returns table (acc_balance numeric, acc_payment numeric, acc_charge numeric, acc_balance_end numeric)
language sql stable
as $$
  select case when bf.pn + bf.cn + jf.total_n = 0 then 0 else bf.p + bf.c + jf.total end,
         case when bt.pn - bf.pn + jt.payments_n - jf.payments_n = 0 then 0
              else bt.p - bf.p + jt.payments - jf.payments end,
         case when bt.cn - bf.cn + jt.charges_n - jf.charges_n = 0 then 0
              else bt.c - bf.c + jt.charges - jf.charges end,
         case when bt.pn + bt.cn + jt.total_n = 0 then 0 else bt.p + bt.c + jt.total end
    from (select least(coalesce(a_from, '-infinity'), coalesce(a_to, 'infinity')) f,
                 coalesce(a_to, 'infinity') t) b
   cross join lateral (select date_trunc('month', b.f) mf, date_trunc('month', b.t) mt) k
   cross join lateral (
         select coalesce(max(x.run_payments), 0) p, coalesce(max(x.run_charges), 0) c,
                coalesce(max(x.run_payments_n), 0) pn, coalesce(max(x.run_charges_n), 0) cn
           from (select x.run_payments, x.run_charges, x.run_payments_n, x.run_charges_n
                   from joper_months x
                  where x.account_id = a_account_id and x.month < k.mf
                  order by x.month desc limit 1) x) bf
   cross join lateral (
         select coalesce(max(x.run_payments), 0) p, coalesce(max(x.run_charges), 0) c,
                coalesce(max(x.run_payments_n), 0) pn, coalesce(max(x.run_charges_n), 0) cn
           from (select x.run_payments, x.run_charges, x.run_payments_n, x.run_charges_n
                   from joper_months x
                  where x.account_id = a_account_id and x.month < k.mt
                  order by x.month desc limit 1) x) bt
   cross join lateral (
         select coalesce(sum(j.amount), 0) total,
                coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges,
                count(*) total_n, count(*) filter (where j.amount > 0) payments_n,
                count(*) filter (where j.amount <= 0) charges_n
           from joper j
          where k.mf < b.f and j.account_id = a_account_id and j.oper_dt >= k.mf and j.oper_dt < b.f) jf
   cross join lateral (
         select coalesce(sum(j.amount), 0) total,
                coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges,
                count(*) total_n, count(*) filter (where j.amount > 0) payments_n,
                count(*) filter (where j.amount <= 0) charges_n
           from joper j
          where k.mt < b.t and j.account_id = a_account_id and j.oper_dt >= k.mt and j.oper_dt < b.t) jt
$$;

-- In plpgsql, so that its query keeps its plan: called per row inside another function's query
-- (a debtor's test over a subscriber list), an SQL function planned the whole balance query
-- again on every call.
create or replace function get_account_balance(a_account_id bigint, a_dt timestamp)
returns numeric
language plpgsql stable
as $$
begin
  return (select p.acc_balance_end from bvx_balances.period_balance(a_account_id, null, a_dt) p);
end
$$;

create or replace function get_account_balance(a_account_id bigint)
returns numeric
language sql stable
as $$
  select get_account_balance(a_account_id, null)
$$;

create or replace function get_account_payment(a_account_id bigint, a_from timestamp, a_to timestamp)
returns numeric
language sql stable
as $$
  select p.acc_payment from bvx_balances.period_balance(a_account_id, a_from, a_to) p
$$;

create or replace function get_account_charge(a_account_id bigint, a_from timestamp, a_to timestamp)
returns numeric
language sql stable
as $$
  select p.acc_charge from bvx_balances.period_balance(a_account_id, a_from, a_to) p
$$;

create or replace function get_account_qty_units(a_account_id bigint)
returns numeric
language sql stable
as $$
  select get_account_balance(a_account_id, null)
$$;
