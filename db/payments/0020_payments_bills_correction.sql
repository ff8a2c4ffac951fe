-- The payments (and credit notes) of a corrected document follow it: each binding leaves the
-- cancelled document and goes to the new ones, oldest binding and first document first, as far as their unpaid sums
-- go; what is left stays on the payment as its unspent rest. The payments are locked before the
-- documents, as every binding does.
create or replace procedure bvx_make_bill.move_payments(a_bill_id bigint, a_new_bill_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  l record;
  v_new bigint;
  v_left numeric;
  v_free numeric;
  v_part numeric;
  v_name varchar;
begin
  select coalesce(bill_number, '#' || bill_id) into v_name from bills where bill_id = a_bill_id;
  for l in select k.payment_doc_id, k.link_sum, format('#%s от %s', p.payment_doc_id, to_char(p.payment_dt, 'DD.MM.YYYY')) pay_name
             from payment_bill_links k join payment_docs p on p.payment_doc_id = k.payment_doc_id
            where k.bill_id = a_bill_id order by k.link_dt, k.payment_doc_id
  loop
    delete from payment_bill_links where bill_id = a_bill_id and payment_doc_id = l.payment_doc_id;
    perform bvx_payments.sync_payment(l.payment_doc_id);
    v_left := l.link_sum;
    foreach v_new in array coalesce(a_new_bill_ids, '{}') loop
      exit when v_left <= 0;
      select total_sum - payed_sum into v_free from bills where bill_id = v_new;
      continue when coalesce(v_free, 0) <= 0;
      v_part := bvx_payments.link(v_new, l.payment_doc_id, least(v_left, v_free));
      v_left := v_left - v_part;
      call bvx_make_bill.log(v_new, '0', format('Оплата %s по платежу %s перенесена с документа %s',
                                                v_part, l.pay_name, v_name));
    end loop;
    if v_left > 0 then
      call bvx_make_bill.log(a_bill_id, '1', format('Платёж %s: %s не зачтено в новые документы и осталось остатком платежа',
                                                    l.pay_name, v_left));
    end if;
  end loop;
  -- A credit note's settlement follows the same way; what finds no open document stays credit.
  for l in select k.credit_bill_id, k.settle_sum from bill_settlements k
            where k.bill_id = a_bill_id and k.credit_bill_id is not null order by k.settle_dt, k.credit_bill_id
  loop
    delete from bill_settlements where bill_id = a_bill_id and credit_bill_id = l.credit_bill_id;
    v_left := l.settle_sum;
    foreach v_new in array coalesce(a_new_bill_ids, '{}') loop
      exit when v_left <= 0;
      select total_sum - payed_sum into v_free from bills where bill_id = v_new;
      continue when coalesce(v_free, 0) <= 0;
      v_part := least(v_left, v_free);
      perform bvx_payments.settle(v_new, l.credit_bill_id, v_part);
      v_left := v_left - v_part;
    end loop;
    perform bvx_payments.sync_bill(l.credit_bill_id);
  end loop;
  perform bvx_payments.sync_bill(a_bill_id);
end
$$;
revoke execute on procedure bvx_make_bill.move_payments(bigint, bigint[]) from public, brovix_staff;
