-- The balance moves with the journal: a row removed, changed or moved to another account. It
-- fires on qty_sum as well: a change of qty_sum alone reaches amount only through the sync
-- trigger, which a column list of the update does not see. A new row moves its balance in the
-- statement's month totals trigger (bvx_joper_months), after the statement's own work: the
-- balance update locks the account until the commit, and concurrent payments onto it wait only
-- for what follows that update.
create or replace function bvx_joper_balance()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'UPDATE' and new.amount = old.amount and new.account_id = old.account_id then
    return null;
  end if;
  update accounts set balance = balance - old.amount where account_id = old.account_id;
  if tg_op = 'UPDATE' then
    update accounts set balance = balance + new.amount where account_id = new.account_id;
  end if;
  return null;
end
$$;
create or replace trigger joper_balance_t after delete or update of amount, qty_sum, account_id on joper
  for each row execute function bvx_joper_balance();
