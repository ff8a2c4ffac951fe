-- What a debtor owes split by balance account, bill and currency: filled by the recalculation and
-- by the rows made by hand, marked, given a state and deleted on their own without touching the
-- debtor row or its history.

create sequence if not exists jt_client_debts_details_seq;
create table if not exists jt_client_debts_details (
  jt_client_debts_details_id bigint primary key default nextval('jt_client_debts_details_seq'),
  jt_client_debts_id         bigint not null references jt_client_debts on delete cascade,
  account_id                 bigint,
  bill_id                    bigint,
  currency                   varchar(3),
  debt                       numeric,
  checked                    smallint not null default 0 check (checked in (0, 1)),
  state                      smallint not null default 0 check (state between 0 and 8),
  text                       varchar(512),
  create_dt                  timestamp(0) not null default localtimestamp(0),
  owner                      bigint,
  changed                    timestamp(0),
  changer                    bigint
);
create index if not exists jt_client_debts_details_debts_ix on jt_client_debts_details (jt_client_debts_id);

revoke insert, update, delete on jt_client_debts_details from brovix_staff;
grant select on jt_client_debts_details to brovix_staff;

-- What clients owe on a day as details, in a calculation mode: mode 0 one row per bill owed on
-- the day (bvx_debtors.owed_bills) with its rest in the bill's currency and its start, which a
-- debtor's start date compares; mode 1 one row per visible account with a balance (a credit as a
-- negative debt, so that the rows add up to the balance); mode 2 one row per account below zero.
-- Sums to kopecks. Plain SQL, taken into its callers' statements.
create or replace function bvx_debtors.owed_details(a_client_ids bigint[], a_day pg_catalog.date, a_mode smallint)
returns table (client_id bigint, account_id bigint, bill_id bigint, currency varchar, debt numeric, begin_date timestamp)
language sql stable
as $$
  select o.client_id, o.account_id, o.bill_id, o.currency, round(o.rest_sum, 2), o.begin_date
    from bvx_debtors.owed_bills(a_client_ids, a_day) o
   where a_mode = 0
  union all
  select a.client_id, a.account_id, null::bigint, a.currency::varchar, round(-p.acc_balance_end, 2), null::timestamp
    from brovix.accounts a
    join brovix.account_cats ac on ac.account_cat = a.account_cat and ac.is_hidden = 0
    join bvx_balances.period_balances(array(select a2.account_id from unnest(a_client_ids) k(id)
                                         join brovix.accounts a2 on a2.client_id = k.id
                                        where a_mode in (1, 2)), null, (a_day + 1)::timestamp) p
      on p.account_id = a.account_id
   where a_mode in (1, 2) and ((a_mode = 1 and p.acc_balance_end <> 0) or (a_mode = 2 and p.acc_balance_end < 0))
$$;
revoke execute on function bvx_debtors.owed_details(bigint[], pg_catalog.date, smallint) from public;

-- Brings the details of debtors of one date up to date with what each client owes then in the
-- calculation mode of the options (bvx_debtors.owed_details; in mode 0 the bills begun from the
-- row's start date when it has one). A detail that is still owed keeps its id, mark, state and
-- text, and is stamped only when its debt changes; one no longer owed is deleted, and so is a
-- second detail of the same account, bill and currency. All the rows at once.
create or replace procedure bvx_debtors.refresh_details_on(a_debts_ids bigint[], a_day pg_catalog.date)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_mode smallint := coalesce((select calc_debt_mode from jt_client_debts_options where id = 1), 0);
  v_me   bigint;
  v_cls  bigint[];
begin
  if coalesce(cardinality(a_debts_ids), 0) = 0 then
    return;
  end if;
  perform bvx_rights.check('jt_client_debts', 'E');
  v_me := bvx_current_personal_id();
  -- Each statement planned for its arrays (execute): a plan kept for the session would take them
  -- for a few rows.
  execute $q$
    select array_agg(d.client_id) from unnest($1::bigint[]) u(id) join brovix.jt_client_debts d on d.jt_client_debts_id = u.id$q$
    into v_cls using a_debts_ids;
  execute $q$
  with k as materialized (
    select d.jt_client_debts_id id, d.client_id, d.date_from
      from unnest($1::bigint[]) x(id) join brovix.jt_client_debts d on d.jt_client_debts_id = x.id
  ),
  w as (
    select k.id, o.account_id, o.bill_id, o.currency, o.debt
      from k join bvx_debtors.owed_details($2, $3, $4) o on o.client_id = k.client_id
     where k.date_from is null or o.begin_date is null or o.begin_date >= k.date_from
  ),
  h as (
    select x.jt_client_debts_details_id did, x.jt_client_debts_id id, x.account_id, x.bill_id, x.currency
      from k join brovix.jt_client_debts_details x on x.jt_client_debts_id = k.id
  ),
  -- Each key (debtor, account, bill, currency) once, nulls alike: what is owed on it and the
  -- oldest detail it has.
  g as materialized (
    select y.id, y.account_id, y.bill_id, y.currency, bool_or(y.did is null) owed, max(y.debt) debt, min(y.did) did
      from (select w.id, w.account_id, w.bill_id, w.currency, w.debt, null::bigint did from w
            union all
            select h.id, h.account_id, h.bill_id, h.currency, null, h.did from h) y
     group by y.id, y.account_id, y.bill_id, y.currency
  ),
  upd as (
    update brovix.jt_client_debts_details x
       set debt = g.debt, changed = localtimestamp(0), changer = $5
      from g
     where g.owed and x.jt_client_debts_details_id = g.did and x.debt is distinct from g.debt
    returning x.jt_client_debts_details_id
  ),
  ins as (
    insert into brovix.jt_client_debts_details (jt_client_debts_id, account_id, bill_id, currency, debt, owner)
    select g.id, g.account_id, g.bill_id, g.currency, g.debt, $5
      from g where g.owed and g.did is null
     order by g.id, g.account_id, g.bill_id
    returning jt_client_debts_details_id
  )
  delete from brovix.jt_client_debts_details x
   using h
   where x.jt_client_debts_details_id = h.did
     and not exists (select 1 from g where g.owed and g.did = h.did)$q$
    using a_debts_ids, v_cls, a_day, v_mode, v_me;
end
$$;
revoke execute on procedure bvx_debtors.refresh_details_on(bigint[], pg_catalog.date) from public;

-- The same for debtors of any dates: those of each date at once.
create or replace procedure bvx_debtors.refresh_details_of(a_debts_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r record;
begin
  for r in execute $q$
    select d.date_on::pg_catalog.date d, array_agg(d.jt_client_debts_id) ids
      from unnest($1::bigint[]) u(id) join brovix.jt_client_debts d on d.jt_client_debts_id = u.id
     group by 1 order by 1$q$ using a_debts_ids loop
    call bvx_debtors.refresh_details_on(r.ids, r.d);
  end loop;
end
$$;
revoke execute on procedure bvx_debtors.refresh_details_of(bigint[]) from public;

-- The details of one debtor (bvx_debtors.refresh_details_of).
create or replace procedure bvx_debtors.refresh_details(a_debts_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  call bvx_debtors.refresh_details_of(array[a_debts_id]);
end
$$;
revoke execute on procedure bvx_debtors.refresh_details(bigint) from public;

-- Marks details for notification or takes the mark back; the debtor row and its history stay.
create or replace procedure bvx_debtors.set_details_checked(a_ids bigint[], a_checked bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  update jt_client_debts_details
     set checked = case when a_checked = 1 then 1 else 0 end, changed = localtimestamp(0),
         changer = bvx_current_personal_id()
   where jt_client_debts_details_id = any(a_ids);
end
$$;

-- Sets the state "Уведомлен" (1) of details or takes it back (0).
create or replace procedure bvx_debtors.set_details_state(a_ids bigint[], a_state bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  if a_state is null or a_state not in (0, 1) then
    perform raise_application_error(-20997, format('Недопустимое состояние уведомления: %s', coalesce(a_state::text, 'null')));
  end if;
  update jt_client_debts_details
     set state = a_state, changed = localtimestamp(0), changer = bvx_current_personal_id()
   where jt_client_debts_details_id = any(a_ids);
end
$$;

create or replace procedure bvx_debtors.delete_details(a_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_client_debts', 'D');
  delete from jt_client_debts_details where jt_client_debts_details_id = any(a_ids);
end
$$;

revoke execute on procedure bvx_debtors.set_details_checked(bigint[], bigint),
  bvx_debtors.set_details_state(bigint[], bigint), bvx_debtors.delete_details(bigint[]) from public;
grant execute on procedure bvx_debtors.set_details_checked(bigint[], bigint),
  bvx_debtors.set_details_state(bigint[], bigint), bvx_debtors.delete_details(bigint[]) to brovix_staff;

-- Rows already in the list get their details once.
do $$
declare
  v_id bigint;
begin
  for v_id in select d.jt_client_debts_id from jt_client_debts d
               where not exists (select 1 from jt_client_debts_details x where x.jt_client_debts_id = d.jt_client_debts_id) loop
    call bvx_debtors.refresh_details(v_id);
  end loop;
end
$$;
