-- The charges report over all clients: the documents charged in the period (their VAT by the
-- document's own rate, as stored with it) and the payments of the payment period onto the same
-- accounts, with the documents each payment was linked to. The program distributes the payments
-- over the charges once per load.

-- a_bill_from/a_bill_to: documents whose period meets that charged-for period; a_physical:
-- individuals (1) or legal entities (0); a_changer: payments taken by that staff member (charges
-- are nobody's and stay); a_prepayment = 1 dates an advance payment by the day it was last
-- offset against a document (its accounting day), not by the day it came in.
create or replace function bvx_payment_reports.charges(a_from date, a_to date, a_pay_from date, a_pay_to date,
                                                       a_bill_from date, a_bill_to date, a_client_group_id bigint,
                                                       a_physical bigint, a_changer bigint, a_prepayment bigint)
returns table (kind smallint, client_id bigint, client_name varchar, account_id bigint, account_name varchar,
               currency varchar, bill_id bigint, charge_count_name varchar, bill_period varchar, charge_date date,
               charge_sum numeric, nds_charge_sum numeric, total_charge_sum numeric, payment_doc_id bigint,
               payment_date date, total_paid_sum numeric, bill_ids varchar, changer bigint)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with cl as (
    select c.client_id, c.name from clients c
     where bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
  ), pay as (
    select p.*,
           case when coalesce(a_prepayment, 0) = 1 and p.is_advance = 1
                then coalesce((select max(l.link_dt) from payment_bill_links l where l.payment_doc_id = p.payment_doc_id),
                              p.payment_dt)
                else p.payment_dt end::date as day
      from payment_docs p
     where p.cancel_dt is null
       and (a_changer is null or p.owner = a_changer)
  )
  select 0::smallint, cl.client_id, cl.name, b.account_id, a.name, b.currency, b.bill_id, coalesce(b.bill_number, b.bill_id::text),
         to_char(b.begin_date, 'DD.MM.YYYY') || '-' || to_char(b.end_date, 'DD.MM.YYYY'), b.bill_date::date,
         b.total_sum - b.nds_sum, b.nds_sum, b.total_sum, null::bigint, null::date, null::numeric, null::varchar,
         null::bigint
    from bills b
    join cl on cl.client_id = b.client_id
    left join accounts a on a.account_id = b.account_id
   where (a_from is null or b.bill_date >= a_from) and (a_to is null or b.bill_date < a_to + 1)
     and (a_bill_to is null or b.begin_date < a_bill_to + 1) and (a_bill_from is null or b.end_date >= a_bill_from)
     and b.storno_bill_id is null and b.total_sum > 0
     and not exists (select 1 from bill_states s join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id
                      where s.bill_id = b.bill_id and t.code = 'STORNED')
  union all
  select 1::smallint, cl.client_id, cl.name, p.account_id, a.name, p.currency, null, null, null, null, null, null, null,
         p.payment_doc_id, p.day, p.payment_sum + p.nds_sum,
         (select string_agg(l.bill_id::text, ',' order by l.bill_id) from payment_bill_links l
           where l.payment_doc_id = p.payment_doc_id),
         p.owner
    from pay p
    join cl on cl.client_id = p.client_id
    left join accounts a on a.account_id = p.account_id
   where (a_pay_from is null or p.day >= a_pay_from) and (a_pay_to is null or p.day <= a_pay_to)
   order by 3, 2, 4, 6, 1, 10, 7, 15, 14
$$;

-- The report without the later options.
create or replace function bvx_payment_reports.charges(a_from date, a_to date, a_pay_from date, a_pay_to date,
                                                       a_client_group_id bigint)
returns table (kind smallint, client_id bigint, client_name varchar, account_id bigint, account_name varchar,
               currency varchar, bill_id bigint, charge_count_name varchar, bill_period varchar, charge_date date,
               charge_sum numeric, nds_charge_sum numeric, total_charge_sum numeric, payment_doc_id bigint,
               payment_date date, total_paid_sum numeric, bill_ids varchar)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select r.kind, r.client_id, r.client_name, r.account_id, r.account_name, r.currency, r.bill_id, r.charge_count_name,
         r.bill_period, r.charge_date, r.charge_sum, r.nds_charge_sum, r.total_charge_sum, r.payment_doc_id,
         r.payment_date, r.total_paid_sum, r.bill_ids
    from bvx_payment_reports.charges(a_from, a_to, a_pay_from, a_pay_to, null, null, a_client_group_id, null, null, 0) r
$$;
grant execute on function bvx_payment_reports.charges(date, date, date, date, bigint),
  bvx_payment_reports.charges(date, date, date, date, date, date, bigint, bigint, bigint, bigint) to brovix_staff;
