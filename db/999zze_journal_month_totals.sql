-- Per-month totals of the operation journal: the balances of a period read whole months from
-- here and the journal rows only for the part of the period that is not a whole month. The
-- journal's triggers keep the totals in the same transaction as every insert, update and
-- delete of a journal row.

-- One row per account and month (the first moment of the month; an operation dated
-- -infinity, a start balance without a date, has its own month -infinity). payments is the sum
-- of the month's positive amounts, charges of the others, as the balance functions split them;
-- the counts of their rows let a sum over no rows read 0 as the journal's own sum does.
-- (A month's bounds cut by a period are read from the journal only when the period does not
-- start or end on the month's first moment.)
create table if not exists joper_months (
  account_id bigint not null references accounts on delete cascade,
  month      timestamp(0) not null,
  payments   numeric not null default 0,
  charges    numeric not null default 0,
  payments_n integer not null default 0,
  charges_n  integer not null default 0,
  -- The balances read an account's months from the index alone.
  primary key (account_id, month) include (payments, charges, payments_n, charges_n)
);
revoke insert, update, delete, truncate on joper_months from brovix_staff;

-- Adds what changed to the totals. Old rows count negated, new rows as they are; a row whose
-- account, date and amount stayed the same cancels out and touches no total. The upsert takes
-- the month's row lock, so two sessions adding to one month add up instead of overwriting each
-- other; the months go in key order, so that two statements over the same months cannot
-- deadlock on them. The account itself is locked already by the balance trigger of each row.
create or replace function bvx_joper_months()
returns trigger
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  if tg_op = 'INSERT' then
    insert into joper_months as m (account_id, month, payments, charges, payments_n, charges_n)
    select n.account_id, date_trunc('month', n.oper_dt),
           coalesce(sum(n.amount) filter (where n.amount > 0), 0),
           coalesce(sum(n.amount) filter (where n.amount <= 0), 0),
           count(*) filter (where n.amount > 0), count(*) filter (where n.amount <= 0)
      from joper_new n
     group by 1, 2
     order by 1, 2
    on conflict (account_id, month) do update
       set payments = m.payments + excluded.payments, charges = m.charges + excluded.charges,
           payments_n = m.payments_n + excluded.payments_n, charges_n = m.charges_n + excluded.charges_n;
  elsif tg_op = 'DELETE' then
    insert into joper_months as m (account_id, month, payments, charges, payments_n, charges_n)
    select o.account_id, date_trunc('month', o.oper_dt),
           -coalesce(sum(o.amount) filter (where o.amount > 0), 0),
           -coalesce(sum(o.amount) filter (where o.amount <= 0), 0),
           -count(*) filter (where o.amount > 0), -count(*) filter (where o.amount <= 0)
      from joper_old o
     group by 1, 2
     order by 1, 2
    on conflict (account_id, month) do update
       set payments = m.payments + excluded.payments, charges = m.charges + excluded.charges,
           payments_n = m.payments_n + excluded.payments_n, charges_n = m.charges_n + excluded.charges_n;
  else
    insert into joper_months as m (account_id, month, payments, charges, payments_n, charges_n)
    select d.account_id, d.month,
           coalesce(sum(d.amount) filter (where d.positive), 0),
           coalesce(sum(d.amount) filter (where not d.positive), 0),
           coalesce(sum(d.n) filter (where d.positive), 0), coalesce(sum(d.n) filter (where not d.positive), 0)
      from (select o.account_id, date_trunc('month', o.oper_dt) as month, -o.amount as amount, o.amount > 0 as positive,
                   -1 as n
              from joper_old o
            union all
            select n.account_id, date_trunc('month', n.oper_dt), n.amount, n.amount > 0, 1
              from joper_new n) d
     group by 1, 2
    having coalesce(sum(d.amount) filter (where d.positive), 0) <> 0
        or coalesce(sum(d.amount) filter (where not d.positive), 0) <> 0
        or coalesce(sum(d.n) filter (where d.positive), 0) <> 0
        or coalesce(sum(d.n) filter (where not d.positive), 0) <> 0
     order by 1, 2
    on conflict (account_id, month) do update
       set payments = m.payments + excluded.payments, charges = m.charges + excluded.charges,
           payments_n = m.payments_n + excluded.payments_n, charges_n = m.charges_n + excluded.charges_n;
  end if;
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
  insert into joper_months (account_id, month, payments, charges, payments_n, charges_n)
  select j.account_id, date_trunc('month', j.oper_dt),
         coalesce(sum(j.amount) filter (where j.amount > 0), 0),
         coalesce(sum(j.amount) filter (where j.amount <= 0), 0),
         count(*) filter (where j.amount > 0), count(*) filter (where j.amount <= 0)
    from joper j
   where a_account_ids is null or j.account_id = any(a_account_ids)
   group by 1, 2;
end
$$;
revoke execute on function bvx_acc.refill_joper_months(bigint[]) from public, brovix_staff;

-- The totals of the rows already in the journal, with writers kept out until the triggers are on.
lock table joper in share row exclusive mode;
select bvx_acc.refill_joper_months();

drop trigger if exists joper_months_ins_t on joper;
create trigger joper_months_ins_t after insert on joper
  referencing new table as joper_new
  for each statement execute function bvx_joper_months();
drop trigger if exists joper_months_upd_t on joper;
create trigger joper_months_upd_t after update on joper
  referencing old table as joper_old new table as joper_new
  for each statement execute function bvx_joper_months();
drop trigger if exists joper_months_del_t on joper;
create trigger joper_months_del_t after delete on joper
  referencing old table as joper_old
  for each statement execute function bvx_joper_months();
drop trigger if exists joper_months_trunc_t on joper;
create trigger joper_months_trunc_t after truncate on joper
  for each statement execute function bvx_joper_months_truncate();

-- Balances of a period, as before: an operation belongs to [from, to) by its date, the balance
-- at a moment is the sum of all operations before it, payments are the positive and charges the
-- other operations of the period; a from after the to is the to. Whole months come from the
-- totals; the journal is read only from the start of from's month up to from and from the start
-- of to's month up to to, and is subtracted or added accordingly:
--   start    = months before from's month + rows [from's month, from)
--   payments = months [from's month, to's month) + rows [to's month, to) - rows [from's month, from)
--   end      = months before to's month + rows [to's month, to)
create or replace function bvx_acc.period_balance(a_account_id bigint, a_from timestamp, a_to timestamp)
returns table (acc_balance numeric, acc_payment numeric, acc_charge numeric, acc_balance_end numeric)
language sql stable
as $$
  select case when m.before_n + jf.total_n = 0 then 0 else m.before + jf.total end,
         case when m.payments_n + jt.payments_n - jf.payments_n = 0 then 0
              else m.payments + jt.payments - jf.payments end,
         case when m.charges_n + jt.charges_n - jf.charges_n = 0 then 0
              else m.charges + jt.charges - jf.charges end,
         case when m.before_n + m.payments_n + m.charges_n + jt.total_n = 0 then 0
              else m.before + m.payments + m.charges + jt.total end
    from (select least(coalesce(a_from, '-infinity'), coalesce(a_to, 'infinity')) f,
                 coalesce(a_to, 'infinity') t) b
   cross join lateral (select date_trunc('month', b.f) mf, date_trunc('month', b.t) mt) k
   cross join lateral (
         select coalesce(sum(x.payments + x.charges) filter (where x.month < k.mf), 0) before,
                coalesce(sum(x.payments) filter (where x.month >= k.mf), 0) payments,
                coalesce(sum(x.charges) filter (where x.month >= k.mf), 0) charges,
                coalesce(sum(x.payments_n + x.charges_n) filter (where x.month < k.mf), 0) before_n,
                coalesce(sum(x.payments_n) filter (where x.month >= k.mf), 0) payments_n,
                coalesce(sum(x.charges_n) filter (where x.month >= k.mf), 0) charges_n
           from joper_months x
          where x.account_id = a_account_id and x.month < k.mt) m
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

create or replace function get_account_balance(a_account_id bigint, a_dt timestamp)
returns numeric
language sql stable
as $$
  select p.acc_balance_end from bvx_acc.period_balance(a_account_id, null, a_dt) p
$$;

create or replace function get_account_payment(a_account_id bigint, a_from timestamp, a_to timestamp)
returns numeric
language sql stable
as $$
  select p.acc_payment from bvx_acc.period_balance(a_account_id, a_from, a_to) p
$$;

create or replace function get_account_charge(a_account_id bigint, a_from timestamp, a_to timestamp)
returns numeric
language sql stable
as $$
  select p.acc_charge from bvx_acc.period_balance(a_account_id, a_from, a_to) p
$$;
