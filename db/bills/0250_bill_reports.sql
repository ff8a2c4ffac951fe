-- The finance program's reports over the documents of all clients: the documents, their sums and
-- the unpaid rests by periods.
create schema if not exists bvx_bill_reports authorization brovix_owner;
grant usage on schema bvx_bill_reports to brovix_staff;

-- Payment documents whose period meets the report period [a_from, a_to) (open bounds: any).
create or replace function bvx_bill_reports.bills(
  a_from timestamp, a_to timestamp, a_client_group_id bigint, a_physical bigint)
returns table (bill_id bigint, client_id bigint, client_name varchar, client_state bigint,
               contract_id bigint, contract_name varchar, account_id bigint, currency varchar,
               bill_number varchar, begin_date timestamp, end_date timestamp, bill_period varchar,
               bill_base varchar, bill_sum numeric, nds_sum numeric, total_sum numeric, paid_sum numeric,
               rest_sum numeric, oper_code varchar, oper_name varchar)
language sql stable
as $$
  select b.bill_id, c.client_id, c.code, c.state_id, b.contract_id, cc.ident, b.account_id, b.currency,
         b.bill_number, b.begin_date, b.end_date,
         (to_char(b.begin_date, 'dd.mm.yy') || '-' || to_char(b.end_date, 'dd.mm.yy'))::varchar,
         b.bill_base, b.total_sum - b.nds_sum, b.nds_sum, b.total_sum, b.payed_sum,
         b.total_sum - b.payed_sum, b.oper_code, o.name
    from bills b
    join client_contracts cc on cc.contract_id = b.contract_id
    join clients c on c.client_id = coalesce(b.client_id, cc.client_id)
    left join operators o on o.oper_code = b.oper_code
   where b.begin_date < coalesce(a_to, 'infinity')
     and b.end_date >= coalesce(a_from, '-infinity')
     and bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
$$;

-- The resources of a contract in force at a_on (null: now): their names, the addresses of
-- their service groups and their remarks, each list joined by ", " without repeats.
create or replace function bvx_bill_reports.contract_wire_info(a_contract_id bigint, a_on timestamp)
returns table (wire_name varchar, wire_addr varchar, wire_remark varchar)
language sql stable
as $$
  with w as (
    select w.name, nullif(trim(w.remark), '') as remark,
           bvx_fmt.address(sg.address_id::varchar, null, 0, 0, 0) as addr
      from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id
     where sg.contract_id = a_contract_id
       and w.begin_dt <= coalesce(a_on, localtimestamp(0))
       and (w.end_dt is null or w.end_dt > coalesce(a_on, localtimestamp(0)))
  )
  select (select string_agg(distinct w.name, ', ' order by w.name) from w)::varchar,
         (select string_agg(distinct w.addr, ', ' order by w.addr) from w)::varchar,
         (select string_agg(distinct w.remark, ', ' order by w.remark) from w)::varchar
$$;

-- The phones of a client among its contacts, as the debtor list takes them.
create or replace function bvx_bill_reports.client_phones(a_client_id bigint)
returns varchar
language sql stable
as $$
  select left(string_agg(c.value, ',' order by c.value), 512)::varchar
    from client_contacts c
   where c.client_id = a_client_id and upper(c.param_code) in ('PHONE', 'TEL', 'MOBILE')
$$;

-- Sums of the documents of bvx_bill_reports.bills per client, operator and currency, with the
-- resources of the client's first contract and the client's phones.
drop function if exists bvx_bill_reports.bill_sums(timestamp, timestamp, bigint, bigint, bigint[]);
drop function if exists bvx_bill_reports.bill_sums(timestamp, timestamp, bigint, bigint);
create or replace function bvx_bill_reports.bill_sums(
  a_from timestamp, a_to timestamp, a_client_group_id bigint, a_physical bigint)
returns table (client_id bigint, client_name varchar, client_state bigint, oper_code varchar,
               oper_name varchar, currency varchar, bill_sum numeric, nds_sum numeric, total_sum numeric,
               paid_sum numeric, rest_sum numeric, wire_name varchar, wire_addr varchar, wire_remark varchar,
               phones varchar)
language sql stable
as $$
  select s.client_id, s.client_name, s.client_state, s.oper_code, s.oper_name, s.currency, s.bill_sum,
         s.nds_sum, s.total_sum, s.paid_sum, s.rest_sum, s.wire_name, wi.wire_addr, wi.wire_remark,
         bvx_bill_reports.client_phones(s.client_id)
    from (select b.client_id, b.client_name, b.client_state, b.oper_code, b.oper_name, b.currency,
                 sum(b.bill_sum), sum(b.nds_sum), sum(b.total_sum), sum(b.paid_sum), sum(b.rest_sum),
                 max(w.wire_name), max(fc.contract_id) as contract_id
            from bvx_bill_reports.bills(a_from, a_to, a_client_group_id, a_physical) b
            left join bvx_client_reports.first_contracts fc on fc.client_id = b.client_id
            left join bvx_client_reports.contract_wires w on w.contract_id = fc.contract_id
           group by 1, 2, 3, 4, 5, 6) s (client_id, client_name, client_state, oper_code, oper_name, currency,
                                         bill_sum, nds_sum, total_sum, paid_sum, rest_sum, wire_name, contract_id)
    left join lateral bvx_bill_reports.contract_wire_info(s.contract_id, null) wi on true
$$;

-- The document sums of bvx_bill_reports.bill_sums, of the clients of the managers a_managers only
-- (null or empty: every client).
create or replace function bvx_bill_reports.bill_sums(
  a_from timestamp, a_to timestamp, a_client_group_id bigint, a_physical bigint, a_managers bigint[])
returns table (client_id bigint, client_name varchar, client_state bigint, oper_code varchar,
               oper_name varchar, currency varchar, bill_sum numeric, nds_sum numeric, total_sum numeric,
               paid_sum numeric, rest_sum numeric, wire_name varchar, wire_addr varchar, wire_remark varchar,
               phones varchar)
language sql stable
as $$
  select s.*
    from bvx_bill_reports.bill_sums(a_from, a_to, a_client_group_id, a_physical) s
   where coalesce(cardinality(a_managers), 0) = 0
      or exists (select 1 from client_group_params g
                  where g.param_code = 'obj_manager'
                    and case when g.value ~ '^[0-9]+$' then g.value::bigint end = any(a_managers)
                    and is_client_in_group(s.client_id, g.client_group_id) = 1)
$$;

-- Unpaid rests of the documents of the three months before the month of a_last_day, each
-- document in the month of its begin date, per client, contract (a_by_accounts = 0) or balance
-- account (1) and currency; only rows that owe something. The balance beside is the rest of all
-- documents up to that month with the sign of a balance (a_calc_mode 0), or the balance of the
-- accounts at the end of a_last_day (1).
create or replace function bvx_bill_reports.debts_by_periods(
  a_last_day timestamp, a_by_accounts bigint, a_calc_mode bigint,
  a_client_group_id bigint, a_physical bigint)
returns table (client_id bigint, client_name varchar, client_state bigint, client_full_name varchar,
               currency varchar, contract_id bigint, contract_name varchar, account_id bigint,
               account_name varchar, balance_sum numeric, total_sum numeric, fst_month_debt_sum numeric,
               snd_month_debt_sum numeric, trd_month_debt_summ numeric, total_debt_sum numeric,
               fst_month_bill_period varchar, snd_month_period varchar, trd_month_period varchar)
language sql stable
as $$
  with m as (select date_trunc('month', a_last_day)::timestamp as m),
  d as (
    select coalesce(b.client_id, cc.client_id) as client_id, b.currency,
           case when a_by_accounts = 1 then null else b.contract_id end as contract_id,
           case when a_by_accounts = 1 then b.account_id end as account_id,
           sum(b.total_sum) as total_sum,
           sum(b.total_sum - b.payed_sum) filter (where b.begin_date >= m.m - interval '1 month') as m1,
           sum(b.total_sum - b.payed_sum) filter (where b.begin_date >= m.m - interval '2 months'
                                                    and b.begin_date < m.m - interval '1 month') as m2,
           sum(b.total_sum - b.payed_sum) filter (where b.begin_date < m.m - interval '2 months') as m3,
           sum(b.total_sum - b.payed_sum) as rest
      from m, bills b join client_contracts cc on cc.contract_id = b.contract_id
     where b.begin_date >= m.m - interval '3 months' and b.begin_date < m.m
     group by 1, 2, 3, 4
  )
  select c.client_id, c.code, c.state_id, c.name, d.currency,
         coalesce(d.contract_id, a.contract_id), cc.ident, d.account_id, a.name,
         case when coalesce(a_calc_mode, 0) = 1 then
           (select coalesce(sum(j.amount), 0) from accounts a2 join joper j on j.account_id = a2.account_id
             where a2.client_id = d.client_id and a2.currency = d.currency
               and (case when a_by_accounts = 1 then a2.account_id = d.account_id else a2.contract_id = d.contract_id end)
               and j.oper_dt < a_last_day + interval '1 day')
         else
           (select -coalesce(sum(b2.total_sum - b2.payed_sum), 0) from bills b2
              join client_contracts cc2 on cc2.contract_id = b2.contract_id
             where coalesce(b2.client_id, cc2.client_id) = d.client_id and b2.currency = d.currency
               and (case when a_by_accounts = 1 then b2.account_id = d.account_id else b2.contract_id = d.contract_id end)
               and b2.begin_date < (select m from m))
         end,
         d.total_sum, coalesce(d.m1, 0), coalesce(d.m2, 0), coalesce(d.m3, 0), d.rest,
         (to_char(m.m - interval '1 month', 'dd.mm.yyyy') || '-' || to_char(m.m - interval '1 day', 'dd.mm.yyyy'))::varchar,
         (to_char(m.m - interval '2 months', 'dd.mm.yyyy') || '-' || to_char(m.m - interval '1 month' - interval '1 day', 'dd.mm.yyyy'))::varchar,
         (to_char(m.m - interval '3 months', 'dd.mm.yyyy') || '-' || to_char(m.m - interval '2 months' - interval '1 day', 'dd.mm.yyyy'))::varchar
    from m, d
    join clients c on c.client_id = d.client_id
    left join accounts a on a.account_id = d.account_id
    left join client_contracts cc on cc.contract_id = coalesce(d.contract_id, a.contract_id)
   where d.rest > 0
     and bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
   order by c.code, coalesce(a.name, cc.ident), d.currency
$$;

grant execute on function
  bvx_bill_reports.bills(timestamp, timestamp, bigint, bigint),
  bvx_bill_reports.contract_wire_info(bigint, timestamp),
  bvx_bill_reports.client_phones(bigint),
  bvx_bill_reports.bill_sums(timestamp, timestamp, bigint, bigint),
  bvx_bill_reports.debts_by_periods(timestamp, bigint, bigint, bigint, bigint) to brovix_staff;
