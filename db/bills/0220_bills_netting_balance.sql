-- Bills issued to the operator in [a_from, a_to]: bills of the account's client in its currency
-- (the bill's, else that of its group's account) dated then.
create or replace function bvx_netting_balance.bills_a(a_account_id bigint, a_from date, a_to date)
returns setof bigint
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select b.bill_id
    from accounts a
    join client_contracts cc on cc.client_id = a.client_id
    join bills b on b.contract_id = cc.contract_id
    left join service_groups sg on sg.service_group_id = b.service_group_id
    left join accounts ga on ga.account_id = sg.account_id
   where a.account_id = a_account_id and b.bill_date >= a_from and b.bill_date < a_to + 1
     and coalesce(b.currency, ga.currency, a.currency) = a.currency
$$;

-- What moves the balance over [a_from, a_to]: each part and the end of it.
create or replace function bvx_netting_balance.movement(a_account_id bigint, a_from date, a_to date,
  out bills_a numeric, out bills_b numeric, out payments_a numeric, out payments_b numeric, out corrections numeric)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce((select sum(b.total_sum) from bills b
                    where b.bill_id in (select bvx_netting_balance.bills_a(a_account_id, a_from, a_to))), 0),
         coalesce((select sum(bill_sum) from netting_bills_b
                    where account_id = a_account_id and bill_end_date >= a_from and bill_end_date < a_to + 1), 0),
         coalesce((select sum(qty_sum) from netting_payments
                    where account_id = a_account_id and side = 'A' and oper_dt >= a_from and oper_dt < a_to + 1), 0),
         coalesce((select sum(qty_sum) from netting_payments
                    where account_id = a_account_id and side = 'B' and oper_dt >= a_from and oper_dt < a_to + 1), 0),
         coalesce((select sum(j.amount) from joper j
                    where j.account_id = a_account_id and j.oper_dt >= a_from and j.oper_dt < a_to + 1
                      and j.bill_id is null and j.payment_doc_id is null), 0)
$$;

-- The balance at the start of a day: the latest start balance set on or before it, moved by what
-- came between that date and the day.
create or replace function bvx_netting_balance.get_account_balance(a_account_id bigint, a_dt date)
returns numeric
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_date date;
  v_balance numeric;
  m record;
begin
  select balance_date, balance into v_date, v_balance
    from netting_start_balances where account_id = a_account_id and balance_date <= a_dt
   order by balance_date desc limit 1;
  if v_date is null or v_date = a_dt then
    return coalesce(v_balance, 0);
  end if;
  m := bvx_netting_balance.movement(a_account_id, v_date, a_dt - 1);
  return v_balance - m.bills_a + m.bills_b + m.payments_a - m.payments_b + m.corrections;
end
$$;

-- Start, the parts and the end of a period in one row.
create or replace function bvx_netting_balance.summary(a_account_id bigint, a_from date, a_to date,
  out start_balance numeric, out bills_a numeric, out bills_b numeric, out payments_a numeric, out payments_b numeric,
  out corrections numeric, out end_balance numeric)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m record;
begin
  start_balance := bvx_netting_balance.get_account_balance(a_account_id, a_from);
  m := bvx_netting_balance.movement(a_account_id, a_from, a_to);
  bills_a := m.bills_a;
  bills_b := m.bills_b;
  payments_a := m.payments_a;
  payments_b := m.payments_b;
  corrections := m.corrections;
  end_balance := start_balance - bills_a + bills_b + payments_a - payments_b + corrections;
end
$$;

revoke execute on all functions in schema bvx_netting_balance from public;
revoke execute on all procedures in schema bvx_netting_balance from public;
grant execute on all functions in schema bvx_netting_balance to brovix_staff;
grant execute on all procedures in schema bvx_netting_balance to brovix_staff;
