-- The clients' reports of the finance program over the card's rows: the filters every report of
-- all clients applies, the clients' first contracts and resources, the balances of the clients and
-- of their accounts, and the services of a client.
create schema if not exists bvx_client_reports authorization brovix_owner;
grant usage on schema bvx_client_reports to brovix_staff;

-- Whether a client passes the group and type filters.
create or replace function bvx_client_reports.client_passes(a_client_id bigint, a_physical bigint,
                                                            a_client_physical bigint, a_client_group_id bigint)
returns boolean
language sql stable
as $$
  select (a_physical is null or a_client_physical = a_physical)
     and (a_client_group_id is null or is_client_in_group(a_client_id, a_client_group_id) = 1)
$$;

-- The client's first contract (the oldest open one, else the oldest), for every client at once.
create or replace view bvx_client_reports.first_contracts as
  select distinct on (cc.client_id) cc.client_id, cc.contract_id, cc.ident, cc.company_info_id
    from client_contracts cc
   order by cc.client_id, (cc.end_dt is not null), cc.begin_dt, cc.contract_id;

-- The names of the resources of each contract, joined as get_wire_names_by_contract_id does.
create or replace view bvx_client_reports.contract_wires as
  select sg.contract_id, string_agg(w.name, ', ' order by w.name)::varchar as wire_name
    from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id
   group by sg.contract_id;

-- Balances of every client (or of every contract, a_by_contracts = 1) and currency at two
-- moments: the start of the period and its end (the start of the day after the last day). The
-- balance is the journal's sum before the moment. Per client the client's own contract is shown;
-- by contracts the accounts without a contract make a row of their own, so that every account's
-- money is in exactly one row. Rows whose two balances are zero are left out unless a_show_null.
-- a_account_types limits the accounts (null or empty: all).
create or replace function bvx_client_reports.client_balances(
  a_beg timestamp, a_end timestamp, a_by_contracts bigint, a_show_null bigint,
  a_client_group_id bigint, a_physical bigint, a_account_types varchar[], a_company_infos bigint[])
returns table (client_id bigint, client_name varchar, client_state bigint, currency varchar,
               balance_beg numeric, balance_end numeric, contract_id bigint, contract_name varchar,
               wire_name varchar, company_info_id bigint)
language sql stable
as $$
  with acc as (
    select j.account_id,
           coalesce(sum(j.amount) filter (where j.oper_dt < a_beg), 0) as beg,
           coalesce(sum(j.amount), 0) as fin
      from joper j
     where j.oper_dt < a_end
     group by j.account_id
  ), sums as (
    -- The accounts' money, and the rows a report shows even without money (each client, or
    -- contract, and allowed currency), summed in one pass.
    select r.client_id, r.currency, r.contract_id, sum(r.beg) as beg, sum(r.fin) as fin
      from (select a.client_id, a.currency,
                   case when a_by_contracts = 1 then a.contract_id end as contract_id, acc.beg, acc.fin
              from acc join accounts a on a.account_id = acc.account_id
             where coalesce(cardinality(a_account_types), 0) = 0 or a.account_type = any(a_account_types)
            union all
            select c.client_id, cu.currency, null::bigint, 0, 0
              from clients c cross join currencies cu
             where a_show_null = 1 and coalesce(a_by_contracts, 0) = 0 and cu.allowed = 1
            union all
            select cc.client_id, cu.currency, cc.contract_id, 0, 0
              from client_contracts cc cross join currencies cu
             where a_show_null = 1 and a_by_contracts = 1 and cu.allowed = 1) r
     group by 1, 2, 3
  )
  select c.client_id, c.code, c.state_id, s.currency, s.beg, s.fin,
         coalesce(s.contract_id, case when coalesce(a_by_contracts, 0) = 0 then fc.contract_id end),
         case when a_by_contracts = 1 then coalesce(cc.ident, '(без договора)') else fc.ident end,
         w.wire_name,
         case when a_by_contracts = 1 then cc.company_info_id else c.company_info_id end
    from sums s
    join clients c on c.client_id = s.client_id
    left join client_contracts cc on cc.contract_id = s.contract_id
    left join bvx_client_reports.first_contracts fc on fc.client_id = c.client_id and coalesce(a_by_contracts, 0) = 0
    left join bvx_client_reports.contract_wires w
           on w.contract_id = case when a_by_contracts = 1 then s.contract_id else fc.contract_id end
   where bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
     and (a_show_null = 1 or s.beg <> 0 or s.fin <> 0)
     and (coalesce(cardinality(a_company_infos), 0) = 0
          or (case when a_by_contracts = 1 then cc.company_info_id else c.company_info_id end) = any(a_company_infos))
   order by c.code, 8, s.currency
$$;

-- Balances of every balance account of a visible category at two moments; a missing moment
-- gives a null balance. Accounts whose balances are both zero or null are left out unless
-- a_show_null.
create or replace function bvx_client_reports.account_balances(
  a_beg timestamp, a_end timestamp, a_show_null bigint,
  a_client_group_id bigint, a_physical bigint, a_company_infos bigint[])
returns table (account_id bigint, client_id bigint, client_name varchar, client_state bigint,
               account_cat char(1), account_cat_name varchar, account_name varchar, currency varchar,
               balance_beg numeric, balance_end numeric, oper_name varchar, company_info_id bigint)
language sql stable
as $$
  with acc as (
    select j.account_id,
           sum(j.amount) filter (where j.oper_dt < a_beg) as beg,
           sum(j.amount) filter (where j.oper_dt < a_end) as fin
      from joper j
     where j.oper_dt < coalesce(greatest(a_beg, a_end), 'infinity')
     group by j.account_id
  )
  select a.account_id, c.client_id, c.code, c.state_id, a.account_cat, ac.name, a.name, a.currency,
         case when a_beg is not null then coalesce(acc.beg, 0) end,
         case when a_end is not null then coalesce(acc.fin, 0) end,
         o.name, a.company_info_id
    from accounts a
    join clients c on c.client_id = a.client_id
    join account_cats ac on ac.account_cat = a.account_cat and ac.is_hidden = 0
    left join operators o on o.oper_code = a.oper_code
    left join acc on acc.account_id = a.account_id
   where bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
     and (coalesce(cardinality(a_company_infos), 0) = 0 or a.company_info_id = any(a_company_infos))
     and (a_show_null = 1 or coalesce(acc.beg, 0) <> 0 or coalesce(acc.fin, 0) <> 0)
   order by c.code, a.name, a.account_id
$$;

-- The payments of all clients (bvx_payment_reports.payments) are inlined into the caller's select;
-- the functions they call being parallel safe lets a month of a large journal be read by parallel
-- workers like a plain select.
alter function get_contract_by_client(bigint) parallel safe;
alter function is_client_in_group(bigint, bigint) parallel safe;
alter function bvx_client_reports.client_passes(bigint, bigint, bigint, bigint) parallel safe;

grant select on bvx_client_reports.first_contracts, bvx_client_reports.contract_wires to brovix_staff;
grant execute on function
  bvx_client_reports.client_passes(bigint, bigint, bigint, bigint),
  bvx_client_reports.client_balances(timestamp, timestamp, bigint, bigint, bigint, bigint, varchar[], bigint[]),
  bvx_client_reports.account_balances(timestamp, timestamp, bigint, bigint, bigint, bigint[]) to brovix_staff;
