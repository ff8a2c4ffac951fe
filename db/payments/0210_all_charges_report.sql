-- The charges of all clients and the payments onto the same accounts, in the columns of the
-- report. A charge row is uncovered (all of it to pay) until the program distributes the payments.
create or replace function bvx_payment_reports.all_charges(a_from date, a_to date, a_pay_from date, a_pay_to date,
                                                           a_bill_from date, a_bill_to date, a_client_group_id bigint,
                                                           a_physical bigint, a_changer bigint, a_prepayment bigint)
returns table (client_id bigint, client_name varchar, client_name_long varchar, client_state bigint,
               charge_count_id bigint, bill_id bigint, bill_ids varchar, payment_doc_id bigint,
               charge_count_name varchar, charge_period varchar, bill_period varchar, charge_currency varchar,
               oper_code varchar, changer bigint, charge_sum numeric, nds_charge_sum numeric,
               total_charge_sum numeric, payment_date date, charge_date date, paid_sum numeric,
               total_paid_sum numeric, rest_sum numeric, wire_name varchar)
language sql stable
as $$
  select r.client_id, c.code, c.name, c.state_id, r.account_id, r.bill_id, r.bill_ids, r.payment_doc_id,
         r.charge_count_name,
         case when a_from is null and a_to is null then '-'
              else coalesce(to_char(a_from, 'DD.MM.YYYY'), '') || ' - ' || coalesce(to_char(a_to, 'DD.MM.YYYY'), '') end,
         r.bill_period, r.currency, a.oper_code, r.changer, r.charge_sum, r.nds_charge_sum, r.total_charge_sum,
         r.payment_date, r.charge_date, null::numeric, r.total_paid_sum,
         case when r.kind = 0 then r.total_charge_sum end, w.wire_name
    from bvx_payment_reports.charges(a_from, a_to, a_pay_from, a_pay_to, a_bill_from, a_bill_to, a_client_group_id, a_physical,
                                     a_changer, a_prepayment) r
    join clients c on c.client_id = r.client_id
    left join accounts a on a.account_id = r.account_id
    left join bvx_client_reports.first_contracts fc on fc.client_id = r.client_id
    left join bvx_client_reports.contract_wires w on w.contract_id = fc.contract_id
   order by c.code, c.name, r.client_id, r.account_id, r.currency, r.kind, r.charge_date, r.payment_date, r.payment_doc_id
$$;

-- The report without the later options.
create or replace function bvx_payment_reports.all_charges(a_from date, a_to date, a_pay_from date, a_pay_to date,
                                                           a_client_group_id bigint)
returns table (client_id bigint, client_name varchar, client_name_long varchar, client_state bigint,
               charge_count_id bigint, bill_id bigint, bill_ids varchar, payment_doc_id bigint,
               charge_count_name varchar, charge_period varchar, bill_period varchar, charge_currency varchar,
               oper_code varchar, changer bigint, charge_sum numeric, nds_charge_sum numeric,
               total_charge_sum numeric, payment_date date, charge_date date, paid_sum numeric,
               total_paid_sum numeric, rest_sum numeric, wire_name varchar)
language sql stable
as $$
  select * from bvx_payment_reports.all_charges(a_from, a_to, a_pay_from, a_pay_to, null, null, a_client_group_id, null, null, 0)
$$;
grant execute on function bvx_payment_reports.all_charges(date, date, date, date, bigint),
  bvx_payment_reports.all_charges(date, date, date, date, date, date, bigint, bigint, bigint, bigint) to brovix_staff;
