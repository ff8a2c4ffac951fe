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
comment on table joper_months is 'Итоги журнала операций по месяцам';
-- A client's rows of a month in one range, with what the tab reads of them (from the index
-- alone). The account closes the key: a plan that takes a client for one of few accounts looks
-- each one up rather than reading the whole range once per account.
create index if not exists joper_months_client_ix on joper_months (client_id, month, account_id)
  include (payments, charges, payments_n, charges_n, run_payments_n, run_charges_n, run_balance, start_balance);
revoke insert, update, delete, truncate on joper_months from brovix_staff;

-- One month of one account, its account locked by the caller, without the sets of
-- bvx_balances.add_joper_months (planned for many rows, they cost more than the write). The month's
-- own row is updated by its whole key, which stops at its one live version (a range over the
-- later months as well would read through every dead version of the row, one per payment not
-- yet cleaned up, under the account's lock), and the same statement tells whether later months
-- exist, which only a backdated row finds. No definer and no setting of its own, whose switch
-- every call would pay under the lock: called only by the definer routines of the totals (by
-- the journal's trigger as an expression, which starts no statement of its own). Returns whether
-- the month's row was made.
create or replace function bvx_balances.add_joper_month(a_account bigint, a_month timestamp, a_payments numeric,
                                                   a_charges numeric, a_payments_n bigint, a_charges_n bigint)
returns boolean
language plpgsql
as $$
declare
  v_later boolean;
begin
  update brovix.joper_months m
     set payments = m.payments + a_payments, charges = m.charges + a_charges,
         payments_n = m.payments_n + a_payments_n, charges_n = m.charges_n + a_charges_n,
         run_payments = m.run_payments + a_payments, run_charges = m.run_charges + a_charges,
         run_payments_n = m.run_payments_n + a_payments_n, run_charges_n = m.run_charges_n + a_charges_n
   where m.account_id = a_account and m.month = a_month
  returning exists (select 1 from brovix.joper_months l where l.account_id = a_account and l.month > a_month)
    into v_later;
  if found then
    if v_later then
      update brovix.joper_months m
         set run_payments = m.run_payments + a_payments, run_charges = m.run_charges + a_charges,
             run_payments_n = m.run_payments_n + a_payments_n, run_charges_n = m.run_charges_n + a_charges_n
       where m.account_id = a_account and m.month > a_month;
    end if;
    return false;
  end if;
  -- A month new to its account starts from the latest month before it.
  insert into brovix.joper_months (account_id, month, client_id, payments, charges, payments_n, charges_n,
                                   run_payments, run_charges, run_payments_n, run_charges_n)
  select a_account, a_month, (select a.client_id from brovix.accounts a where a.account_id = a_account),
         a_payments, a_charges, a_payments_n, a_charges_n,
         coalesce(b.run_payments, 0) + a_payments, coalesce(b.run_charges, 0) + a_charges,
         coalesce(b.run_payments_n, 0) + a_payments_n, coalesce(b.run_charges_n, 0) + a_charges_n
    from (select 1) one
    left join lateral (select p.run_payments, p.run_charges, p.run_payments_n, p.run_charges_n
                         from brovix.joper_months p
                        where p.account_id = a_account and p.month < a_month
                        order by p.month desc limit 1) b on true;
  update brovix.joper_months m
     set run_payments = m.run_payments + a_payments, run_charges = m.run_charges + a_charges,
         run_payments_n = m.run_payments_n + a_payments_n, run_charges_n = m.run_charges_n + a_charges_n
   where m.account_id = a_account and m.month > a_month;
  return true;
end
$$;
revoke execute on function bvx_balances.add_joper_month(bigint, timestamp, numeric, numeric, bigint, bigint)
  from public, brovix_staff;

-- Adds the changes of a statement to the totals: a_* are the changed months, in key order, with
-- what the statement added to each (old rows negated, new rows as they are; a row whose account,
-- date and amount stayed the same cancels out before it gets here). The accounts are locked
-- first, in key order: the balance trigger of each row locks its account already, but a row
-- moved to another date only is not seen by it, and two statements must not recompute one
-- account's running totals at once. Each changed month and every later month of its account
-- take the changes, so that a backdated row moves every later month. A payment file's run may put the
-- changes off to its end (db/bills/0640_journal_upkeep_deferred.sql).
create or replace function bvx_balances.add_joper_months(a_accounts bigint[], a_months timestamp[], a_payments numeric[],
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
  -- One month of one account, as a payment brings it.
  if cardinality(a_accounts) = 1 then
    perform bvx_balances.add_joper_month(a_accounts[1], a_months[1], a_payments[1], a_charges[1], a_payments_n[1],
                                    a_charges_n[1]);
    return;
  end if;
  -- The running totals move by the changes of their month and the months before it: added to
  -- the rows as they stand, one write of each, rather than summed again over the account's
  -- months (the month rows are in indexes that carry the sums, so every write of one is a new
  -- index entry that later look-ups of the month read through).
  with d as (
    select c.account_id, c.month, sum(c.payments) payments, sum(c.charges) charges,
           sum(c.payments_n) payments_n, sum(c.charges_n) charges_n
      from unnest(a_accounts, a_months, a_payments, a_charges, a_payments_n, a_charges_n)
             c(account_id, month, payments, charges, payments_n, charges_n)
     group by 1, 2
  ), s as (
    select x.account_id, x.month,
           coalesce(sum(d.payments) filter (where d.month = x.month), 0) payments,
           coalesce(sum(d.charges) filter (where d.month = x.month), 0) charges,
           coalesce(sum(d.payments_n) filter (where d.month = x.month), 0) payments_n,
           coalesce(sum(d.charges_n) filter (where d.month = x.month), 0) charges_n,
           sum(d.payments) run_payments, sum(d.charges) run_charges,
           sum(d.payments_n) run_payments_n, sum(d.charges_n) run_charges_n
      from d join joper_months x on x.account_id = d.account_id and x.month >= d.month
     group by 1, 2
  )
  update joper_months m
     set payments = m.payments + s.payments, charges = m.charges + s.charges,
         payments_n = m.payments_n + s.payments_n, charges_n = m.charges_n + s.charges_n,
         run_payments = m.run_payments + s.run_payments, run_charges = m.run_charges + s.run_charges,
         run_payments_n = m.run_payments_n + s.run_payments_n, run_charges_n = m.run_charges_n + s.run_charges_n
    from s
   where m.account_id = s.account_id and m.month = s.month;
  -- A month new to its account starts from the latest month before it, as it stands now, and
  -- the changes after that one up to its own; the later months took its change above. The new
  -- months after one existing month are each other's only changes in between: a running sum over
  -- them, rather than a sum over the statement's months for each one (which grew with the square
  -- of a bulk booking's accounts).
  with d as (
    select c.account_id, c.month, sum(c.payments) payments, sum(c.charges) charges,
           sum(c.payments_n) payments_n, sum(c.charges_n) charges_n
      from unnest(a_accounts, a_months, a_payments, a_charges, a_payments_n, a_charges_n)
             c(account_id, month, payments, charges, payments_n, charges_n)
     group by 1, 2
  ), n as (
    select d.account_id, d.month, d.payments, d.charges, d.payments_n, d.charges_n, b.month as before_month,
           coalesce(b.run_payments, 0) b_payments, coalesce(b.run_charges, 0) b_charges,
           coalesce(b.run_payments_n, 0) b_payments_n, coalesce(b.run_charges_n, 0) b_charges_n
      from d
      left join lateral (select p.month, p.run_payments, p.run_charges, p.run_payments_n, p.run_charges_n
                           from joper_months p
                          where p.account_id = d.account_id and p.month < d.month
                          order by p.month desc limit 1) b on true
     where not exists (select 1 from joper_months x where x.account_id = d.account_id and x.month = d.month)
  )
  insert into joper_months (account_id, month, client_id, payments, charges, payments_n, charges_n,
                            run_payments, run_charges, run_payments_n, run_charges_n)
  select n.account_id, n.month, a.client_id, n.payments, n.charges, n.payments_n, n.charges_n,
         n.b_payments + sum(n.payments) over w, n.b_charges + sum(n.charges) over w,
         n.b_payments_n + sum(n.payments_n) over w, n.b_charges_n + sum(n.charges_n) over w
    from n
    left join accounts a on a.account_id = n.account_id
  window w as (partition by n.account_id, n.before_month order by n.month rows unbounded preceding)
   order by 1, 2;
end
$$;
revoke execute on function bvx_balances.add_joper_months(bigint[], timestamp[], numeric[], numeric[], integer[], integer[])
  from public, brovix_staff;

-- The months a statement changed, with what it added to each. The balances of the rows a
-- statement added move here too, once its months are worked out and before they are written:
-- the first balance update locks its account to the end of the transaction, so only the month
-- rows follow it under the lock (the rows' removals and changes move their balances row by row
-- in joper_balance_t). An account with several new rows moves once per row, in the order of the
-- rows, as a row trigger would: a watched account raises its alarms per change. A payment file's
-- run may put the move off to its end (bvx_balances.defer_balance, with the run's upkeep).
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
  v_deferred boolean := coalesce(current_setting('bvx.joper_deferred', true) = 'on', false);
  v_made boolean;
  r record;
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
  if tg_op = 'INSERT' then
    -- The run's routine is named inside a test of the setting, so that it is looked up only
    -- when a run has switched it on.
    if cardinality(v_acc) = 1 and v_pay_n[1] + v_chg_n[1] = 1 and not v_deferred then
      -- One row, as a payment brings it: its amount is its month's sum. The balance update
      -- locks the account, so its month row follows at once, without a lock of its own.
      update accounts a set balance = a.balance + (v_pay[1] + v_chg[1]) where a.account_id = v_acc[1];
      v_made := bvx_balances.add_joper_month(v_acc[1], v_mon[1], v_pay[1], v_chg[1], v_pay_n[1], v_chg_n[1]);
      return null;
    elsif cardinality(v_acc) = 1 and v_pay_n[1] + v_chg_n[1] = 1 then
      if not bvx_balances.defer_balance(v_acc[1], v_pay[1] + v_chg[1]) then
        update accounts a set balance = a.balance + (v_pay[1] + v_chg[1]) where a.account_id = v_acc[1];
      end if;
    elsif v_deferred then
      for r in select n.account_id, n.amount from joper_new n loop
        continue when bvx_balances.defer_balance(r.account_id, r.amount);
        update accounts a set balance = a.balance + r.amount where a.account_id = r.account_id;
      end loop;
    else
      -- The accounts locked in key order, as the totals below lock them; those of one new row
      -- each move by one statement (a bill run's), those of several row by row in the rows'
      -- order, so that a watched account still raises its alarms per change.
      perform 1 from accounts a where a.account_id = any (v_acc) order by a.account_id for no key update;
      update accounts a set balance = a.balance + x.amount
        from (select n.account_id, sum(n.amount) as amount from joper_new n
               group by n.account_id having count(*) = 1) x
       where a.account_id = x.account_id;
      for r in select n.account_id, n.amount from joper_new n
                where n.account_id in (select m.account_id from joper_new m group by m.account_id having count(*) > 1) loop
        update accounts a set balance = a.balance + r.amount where a.account_id = r.account_id;
      end loop;
    end if;
  end if;
  perform bvx_balances.add_joper_months(v_acc, v_mon, v_pay, v_chg, v_pay_n, v_chg_n);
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
create or replace function bvx_balances.refill_joper_months(a_account_ids bigint[] default null)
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
revoke execute on function bvx_balances.refill_joper_months(bigint[]) from public, brovix_staff;

-- The totals of the rows already in the journal, with writers kept out until the triggers are on.
lock table joper in share row exclusive mode;
select bvx_balances.refill_joper_months();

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
