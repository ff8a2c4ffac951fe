
-- qty_sum and amount are one sum under two names: whichever was written fills the other.
create or replace function bvx_joper_sum_sync()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    new.amount := coalesce(new.amount, new.qty_sum);
    new.qty_sum := coalesce(new.qty_sum, new.amount);
  elsif new.qty_sum is distinct from old.qty_sum then
    new.amount := new.qty_sum;
  elsif new.amount is distinct from old.amount then
    new.qty_sum := new.amount;
  end if;
  return new;
end
$$;
drop trigger if exists joper_sum_sync_t on joper;
create or replace trigger joper_sum_sync_t before insert or update of amount, qty_sum on joper
  for each row execute function bvx_joper_sum_sync();

-- The balance moves with the journal: a row added, removed, changed or moved to another account.
-- It fires on qty_sum as well: a change of qty_sum alone reaches amount only through the sync
-- trigger, which a column list of the update does not see. A payment file's run may put the
-- move of a new row off to its end (bvx_acc.defer_balance, defined with the run's upkeep later).
create or replace function bvx_joper_balance()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'UPDATE' and new.amount = old.amount and new.account_id = old.account_id then
    return null;
  end if;
  -- Nested, so that the routine named inside is looked up only when a run has switched it on.
  if tg_op = 'INSERT' and current_setting('bvx.joper_deferred', true) = 'on' then
    if bvx_acc.defer_balance(new.account_id, new.amount) then
      return null;
    end if;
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
drop trigger if exists joper_balance_t on joper;
create or replace trigger joper_balance_t after insert or delete or update of amount, qty_sum, account_id on joper
  for each row execute function bvx_joper_balance();

-- What the resource card's account page shows of an account.
create or replace view account_info_for_wire as
select a.account_id, a.client_id, c.code, a.name, a.balance as qty_units, a.currency,
       (select count(*) from client_wires w where w.account_id = a.account_id) as wires_qty
  from accounts a left join clients c on c.client_id = a.client_id;

-- The resource card's payments, under its own right: a sum above zero is booked as every payment,
-- one below zero is taken back from the account as a debit. The card sends no zero; the server
-- books nothing for one and says so.
create or replace procedure bvx_add_account_payment(a_account_id bigint, a_qty_sum numeric,
                                                    a_oper_dt timestamp, a_remark varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('wires_add_payment', 'C');
  if a_qty_sum in ('NaN', 'Infinity', '-Infinity') then
    perform raise_application_error(-20582, 'Сумма платежа должна быть конечным числом');
  end if;
  if a_qty_sum is null or a_qty_sum = 0 then
    perform raise_application_error(-20440, 'Сумма платежа не указана');
  end if;
  if a_qty_sum < 0 then
    perform bvx_payments.book_debit(a_account_id, a_oper_dt, a_remark, -a_qty_sum);
  else
    perform bvx_payments.book(a_account_id, a_oper_dt, a_qty_sum,
                              (select currency from accounts where account_id = a_account_id), '1', a_remark,
                              true, false, null, 0, null);
  end if;
end
$$;

-- The right to enter such payments (verb "create").
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Платежи на счет ресурса', 'wires_add_payment', 'C', 'Ресурсы'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'wires_add_payment');
