-- The finance program's reports over the payments of all clients: the payments, their sums, the
-- prepayments and how the payments were offset against the documents.
create schema if not exists bvx_payment_reports authorization brovix_owner;
grant usage on schema bvx_payment_reports to brovix_staff;

-- Payments of all clients whose date (a_date_kind: 0 payment date, 1 operation date, 2 receipt
-- date) lies in the period. Cancelled payments are listed too (the screen marks them); payments
-- without an account (free payments) are listed with their client. The client's own contract is
-- a join key, not a subquery per row, so that the planner's estimate stays that of the joins.
create or replace function bvx_payment_reports.payments(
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
     and bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
     and (coalesce(cardinality(a_company_infos), 0) = 0 or a.company_info_id = any(a_company_infos))
$$;

-- Sums of the payments that are not cancelled, per client, branch, currency and payment type.
create or replace function bvx_payment_reports.payment_sums(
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
    from bvx_payment_reports.payments(a_from, a_to, a_date_kind, a_client_group_id, a_physical, null) p
    left join company_info ci on ci.company_info_id = p.company_info_id
   where p.cancel_dt is null
   group by 1, 2, 3, 4, 5, 6, 7, 8
$$;

-- Prepayments: payments that are not cancelled, made before the end of the period (or within it,
-- a_on_period = 1), that still have a rest not offset against documents; with a_no_offsets = 1
-- only those of which nothing was offset at all.
create or replace function bvx_payment_reports.prepayments(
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
    from bvx_payment_reports.payments(case when a_on_period = 1 then a_from end, a_to, 0::bigint,
                                      a_client_group_id, a_physical, a_company_infos) p
   where p.cancel_dt is null
     and case when a_no_offsets = 1 then p.rest_payment_sum = p.total_sum else p.rest_payment_sum > 0 end
$$;

-- How the payments of the period (by payment date, a_by_bill_period = 0) or the payments of the
-- documents whose period meets it (a_by_bill_period = 1) were offset, per client, currency and
-- document. Cancelled payments take no part.
create or replace function bvx_payment_reports.payments_by_bills(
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
     and bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
   group by c.client_id, c.code, c.state_id, b.currency, b.bill_id, b.bill_number, b.begin_date, b.end_date,
            cc.ident, b.total_sum
$$;

-- The payments of the period offset against documents, per client and currency, split by the
-- bucket of the document (bvx_pos_reports.payment_bucket for the month of a_last_day).
create or replace function bvx_payment_reports.payments_by_periods(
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
     and bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
   group by c.client_id, c.code, c.state_id, c.name, b.currency, m.m
   order by c.code, b.currency
$$;

grant execute on function
  bvx_payment_reports.payments(timestamp, timestamp, bigint, bigint, bigint, bigint[]),
  bvx_payment_reports.payment_sums(timestamp, timestamp, bigint, bigint, bigint),
  bvx_payment_reports.prepayments(timestamp, timestamp, bigint, bigint, bigint, bigint, bigint[]),
  bvx_payment_reports.payments_by_bills(timestamp, timestamp, bigint, bigint, bigint),
  bvx_payment_reports.payments_by_periods(timestamp, timestamp, bigint, bigint) to brovix_staff;
