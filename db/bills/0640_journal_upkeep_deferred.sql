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

-- A journal row's move of its account's balance, kept aside when the run put it off.
create or replace function bvx_balances.defer_balance(a_account_id bigint, a_amount numeric)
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
revoke execute on function bvx_balances.defer_balance(bigint, numeric) from public, brovix_staff;

-- Puts the month totals and balances off for the rest of this transaction.
create or replace function bvx_balances.defer_journal_upkeep()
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
revoke execute on function bvx_balances.defer_journal_upkeep() from public, brovix_staff;

-- Adds up what was kept aside since defer_journal_upkeep and keeps the totals and balances again
-- from now on.
create or replace function bvx_balances.flush_journal_upkeep()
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
  perform bvx_balances.add_joper_months(v_acc, v_mon, v_pay, v_chg, v_pay_n, v_chg_n);
end
$$;
revoke execute on function bvx_balances.flush_journal_upkeep() from public, brovix_staff;
