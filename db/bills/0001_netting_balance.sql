create schema if not exists bvx_netting_balance authorization brovix_owner;
grant usage on schema bvx_netting_balance to brovix_staff;

-- The client's netting account in the currency, 0 when there is none.
create or replace function bvx_netting_balance.find_account(a_client_id bigint, a_currency varchar)
returns bigint
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce((select min(account_id) from accounts
                    where client_id = a_client_id and currency = a_currency and account_cat = 'N'), 0)
$$;

-- The same, opening the account when the client has none yet (at saving).
create or replace function bvx_netting_balance.get_account(a_client_id bigint, a_currency varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('netting_balance', 'E');
  v_id := bvx_netting_balance.find_account(a_client_id, a_currency);
  if v_id = 0 then
    if not exists (select 1 from clients where client_id = a_client_id) then
      perform raise_application_error(-20700, 'Клиент не найден');
    end if;
    insert into accounts (client_id, account_cat, name, currency)
    values (a_client_id, 'N', 'Взаимозачёт ' || a_currency, a_currency)
    returning account_id into v_id;
  end if;
  return v_id;
end
$$;

-- Journal corrections of the account in [a_from, a_to].
create or replace function bvx_netting_balance.balance_corrects(a_account_id bigint, a_from date, a_to date)
returns setof bigint
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select j.joper_id from joper j
   where j.account_id = a_account_id and j.oper_dt >= a_from and j.oper_dt < a_to + 1
     and j.bill_id is null and j.payment_doc_id is null
$$;

create or replace procedure bvx_netting_balance.set_account_balance(a_account_id bigint, a_dt date, a_balance numeric)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('netting_balance', 'E');
  if a_balance is null or a_dt is null then
    perform raise_application_error(-20701, 'Не задан начальный остаток');
  end if;
  if not exists (select 1 from accounts where account_id = a_account_id and account_cat = 'N') then
    perform raise_application_error(-20702, 'Счёт взаимозачёта не найден');
  end if;
  insert into netting_start_balances (account_id, balance_date, balance) values (a_account_id, a_dt, a_balance)
  on conflict (account_id, balance_date)
  do update set balance = excluded.balance, changer = bvx_current_personal_id(), change_dt = localtimestamp(0);
end
$$;

-- A bill from the operator: a_id null adds one, a_delete removes it.
create or replace function bvx_netting_balance.save_bill_b(a_id bigint, a_account_id bigint, a_begin date, a_end date,
                                                           a_name varchar, a_sum numeric, a_delete boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
begin
  perform bvx_rights.check('netting_balance', 'E');
  if a_delete then
    delete from netting_bills_b where netting_bill_id = a_id and account_id = a_account_id;
    return a_id;
  end if;
  if a_sum is null or a_begin is null or a_end is null then
    perform raise_application_error(-20703, 'Укажите период и сумму счёта');
  end if;
  if v_id is null then
    insert into netting_bills_b (account_id, bill_begin_date, bill_end_date, bill_name, bill_sum)
    values (a_account_id, a_begin, a_end, a_name, a_sum) returning netting_bill_id into v_id;
  else
    update netting_bills_b set bill_begin_date = a_begin, bill_end_date = a_end, bill_name = a_name, bill_sum = a_sum
     where netting_bill_id = v_id and account_id = a_account_id;
  end if;
  return v_id;
end
$$;

-- A payment of side A or B: a_id null adds one, a_delete removes it.
create or replace function bvx_netting_balance.save_payment(a_id bigint, a_account_id bigint, a_side varchar,
                                                            a_dt date, a_sum numeric, a_remark varchar, a_delete boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
begin
  perform bvx_rights.check('netting_balance', 'E');
  if a_delete then
    delete from netting_payments where netting_payment_id = a_id and account_id = a_account_id;
    return a_id;
  end if;
  if a_side not in ('A', 'B') or a_sum is null or a_dt is null then
    perform raise_application_error(-20704, 'Укажите сторону, дату и сумму платежа');
  end if;
  if v_id is null then
    insert into netting_payments (account_id, side, oper_dt, qty_sum, remark)
    values (a_account_id, a_side, a_dt, a_sum, a_remark) returning netting_payment_id into v_id;
  else
    update netting_payments set oper_dt = a_dt, qty_sum = a_sum, remark = a_remark
     where netting_payment_id = v_id and account_id = a_account_id and side = a_side;
  end if;
  return v_id;
end
$$;
