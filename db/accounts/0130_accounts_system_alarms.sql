drop trigger if exists accounts_alarms_t on accounts;
-- Only a watched account's move calls the routine: every payment moves a balance, and the
-- call would come under the account's lock.
create or replace trigger accounts_alarms_t after update of balance on accounts
  for each row when (new.chk_balance = 1 and new.balance is distinct from old.balance)
  execute function bvx_alarms.account_balance_moved();
