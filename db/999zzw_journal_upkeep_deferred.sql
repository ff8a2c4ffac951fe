-- Booking many payments in one transaction, one journal row each (a payment file's run): the
-- month totals of the journal and the balances of the accounts are kept aside for the run and
-- added up once at its end, instead of each row recomputing its account's months and writing
-- its account again (every write a new version of the row that the next rows' look-ups of the
-- account read through). Only a routine may put them off, and the run's transaction never
-- commits with them put off. An account whose balance is watched moves with each row, so that
-- its alarms stay one per change.

create unlogged table if not exists joper_deferred_runs (
  xact_id xid8 primary key
);
create unlogged table if not exists joper_months_pending (
  xact_id    xid8 not null,
  account_id bigint not null,
  month      timestamp(0) not null,
  payments   numeric not null,
  charges    numeric not null,
  payments_n integer not null,
  charges_n  integer not null
);
create index if not exists joper_months_pending_ix on joper_months_pending (xact_id);
create unlogged table if not exists account_balance_pending (
  xact_id    xid8 not null,
  account_id bigint not null,
  amount     numeric not null
);
create index if not exists account_balance_pending_ix on account_balance_pending (xact_id);
revoke all on joper_deferred_runs, joper_months_pending, account_balance_pending from public, brovix_staff;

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
  -- would let any session skip the totals.
  if current_setting('bvx.joper_deferred', true) = 'on'
     and exists (select 1 from joper_deferred_runs d where d.xact_id = pg_current_xact_id()) then
    insert into joper_months_pending (xact_id, account_id, month, payments, charges, payments_n, charges_n)
    select pg_current_xact_id(), d.* from unnest(a_accounts, a_months, a_payments, a_charges, a_payments_n, a_charges_n) d;
    return;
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

-- A journal row's move of its account's balance, kept aside when the run put it off.
create or replace function bvx_acc.defer_balance(a_account_id bigint, a_amount numeric)
returns boolean
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  if not exists (select 1 from joper_deferred_runs d where d.xact_id = pg_current_xact_id())
     or exists (select 1 from accounts a where a.account_id = a_account_id and a.chk_balance = 1) then
    return false;
  end if;
  insert into account_balance_pending (xact_id, account_id, amount) values (pg_current_xact_id(), a_account_id, a_amount);
  return true;
end
$$;
revoke execute on function bvx_acc.defer_balance(bigint, numeric) from public, brovix_staff;

create or replace function bvx_joper_balance()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'UPDATE' and new.amount = old.amount and new.account_id = old.account_id then
    return null;
  end if;
  if tg_op = 'INSERT' and current_setting('bvx.joper_deferred', true) = 'on'
     and bvx_acc.defer_balance(new.account_id, new.amount) then
    return null;
  end if;
  if tg_op in ('UPDATE', 'DELETE') then
    update accounts set balance = balance - old.amount where account_id = old.account_id;
  end if;
  if tg_op in ('INSERT', 'UPDATE') then
    update accounts set balance = balance + new.amount where account_id = new.account_id;
  end if;
  return null;
end
$$;

-- Puts the month totals and balances off for the rest of this transaction.
create or replace function bvx_acc.defer_journal_upkeep()
returns void
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  insert into joper_deferred_runs (xact_id) values (pg_current_xact_id()) on conflict do nothing;
  perform set_config('bvx.joper_deferred', 'on', true);
end
$$;
revoke execute on function bvx_acc.defer_journal_upkeep() from public, brovix_staff;

-- Adds up what was kept aside since defer_journal_upkeep and keeps the totals and balances again
-- from now on.
create or replace function bvx_acc.flush_journal_upkeep()
returns void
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
  delete from joper_deferred_runs where xact_id = pg_current_xact_id();
  perform set_config('bvx.joper_deferred', 'off', true);
  update accounts a set balance = a.balance + p.amount
    from (select b.account_id, sum(b.amount) amount from account_balance_pending b
           where b.xact_id = pg_current_xact_id() group by 1) p
   where a.account_id = p.account_id and p.amount <> 0;
  delete from account_balance_pending where xact_id = pg_current_xact_id();
  with gone as (
    delete from joper_months_pending where xact_id = pg_current_xact_id()
    returning account_id, month, payments, charges, payments_n, charges_n
  )
  select array_agg(d.account_id order by d.account_id, d.month), array_agg(d.month order by d.account_id, d.month),
         array_agg(d.p order by d.account_id, d.month), array_agg(d.c order by d.account_id, d.month),
         array_agg(d.pn order by d.account_id, d.month), array_agg(d.cn order by d.account_id, d.month)
    into v_acc, v_mon, v_pay, v_chg, v_pay_n, v_chg_n
    from (select g.account_id, g.month, sum(g.payments) p, sum(g.charges) c, sum(g.payments_n)::integer pn,
                 sum(g.charges_n)::integer cn
            from gone g group by 1, 2) d
   where d.p <> 0 or d.c <> 0 or d.pn <> 0 or d.cn <> 0;
  perform bvx_acc.add_joper_months(v_acc, v_mon, v_pay, v_chg, v_pay_n, v_chg_n);
end
$$;
revoke execute on function bvx_acc.flush_journal_upkeep() from public, brovix_staff;
