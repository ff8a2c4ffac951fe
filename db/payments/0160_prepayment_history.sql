-- Prepayments with the history of their offsetting: per payment that is not cancelled and was made
-- up to the period's end, what was offset against documents before the period and within it (an
-- offset is dated by its link, the later of the payment's and the document's dates), what was
-- moved to other accounts before and within it (a move is a payment of its own, its parent's
-- child, dated by the move), and what is left at the end. Without a_on_period the period has no
-- start: nothing counts as earlier and everything up to the end as within. The end is required.
--
-- Filters: a_no_offsets keeps the payments of which nothing was ever offset or moved; otherwise
-- a_have_paid 0 keeps the payments that had money left at the period's start, and in any case a
-- payment must have a rest at the end, or earlier offsets or moves, or be an advance; a_only_paid
-- keeps those offset or moved within the period.
create or replace function bvx_payment_reports.prepayment_history(
  a_from timestamp, a_to timestamp, a_on_period bigint, a_no_offsets bigint, a_only_paid bigint,
  a_have_paid bigint, a_client_group_id bigint, a_physical bigint, a_company_infos bigint[])
returns table (payment_doc_id bigint, client_id bigint, client_name varchar, client_state bigint,
               currency varchar, company_info_id bigint, payment_name varchar, payment_type varchar,
               payment_type_name varchar, payment_dt timestamp, create_dt timestamp, payment_sum numeric,
               nds_sum numeric, total_sum numeric, prev_paid_sum numeric, start_total_sum numeric,
               prev_moved_sum numeric, moved_sum numeric, paid_sum numeric, rest_sum numeric,
               account_id bigint, account_name varchar, oper_name varchar, is_advance smallint)
language plpgsql stable
as $$
declare
  v_beg timestamp := case when a_on_period = 1 then a_from end;
begin
  if a_to is null then
    perform raise_application_error(-20935, 'Укажите конец периода');
  end if;
  return query
  with h as (
    select p.*,
           coalesce((select sum(l.link_sum) from payment_bill_links l
                      where l.payment_doc_id = p.payment_doc_id and l.link_dt < v_beg), 0) as prev_paid,
           coalesce((select sum(l.link_sum) from payment_bill_links l
                      where l.payment_doc_id = p.payment_doc_id
                        and l.link_dt >= coalesce(v_beg, '-infinity') and l.link_dt < a_to), 0) as paid,
           -coalesce((select sum(m.payment_sum + m.nds_sum) from payment_docs m
                       where m.parent_payment_doc_id = p.payment_doc_id and m.payment_dt < v_beg), 0) as prev_moved,
           -coalesce((select sum(m.payment_sum + m.nds_sum) from payment_docs m
                       where m.parent_payment_doc_id = p.payment_doc_id
                         and m.payment_dt >= coalesce(v_beg, '-infinity') and m.payment_dt < a_to), 0) as moved
      from bvx_payment_reports.payments(null, a_to, 0::bigint, a_client_group_id, a_physical, a_company_infos) p
     where p.cancel_dt is null
  )
  select h.payment_doc_id, h.client_id, h.client_name, h.client_state, h.currency, h.company_info_id, h.name,
         h.payment_type, h.payment_type_name, h.payment_dt, h.create_dt, h.payment_sum, h.nds_sum, h.total_sum,
         h.prev_paid, h.total_sum - h.prev_paid + h.prev_moved, h.prev_moved, h.moved, h.paid,
         h.total_sum - h.paid - h.prev_paid + h.prev_moved + h.moved,
         h.account_id, h.account_name, h.oper_name, h.is_advance
    from h
   where case
           when a_no_offsets = 1 then h.paid + h.prev_paid + abs(h.prev_moved) + abs(h.moved) = 0
           else (coalesce(a_have_paid, 0) = 1 or h.total_sum - h.prev_paid + h.prev_moved > 0)
                and (h.total_sum - h.paid - h.prev_paid + h.prev_moved + h.moved > 0
                     or h.prev_paid + abs(h.prev_moved) <> 0 or h.is_advance = 1)
         end
     and (coalesce(a_only_paid, 0) = 0 or coalesce(a_no_offsets, 0) = 1 or h.paid > 0 or h.moved <> 0)
   order by h.client_name, h.payment_dt, h.currency, h.payment_doc_id;
end
$$;
grant execute on function bvx_payment_reports.prepayment_history(timestamp, timestamp, bigint, bigint, bigint, bigint, bigint,
                                                             bigint, bigint[]) to brovix_staff;
