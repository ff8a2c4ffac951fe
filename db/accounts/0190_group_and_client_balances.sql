-- Balances read of a client's accounts: a service group's (its balance account's or its
-- resources' accounts') and a client's in one currency at a moment (from the journal).

-- The balance of a service group: the balance of its balance account (0 without one).
create or replace function bvx_acc.get_srv_gr_balance(a_service_group_id bigint)
returns numeric
language sql stable
as $$
  select coalesce((select a.balance from service_groups sg join accounts a on a.account_id = sg.account_id
                    where sg.service_group_id = a_service_group_id), 0)
$$;

-- The balance held on the accounts of the group's resources, each account counted once.
create or replace function bvx_acc.get_srv_gr_balance_on_accounts(a_service_group_id bigint)
returns numeric
language sql stable
as $$
  select coalesce(sum(a.balance), 0)
    from accounts a
   where a.account_id in (select w.account_id from client_wires w where w.service_group_id = a_service_group_id)
$$;

-- The client's balance in a currency at a moment: the journal of its accounts in that currency.
create or replace function bvx_acc.get_client_balance(a_client_id bigint, a_currency varchar, a_dt timestamp)
returns numeric
language sql stable
as $$
  select coalesce(sum(j.amount), 0)
    from brovix.accounts a
    join brovix.joper j on j.account_id = a.account_id
   where a.client_id = a_client_id and a.currency = a_currency
     and j.oper_dt < coalesce(a_dt, 'infinity')
$$;

-- The client's balance in a currency at the start of a day (a_with_day 0) or at its end (1).
-- An open moment is the beginning of the journal at the start and its end at the end.
create or replace function bvx_acc.get_client_balance(a_client_id bigint, a_currency varchar, a_dt timestamp,
                                                      a_with_day bigint)
returns numeric
language sql stable
as $$
  select bvx_acc.get_client_balance(a_client_id, a_currency,
           case
             when a_dt is null then case when a_with_day = 1 then 'infinity'::timestamp else '-infinity'::timestamp end
             when a_with_day = 1 then date_trunc('day', a_dt) + interval '1 day'
             else date_trunc('day', a_dt)
           end)
$$;
