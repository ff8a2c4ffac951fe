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
create or replace trigger joper_balance_t after insert or delete or update of amount, qty_sum, account_id on joper
  for each row execute function bvx_joper_balance();
