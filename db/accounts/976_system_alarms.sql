drop trigger if exists accounts_alarms_t on accounts;
create or replace trigger accounts_alarms_t after update of balance on accounts
  for each row execute function bvx_alarms.account_balance_moved();
