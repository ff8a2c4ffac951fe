-- A client's month rows follow its accounts: an account given to another client takes its
-- month rows along, in the same transaction, so that the tab of either client reads them by
-- client from joper_months_client_ix.
create or replace function bvx_accounts_client_months()
returns trigger
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  update joper_months set client_id = new.client_id
   where account_id = new.account_id and client_id is distinct from new.client_id;
  return null;
end
$$;
revoke execute on function bvx_accounts_client_months() from public, brovix_staff;
create or replace trigger accounts_client_months_t after update of client_id on accounts
  for each row when (old.client_id is distinct from new.client_id)
  execute function bvx_accounts_client_months();

-- The one-whole-month balances of all of a client's month rows of that month, for the tab's
-- select to join to the client's accounts by hash: one range of joper_months_client_ix
-- rather than a look-up per account. An account without a row in the month is not here; its
-- balances are those of bvx_balances.month_balance, which falls back to its latest month before
-- (start and end alike, no payments, no charges). The sums are month_balance's for a row of
-- the month itself. A plain SQL function, so the planner inlines it into the tab's select.
create or replace function bvx_balances.client_month_balances(a_client_id bigint, a_month timestamp)
returns table (account_id bigint, acc_balance numeric, acc_payment numeric, acc_charge numeric, acc_balance_end numeric)
language sql stable
as $$
  select x.account_id,
         case when x.run_payments_n + x.run_charges_n = x.payments_n + x.charges_n then 0 else x.start_balance end,
         case when x.payments_n = 0 then 0 else x.payments end,
         case when x.charges_n = 0 then 0 else x.charges end,
         case when x.run_payments_n + x.run_charges_n = 0 then 0 else x.run_balance end
    from brovix.joper_months x
   where x.client_id = a_client_id and x.month = a_month
$$;
