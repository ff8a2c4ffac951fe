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

-- Brings a debtor's details up to date with what the client owes on the row's date, in the
-- calculation mode of the options: mode 0 one row per bill owed on the date (past its due date,
-- or without one begun by the end of the day) with its rest in the bill's currency; mode 1 one
-- row per visible account with a balance (a credit as a negative debt, so that the rows add up to
-- the balance); mode 2 one row per account below zero. A detail that is still owed keeps its
-- mark, state and text; one no longer owed is deleted. Sums to kopecks.
create or replace procedure bvx_debtors.refresh_details(a_debts_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_mode smallint := coalesce((select calc_debt_mode from jt_client_debts_options where id = 1), 0);
  d      jt_client_debts%rowtype;
  v_end  timestamp;
  v_keep bigint[] := '{}';
  v_id   bigint;
  f      record;
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  select * into d from jt_client_debts where jt_client_debts_id = a_debts_id;
  if not found then
    return;
  end if;
  v_end := (d.date_on + 1)::timestamp;
  for f in
    select b.account_id, x.bill_id, x.currency, round(x.rest_sum, 2) debt
      from bvx_claims.debt_bills(d.client_id, v_end, null, d.date_on::pg_catalog.date) x
      join bills b on b.bill_id = x.bill_id
     where v_mode = 0 and (d.date_from is null or b.begin_date >= d.date_from)
    union all
    select s.account_id, null::bigint, s.currency, round(-s.balance, 2)
      from (select a.account_id, a.currency, get_account_balance(a.account_id, v_end) balance
              from accounts a
              join account_cats ac on ac.account_cat = a.account_cat
             where v_mode in (1, 2) and a.client_id = d.client_id and ac.is_hidden = 0) s
     where (v_mode = 1 and s.balance <> 0) or (v_mode = 2 and s.balance < 0)
  loop
    update jt_client_debts_details
       set debt = f.debt, changed = localtimestamp(0), changer = bvx_current_personal_id()
     where jt_client_debts_id = a_debts_id
       and account_id is not distinct from f.account_id
       and bill_id is not distinct from f.bill_id
       and currency is not distinct from f.currency
       and not (jt_client_debts_details_id = any(v_keep))
    returning jt_client_debts_details_id into v_id;
    if v_id is null then
      insert into jt_client_debts_details (jt_client_debts_id, account_id, bill_id, currency, debt, owner)
      values (a_debts_id, f.account_id, f.bill_id, f.currency, f.debt, bvx_current_personal_id())
      returning jt_client_debts_details_id into v_id;
    end if;
    v_keep := v_keep || v_id;
    v_id := null;
  end loop;
  delete from jt_client_debts_details
   where jt_client_debts_id = a_debts_id and not (jt_client_debts_details_id = any(v_keep));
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
