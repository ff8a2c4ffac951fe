-- The finance program's reports over all clients: balances, balance accounts, payments and their
-- sums, payment documents and their sums, prepayments, and the distribution of payments and debts
-- by periods. Each report is one read-only function whose options are its arguments (lists as
-- arrays), so that the program binds values and never splices text into a select.
--
-- Common arguments: a_client_group_id (null: any group; subgroups count), a_physical (1
-- individuals, 0 legal entities, null: any), a_company_infos (branches; null or empty: any).
-- Periods are half-open: [a_from, a_to) with the caller passing the day after the last day; a
-- null bound is open. Money is numeric throughout.

create schema if not exists bvx_pos_reports;
grant usage on schema bvx_pos_reports to brovix_staff;

-- Whether a client passes the group and type filters.
create or replace function bvx_pos_reports.client_passes(a_client_id bigint, a_physical bigint,
                                                         a_client_physical bigint, a_client_group_id bigint)
returns boolean
language sql stable
as $$
  select (a_physical is null or a_client_physical = a_physical)
     and (a_client_group_id is null or is_client_in_group(a_client_id, a_client_group_id) = 1)
$$;

-- The client's first contract (the oldest open one, else the oldest), for every client at once.
create or replace view bvx_pos_reports.first_contracts as
  select distinct on (cc.client_id) cc.client_id, cc.contract_id, cc.ident, cc.company_info_id
    from client_contracts cc
   order by cc.client_id, (cc.end_dt is not null), cc.begin_dt, cc.contract_id;

-- The names of the resources of each contract, joined as get_wire_names_by_contract_id does.
create or replace view bvx_pos_reports.contract_wires as
  select sg.contract_id, string_agg(w.name, ', ' order by w.name)::varchar as wire_name
    from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id
   group by sg.contract_id;

-- Balances of every client (or of every contract, a_by_contracts = 1) and currency at two
-- moments: the start of the period and its end (the start of the day after the last day). The
-- balance is the journal's sum before the moment. Per client the client's own contract is shown;
-- by contracts the accounts without a contract make a row of their own, so that every account's
-- money is in exactly one row. Rows whose two balances are zero are left out unless a_show_null.
-- a_account_types limits the accounts (null or empty: all).
create or replace function bvx_pos_reports.client_balances(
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
    left join bvx_pos_reports.first_contracts fc on fc.client_id = c.client_id and coalesce(a_by_contracts, 0) = 0
    left join bvx_pos_reports.contract_wires w
           on w.contract_id = case when a_by_contracts = 1 then s.contract_id else fc.contract_id end
   where bvx_pos_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
     and (a_show_null = 1 or s.beg <> 0 or s.fin <> 0)
     and (coalesce(cardinality(a_company_infos), 0) = 0
          or (case when a_by_contracts = 1 then cc.company_info_id else c.company_info_id end) = any(a_company_infos))
   order by c.code, 8, s.currency
$$;

-- Balances of every balance account of a visible category at two moments; a missing moment
-- gives a null balance. Accounts whose balances are both zero or null are left out unless
-- a_show_null.
create or replace function bvx_pos_reports.account_balances(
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
   where bvx_pos_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
     and (coalesce(cardinality(a_company_infos), 0) = 0 or a.company_info_id = any(a_company_infos))
     and (a_show_null = 1 or coalesce(acc.beg, 0) <> 0 or coalesce(acc.fin, 0) <> 0)
   order by c.code, a.name, a.account_id
$$;

-- Payments of all clients whose date (a_date_kind: 0 payment date, 1 operation date, 2 receipt
-- date) lies in the period. Cancelled payments are listed too (the screen marks them); payments
-- without an account (free payments) are listed with their client.
--
-- The function is inlined into the caller's select; being parallel safe (with the functions it
-- calls) lets a month of a large journal be read by parallel workers like a plain select. The
-- client's own contract is a join key, not a subquery per row, so that the planner's estimate
-- stays that of the joins.
alter function get_contract_by_client(bigint) parallel safe;
alter function is_client_in_group(bigint, bigint) parallel safe;
alter function bvx_pos_reports.client_passes(bigint, bigint, bigint, bigint) parallel safe;
create or replace function bvx_pos_reports.payments(
  a_from timestamp, a_to timestamp, a_date_kind bigint,
  a_client_group_id bigint, a_physical bigint, a_company_infos bigint[])
returns table (payment_doc_id bigint, client_id bigint, client_name varchar, client_full_name varchar,
               client_state bigint, contract_id bigint, contract_name varchar, account_id bigint,
               account_name varchar, oper_name varchar, company_info_id bigint, payment_dt timestamp,
               create_dt timestamp, currency varchar, payment_sum numeric, nds_sum numeric,
               total_sum numeric, rest_payment_sum numeric, name varchar, payment_type varchar,
               payment_type_name varchar, user_id bigint, payment_in_dt timestamp, cancel_dt timestamp,
               cancel_doc varchar, cancel_user_id bigint, payment_code varchar, is_advance smallint)
language sql stable parallel safe
as $$
  select p.payment_doc_id, c.client_id, c.code, c.name, c.state_id,
         cc.contract_id, cc.ident,
         p.account_id, a.name, o.name, a.company_info_id,
         p.payment_dt, p.create_dt, p.currency, p.payment_sum, p.nds_sum, p.payment_sum + p.nds_sum,
         coalesce(p.rest_payment_sum, 0), p.name, p.payment_type, pt.name, p.owner, p.payment_in_dt,
         p.cancel_dt, p.cancel_doc, p.cancel_user_id, p.payment_code, p.is_advance
    from payment_docs p
    join clients c on c.client_id = p.client_id
    left join accounts a on a.account_id = p.account_id
    left join operators o on o.oper_code = a.oper_code
    -- The client's own contract only for payments whose account has none.
    left join client_contracts cc on cc.contract_id = coalesce(a.contract_id, get_contract_by_client(p.client_id))
    left join payment_types pt on pt.payment_type = p.payment_type
   where case coalesce(a_date_kind, 0) when 1 then p.create_dt when 2 then p.payment_in_dt else p.payment_dt end
         >= coalesce(a_from, '-infinity')
     and case coalesce(a_date_kind, 0) when 1 then p.create_dt when 2 then p.payment_in_dt else p.payment_dt end
         < coalesce(a_to, 'infinity')
     and bvx_pos_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
     and (coalesce(cardinality(a_company_infos), 0) = 0 or a.company_info_id = any(a_company_infos))
$$;

-- Sums of the payments that are not cancelled, per client, branch, currency and payment type.
create or replace function bvx_pos_reports.payment_sums(
  a_from timestamp, a_to timestamp, a_date_kind bigint, a_client_group_id bigint, a_physical bigint)
returns table (client_id bigint, client_name varchar, client_state bigint, company_info_id bigint,
               company_info_name varchar, currency varchar, payment_type varchar, payment_type_name varchar,
               payment_sum numeric, nds_sum numeric, total_sum numeric, paid_sum numeric, rest_sum numeric,
               cnt bigint)
language sql stable
as $$
  select p.client_id, p.client_name, p.client_state, p.company_info_id, ci.code, p.currency,
         p.payment_type, p.payment_type_name,
         sum(p.payment_sum), sum(p.nds_sum), sum(p.total_sum),
         sum(p.total_sum - p.rest_payment_sum), sum(p.rest_payment_sum), count(*)
    from bvx_pos_reports.payments(a_from, a_to, a_date_kind, a_client_group_id, a_physical, null) p
    left join company_info ci on ci.company_info_id = p.company_info_id
   where p.cancel_dt is null
   group by 1, 2, 3, 4, 5, 6, 7, 8
$$;

-- Payment documents whose period meets the report period [a_from, a_to) (open bounds: any).
create or replace function bvx_pos_reports.bills(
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
     and bvx_pos_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
$$;

-- Sums of the documents of bvx_pos_reports.bills per client, operator and currency.
create or replace function bvx_pos_reports.bill_sums(
  a_from timestamp, a_to timestamp, a_client_group_id bigint, a_physical bigint)
returns table (client_id bigint, client_name varchar, client_state bigint, oper_code varchar,
               oper_name varchar, currency varchar, bill_sum numeric, nds_sum numeric, total_sum numeric,
               paid_sum numeric, rest_sum numeric, wire_name varchar)
language sql stable
as $$
  select b.client_id, b.client_name, b.client_state, b.oper_code, b.oper_name, b.currency,
         sum(b.bill_sum), sum(b.nds_sum), sum(b.total_sum), sum(b.paid_sum), sum(b.rest_sum),
         max(w.wire_name)
    from bvx_pos_reports.bills(a_from, a_to, a_client_group_id, a_physical) b
    left join bvx_pos_reports.first_contracts fc on fc.client_id = b.client_id
    left join bvx_pos_reports.contract_wires w on w.contract_id = fc.contract_id
   group by 1, 2, 3, 4, 5, 6
$$;

-- The document sums of bvx_pos_reports.bill_sums, of the clients of the managers a_managers only
-- (null or empty: every client).
create or replace function bvx_pos_reports.bill_sums(
  a_from timestamp, a_to timestamp, a_client_group_id bigint, a_physical bigint, a_managers bigint[])
returns table (client_id bigint, client_name varchar, client_state bigint, oper_code varchar,
               oper_name varchar, currency varchar, bill_sum numeric, nds_sum numeric, total_sum numeric,
               paid_sum numeric, rest_sum numeric, wire_name varchar)
language sql stable
as $$
  select s.*
    from bvx_pos_reports.bill_sums(a_from, a_to, a_client_group_id, a_physical) s
   where coalesce(cardinality(a_managers), 0) = 0
      or exists (select 1 from client_group_params g
                  where g.param_code = 'obj_manager'
                    and case when g.value ~ '^[0-9]+$' then g.value::bigint end = any(a_managers)
                    and is_client_in_group(s.client_id, g.client_group_id) = 1)
$$;

-- Prepayments: payments that are not cancelled, made before the end of the period (or within it,
-- a_on_period = 1), that still have a rest not offset against documents; with a_no_offsets = 1
-- only those of which nothing was offset at all.
create or replace function bvx_pos_reports.prepayments(
  a_from timestamp, a_to timestamp, a_on_period bigint, a_no_offsets bigint,
  a_client_group_id bigint, a_physical bigint, a_company_infos bigint[])
returns table (payment_doc_id bigint, client_id bigint, client_name varchar, client_state bigint,
               currency varchar, company_info_id bigint, payment_name varchar, payment_type varchar,
               payment_type_name varchar, payment_dt timestamp, create_dt timestamp, payment_sum numeric,
               nds_sum numeric, total_sum numeric, paid_sum numeric, rest_sum numeric, account_id bigint,
               account_name varchar, oper_name varchar, is_advance smallint)
language sql stable
as $$
  select p.payment_doc_id, p.client_id, p.client_name, p.client_state, p.currency, p.company_info_id,
         p.name, p.payment_type, p.payment_type_name, p.payment_dt, p.create_dt, p.payment_sum, p.nds_sum,
         p.total_sum, p.total_sum - p.rest_payment_sum, p.rest_payment_sum, p.account_id, p.account_name,
         p.oper_name, p.is_advance
    from bvx_pos_reports.payments(case when a_on_period = 1 then a_from end, a_to, 0::bigint,
                                  a_client_group_id, a_physical, a_company_infos) p
   where p.cancel_dt is null
     and case when a_no_offsets = 1 then p.rest_payment_sum = p.total_sum else p.rest_payment_sum > 0 end
$$;

-- How the payments of the period (by payment date, a_by_bill_period = 0) or the payments of the
-- documents whose period meets it (a_by_bill_period = 1) were offset, per client, currency and
-- document. Cancelled payments take no part.
create or replace function bvx_pos_reports.payments_by_bills(
  a_from timestamp, a_to timestamp, a_by_bill_period bigint, a_client_group_id bigint, a_physical bigint)
returns table (client_id bigint, client_name varchar, client_state bigint, currency varchar,
               bill_id bigint, bill_number varchar, bill_period varchar, contract_name varchar,
               total_sum numeric, paid_sum numeric, rest_sum numeric, payment_dt timestamp, create_dt timestamp)
language sql stable
as $$
  select c.client_id, c.code, c.state_id, b.currency, b.bill_id, b.bill_number,
         (to_char(b.begin_date, 'dd.mm.yy') || '-' || to_char(b.end_date, 'dd.mm.yy'))::varchar,
         cc.ident, b.total_sum, sum(l.link_sum), b.total_sum - sum(l.link_sum),
         max(p.payment_dt), max(p.create_dt)
    from payment_bill_links l
    join payment_docs p on p.payment_doc_id = l.payment_doc_id and p.cancel_dt is null
    join bills b on b.bill_id = l.bill_id
    join client_contracts cc on cc.contract_id = b.contract_id
    join clients c on c.client_id = p.client_id
   where case when a_by_bill_period = 1
              then b.begin_date < coalesce(a_to, 'infinity') and b.end_date >= coalesce(a_from, '-infinity')
              else p.payment_dt >= coalesce(a_from, '-infinity') and p.payment_dt < coalesce(a_to, 'infinity') end
     and bvx_pos_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
   group by c.client_id, c.code, c.state_id, b.currency, b.bill_id, b.bill_number, b.begin_date, b.end_date,
            cc.ident, b.total_sum
$$;

-- The bucket of a document for the month M (the first day of the report's last month) by the
-- document's begin date, so that every day falls into exactly one bucket: 1 timely (from the
-- month before M on), 2 short-term (the three months before that), 3 long-term (earlier).
create or replace function bvx_pos_reports.payment_bucket(a_begin timestamp, a_month timestamp)
returns smallint
language sql immutable
as $$
  select case when a_begin >= a_month - interval '1 month' then 1
              when a_begin >= a_month - interval '4 months' then 2
              else 3 end::smallint
$$;

-- The payments of the period offset against documents, per client and currency, split by the
-- bucket of the document (bvx_pos_reports.payment_bucket for the month of a_last_day).
create or replace function bvx_pos_reports.payments_by_periods(
  a_from timestamp, a_last_day timestamp, a_client_group_id bigint, a_physical bigint)
returns table (client_id bigint, client_name varchar, client_state bigint, client_full_name varchar,
               currency varchar, timely_sum numeric, shor_term_sum numeric, long_term_sum numeric,
               timely_bill_period varchar, shor_term_period varchar, long_term_period varchar)
language sql stable
as $$
  with m as (select date_trunc('month', a_last_day)::timestamp as m)
  select c.client_id, c.code, c.state_id, c.name, b.currency,
         coalesce(sum(l.link_sum) filter (where bvx_pos_reports.payment_bucket(b.begin_date, m.m) = 1), 0),
         coalesce(sum(l.link_sum) filter (where bvx_pos_reports.payment_bucket(b.begin_date, m.m) = 2), 0),
         coalesce(sum(l.link_sum) filter (where bvx_pos_reports.payment_bucket(b.begin_date, m.m) = 3), 0),
         (to_char(m.m - interval '1 month', 'dd.mm.yyyy') || '-' || to_char(m.m + interval '1 month' - interval '1 day', 'dd.mm.yyyy'))::varchar,
         (to_char(m.m - interval '4 months', 'dd.mm.yyyy') || '-' || to_char(m.m - interval '1 month' - interval '1 day', 'dd.mm.yyyy'))::varchar,
         ('-' || to_char(m.m - interval '4 months' - interval '1 day', 'dd.mm.yyyy'))::varchar
    from m, payment_bill_links l
    join payment_docs p on p.payment_doc_id = l.payment_doc_id and p.cancel_dt is null
    join bills b on b.bill_id = l.bill_id
    join clients c on c.client_id = p.client_id
   where p.payment_dt >= coalesce(a_from, '-infinity')
     and p.payment_dt < a_last_day + interval '1 day'
     and bvx_pos_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
   group by c.client_id, c.code, c.state_id, c.name, b.currency, m.m
   order by c.code, b.currency
$$;

-- Unpaid rests of the documents of the three months before the month of a_last_day, each
-- document in the month of its begin date, per client, contract (a_by_accounts = 0) or balance
-- account (1) and currency; only rows that owe something. The balance beside is the rest of all
-- documents up to that month with the sign of a balance (a_calc_mode 0), or the balance of the
-- accounts at the end of a_last_day (1).
create or replace function bvx_pos_reports.debts_by_periods(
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
     and bvx_pos_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
   order by c.code, coalesce(a.name, cc.ident), d.currency
$$;

grant execute on all functions in schema bvx_pos_reports to brovix_staff;
grant select on all tables in schema bvx_pos_reports to brovix_staff;

-- The calculation mode of debts is one row for all users: the option of the debtor notifications.
create table if not exists jt_client_debts_options (
  id             smallint primary key default 1 check (id = 1),
  calc_debt_mode smallint not null default 0 check (calc_debt_mode in (0, 1, 2)),
  waittime       integer,
  -- The options row of the notification job (one row, made by the pos reports). A null call-file
  -- parameter means "the global default", so a changed default reaches every later run.
  date_on date,
  date_from date,
  files_path varchar(256),
  channel varchar(64),
  callerid varchar(32),
  maxretries integer,
  retrytime integer
);
insert into jt_client_debts_options (id) values (1) on conflict do nothing;
revoke insert, update, delete on jt_client_debts_options from brovix_staff;
grant select on jt_client_debts_options to brovix_staff;

-- Changes the calculation mode of debts; the caller commits.
create or replace procedure bvx_pos_reports.set_calc_debt_mode(a_mode bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_client_debts_options', 'E');
  if a_mode is null or a_mode not in (0, 1, 2) then
    perform raise_application_error(-20740, format('Неизвестный режим расчёта задолженности: %s', coalesce(a_mode::text, 'null')));
  end if;
  insert into jt_client_debts_options (id, calc_debt_mode) values (1, a_mode)
  on conflict (id) do update set calc_debt_mode = excluded.calc_debt_mode;
end
$$;
revoke execute on procedure bvx_pos_reports.set_calc_debt_mode(bigint) from public;
grant execute on procedure bvx_pos_reports.set_calc_debt_mode(bigint) to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Режим расчёта задолженности', 'jt_client_debts_options', 'E', 'Касса'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'jt_client_debts_options');
