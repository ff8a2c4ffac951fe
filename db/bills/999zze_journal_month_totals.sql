-- Per-month and running totals of the operation journal: the balances of a period read the
-- sums before a month from here and the journal rows only for the part of the period that is
-- not a whole month. The journal's triggers keep the totals in the same transaction as every
-- insert, update and delete of a journal row.

-- One row per account and month (the first moment of the month; an operation dated
-- -infinity, a start balance without a date, has its own month -infinity). payments is the sum
-- of the month's positive amounts, charges of the others, as the balance functions split them;
-- the counts of their rows let a sum over no rows read 0 as the journal's own sum does.
-- The run_ columns are the same sums over all the account's months up to and including this
-- one, so that the balance before a month is the one row of the latest month before it.
create table if not exists joper_months (
  account_id     bigint not null references accounts on delete cascade,
  month          timestamp(0) not null,
  -- The account's client (accounts' trigger keeps it when the account changes client), so that a
  -- client's accounts tab reads its month rows in one range of an index.
  client_id      bigint,
  payments       numeric not null default 0,
  charges        numeric not null default 0,
  payments_n     integer not null default 0,
  charges_n      integer not null default 0,
  run_payments   numeric not null default 0,
  run_charges    numeric not null default 0,
  run_payments_n bigint not null default 0,
  run_charges_n  bigint not null default 0,
  -- The balances at the month's end and start, kept with the row: the accounts tab would
  -- otherwise add them up for each of its accounts with every read.
  run_balance    numeric generated always as (run_payments + run_charges) stored,
  start_balance  numeric generated always as (run_payments + run_charges - payments - charges) stored,
  -- A balance reads its row from the index alone.
  primary key (account_id, month) include (run_payments, run_charges, run_payments_n, run_charges_n,
                                           payments, charges, payments_n, charges_n, run_balance, start_balance)
);
-- A client's rows of a month in one range, with what the tab reads of them (from the index
-- alone). The account closes the key: a plan that takes a client for one of few accounts looks
-- each one up rather than reading the whole range once per account.
create index if not exists joper_months_client_ix on joper_months (client_id, month, account_id)
  include (payments, charges, payments_n, charges_n, run_payments_n, run_charges_n, run_balance, start_balance);
revoke insert, update, delete, truncate on joper_months from brovix_staff;

-- Adds the changes of a statement to the totals: a_* are the changed months, in key order, with
-- what the statement added to each (old rows negated, new rows as they are; a row whose account,
-- date and amount stayed the same cancels out before it gets here). The accounts are locked
-- first, in key order: the balance trigger of each row locks its account already, but a row
-- moved to another date only is not seen by it, and two statements must not recompute one
-- account's running totals at once. The month rows then go in key order; each account's
-- running totals are recomputed from its earliest changed month on, so that a backdated row
-- moves every later month of its account. A payment file's run may put the
-- changes off to its end (db/999zzw_journal_upkeep_deferred.sql).
create or replace function bvx_acc.add_joper_months(a_accounts bigint[], a_months timestamp[], a_payments numeric[],
                                                    a_charges numeric[], a_payments_n integer[], a_charges_n integer[])
returns void
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  if coalesce(cardinality(a_accounts), 0) = 0 then
    return;
  end if;
  -- A run that put the totals off for its transaction gets the changes kept aside, added up at
  -- its end. The mark is a row only the routines write, of this transaction: a setting alone
  -- would let any session skip the totals. Nested, so that the tables are looked up only when
  -- a run has switched it on.
  if current_setting('bvx.joper_deferred', true) = 'on' then
    if exists (select 1 from joper_deferred_runs d where d.xact_id = pg_current_xact_id()) then
      insert into joper_months_pending (xact_id, account_id, month, payments, charges, payments_n, charges_n)
      select pg_current_xact_id(), d.*
        from unnest(a_accounts, a_months, a_payments, a_charges, a_payments_n, a_charges_n) d;
      return;
    end if;
  end if;
  perform 1 from accounts a where a.account_id = any(a_accounts) order by a.account_id for no key update;
  insert into joper_months as m (account_id, month, client_id, payments, charges, payments_n, charges_n)
  select d.account_id, d.month, a.client_id, d.payments, d.charges, d.payments_n, d.charges_n
    from unnest(a_accounts, a_months, a_payments, a_charges, a_payments_n, a_charges_n)
           d(account_id, month, payments, charges, payments_n, charges_n)
    left join accounts a on a.account_id = d.account_id
   order by 1, 2
  on conflict (account_id, month) do update
     set payments = m.payments + excluded.payments, charges = m.charges + excluded.charges,
         payments_n = m.payments_n + excluded.payments_n, charges_n = m.charges_n + excluded.charges_n;
  update joper_months m
     set run_payments = r.run_payments, run_charges = r.run_charges,
         run_payments_n = r.run_payments_n, run_charges_n = r.run_charges_n
    from (select x.account_id, x.month,
                 coalesce(b.run_payments, 0) + sum(x.payments) over w run_payments,
                 coalesce(b.run_charges, 0) + sum(x.charges) over w run_charges,
                 coalesce(b.run_payments_n, 0) + sum(x.payments_n) over w run_payments_n,
                 coalesce(b.run_charges_n, 0) + sum(x.charges_n) over w run_charges_n
            from (select d.account_id, min(d.month) as month
                    from unnest(a_accounts, a_months) d(account_id, month) group by 1) f
            left join lateral (select p.run_payments, p.run_charges, p.run_payments_n, p.run_charges_n
                                 from joper_months p
                                where p.account_id = f.account_id and p.month < f.month
                                order by p.month desc limit 1) b on true
            join joper_months x on x.account_id = f.account_id and x.month >= f.month
          window w as (partition by x.account_id order by x.month rows unbounded preceding)) r
   where m.account_id = r.account_id and m.month = r.month
     and (m.run_payments, m.run_charges, m.run_payments_n, m.run_charges_n)
         is distinct from (r.run_payments, r.run_charges, r.run_payments_n, r.run_charges_n);
end
$$;
revoke execute on function bvx_acc.add_joper_months(bigint[], timestamp[], numeric[], numeric[], integer[], integer[])
  from public, brovix_staff;

-- The months a statement changed, with what it added to each.
create or replace function bvx_joper_months()
returns trigger
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  v_acc bigint[];
  v_mon timestamp[];
  v_pay numeric[];
  v_chg numeric[];
  v_pay_n integer[];
  v_chg_n integer[];
begin
  if tg_op = 'INSERT' then
    select array_agg(d.account_id order by d.account_id, d.month), array_agg(d.month order by d.account_id, d.month),
           array_agg(d.p order by d.account_id, d.month), array_agg(d.c order by d.account_id, d.month),
           array_agg(d.pn order by d.account_id, d.month), array_agg(d.cn order by d.account_id, d.month)
      into v_acc, v_mon, v_pay, v_chg, v_pay_n, v_chg_n
      from (select n.account_id, date_trunc('month', n.oper_dt) as month,
                   coalesce(sum(n.amount) filter (where n.amount > 0), 0) p,
                   coalesce(sum(n.amount) filter (where n.amount <= 0), 0) c,
                   (count(*) filter (where n.amount > 0))::integer pn, (count(*) filter (where n.amount <= 0))::integer cn
              from joper_new n
             group by 1, 2) d;
  elsif tg_op = 'DELETE' then
    select array_agg(d.account_id order by d.account_id, d.month), array_agg(d.month order by d.account_id, d.month),
           array_agg(d.p order by d.account_id, d.month), array_agg(d.c order by d.account_id, d.month),
           array_agg(d.pn order by d.account_id, d.month), array_agg(d.cn order by d.account_id, d.month)
      into v_acc, v_mon, v_pay, v_chg, v_pay_n, v_chg_n
      from (select o.account_id, date_trunc('month', o.oper_dt) as month,
                   -coalesce(sum(o.amount) filter (where o.amount > 0), 0) p,
                   -coalesce(sum(o.amount) filter (where o.amount <= 0), 0) c,
                   -(count(*) filter (where o.amount > 0))::integer pn, -(count(*) filter (where o.amount <= 0))::integer cn
              from joper_old o
             group by 1, 2) d;
  else
    select array_agg(d.account_id order by d.account_id, d.month), array_agg(d.month order by d.account_id, d.month),
           array_agg(d.p order by d.account_id, d.month), array_agg(d.c order by d.account_id, d.month),
           array_agg(d.pn order by d.account_id, d.month), array_agg(d.cn order by d.account_id, d.month)
      into v_acc, v_mon, v_pay, v_chg, v_pay_n, v_chg_n
      from (select d.account_id, d.month,
                   coalesce(sum(d.amount) filter (where d.positive), 0) p,
                   coalesce(sum(d.amount) filter (where not d.positive), 0) c,
                   coalesce(sum(d.n) filter (where d.positive), 0)::integer pn,
                   coalesce(sum(d.n) filter (where not d.positive), 0)::integer cn
              from (select o.account_id, date_trunc('month', o.oper_dt) as month, -o.amount as amount,
                           o.amount > 0 as positive, -1 as n
                      from joper_old o
                    union all
                    select n.account_id, date_trunc('month', n.oper_dt), n.amount, n.amount > 0, 1
                      from joper_new n) d
             group by 1, 2) d
     where d.p <> 0 or d.c <> 0 or d.pn <> 0 or d.cn <> 0;
  end if;
  perform bvx_acc.add_joper_months(v_acc, v_mon, v_pay, v_chg, v_pay_n, v_chg_n);
  return null;
end
$$;
revoke execute on function bvx_joper_months() from public, brovix_staff;

create or replace function bvx_joper_months_truncate()
returns trigger
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  delete from joper_months;
  return null;
end
$$;
revoke execute on function bvx_joper_months_truncate() from public, brovix_staff;

-- Recomputes the totals of the given accounts (all when null) from their journal: for the rows
-- written while the journal's triggers were off.
create or replace function bvx_acc.refill_joper_months(a_account_ids bigint[] default null)
returns void
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  delete from joper_months where a_account_ids is null or account_id = any(a_account_ids);
  insert into joper_months (account_id, month, client_id, payments, charges, payments_n, charges_n,
                            run_payments, run_charges, run_payments_n, run_charges_n)
  select g.account_id, g.month, a.client_id, g.payments, g.charges, g.payments_n, g.charges_n,
         sum(g.payments) over w, sum(g.charges) over w, sum(g.payments_n) over w, sum(g.charges_n) over w
    from (select j.account_id, date_trunc('month', j.oper_dt) as month,
                 coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                 coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges,
                 count(*) filter (where j.amount > 0) payments_n, count(*) filter (where j.amount <= 0) charges_n
            from joper j
           where a_account_ids is null or j.account_id = any(a_account_ids)
           group by 1, 2) g
    left join accounts a on a.account_id = g.account_id
  window w as (partition by g.account_id order by g.month rows unbounded preceding);
end
$$;
revoke execute on function bvx_acc.refill_joper_months(bigint[]) from public, brovix_staff;

-- The totals of the rows already in the journal, with writers kept out until the triggers are on.
lock table joper in share row exclusive mode;
select bvx_acc.refill_joper_months();

drop trigger if exists joper_months_ins_t on joper;
create or replace trigger joper_months_ins_t after insert on joper
  referencing new table as joper_new
  for each statement execute function bvx_joper_months();
drop trigger if exists joper_months_upd_t on joper;
create or replace trigger joper_months_upd_t after update on joper
  referencing old table as joper_old new table as joper_new
  for each statement execute function bvx_joper_months();
drop trigger if exists joper_months_del_t on joper;
create or replace trigger joper_months_del_t after delete on joper
  referencing old table as joper_old
  for each statement execute function bvx_joper_months();
drop trigger if exists joper_months_trunc_t on joper;
create or replace trigger joper_months_trunc_t after truncate on joper
  for each statement execute function bvx_joper_months_truncate();
