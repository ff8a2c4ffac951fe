-- Cancels a document by a storno document with negated sums (and gives the account back what it
-- charged); the document is marked STORNED. Its charges are reversed onto the storno's lines: a
-- charge a recount already reversed has that reversal billed there, any other gets a reversal
-- now. A billed charge itself is never changed. Not callable on its own: the caller bills the
-- charges again (bvx_make_bill.copy_charges).
create or replace procedure bvx_make_bill.storno_bill(a_bill_id bigint, inout a_storno_id bigint default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  e record;
  o record;
  v_storno bigint;
  v_entry bigint;
  v_rev bigint;
  v_account bigint;
begin
  perform bvx_rights.check('bills', 'E');
  a_storno_id := null;
  select * into b from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20540, format('Документ %s не найден', a_bill_id));
  end if;
  if b.storno_bill_id is not null then
    perform raise_application_error(-20542, format('Документ %s является сторнирующим: корректировка невозможна',
                                                    coalesce(b.bill_number, '#' || b.bill_id)));
  end if;
  if bvx_bill_has_state(b.bill_id, 'STORNED') or exists (select 1 from bills s where s.storno_bill_id = b.bill_id) then
    perform raise_application_error(-20543, format('Документ %s уже сторнирован', coalesce(b.bill_number, '#' || b.bill_id)));
  end if;
  call brovix.bvx_create_temp_tables();
  insert into bills (client_id, contract_id, service_group_id, service_group_ids, doc_type_id, begin_date, end_date,
                     bill_date, bill_base, bill_group_id, oper_code, currency, account_id, nds_usage, total_sum,
                     nds_sum, storno_bill_id, remark)
  values (b.client_id, b.contract_id, b.service_group_id, b.service_group_ids, b.doc_type_id, b.begin_date, b.end_date,
          localtimestamp(0), 'Сторно: ' || coalesce(b.bill_base, ''), b.bill_group_id, b.oper_code, b.currency,
          b.account_id, b.nds_usage, -b.total_sum, -b.nds_sum, b.bill_id,
          format('Сторнирует документ %s', coalesce(b.bill_number, '#' || b.bill_id)))
  returning bill_id into v_storno;
  for e in select * from doc_entries where bill_id = b.bill_id order by doc_entry_id loop
    insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, entry_type_id, sort_order,
                             value_name, value_sum, nds_sum)
    values (e.service_group_id, e.doc_type_id, e.entry_dt, -e.amount, e.name, v_storno, e.entry_type_id, e.sort_order,
            e.value_name, -e.value_sum, -e.nds_sum)
    returning doc_entry_id into v_entry;
    for o in select * from soper where bill_entry_id = e.doc_entry_id order by soper_id for update loop
      if o.storned_by is null then
        insert into soper (service_id, oper_dt, oper_kind, oper_subtype, date_from, date_to, amount, value_sum,
                           tvalue_sum, p_tvalue_sum, cnt_sum, wire_id, is_auto, remark, storno_of, bill_id, bill_entry_id)
        values (o.service_id, o.oper_dt, o.oper_kind, o.oper_subtype, o.date_from, o.date_to, -o.amount, -o.value_sum,
                -o.tvalue_sum, -o.p_tvalue_sum, -o.cnt_sum, o.wire_id, o.is_auto,
                left(format('Сторно операции %s (документ %s)', o.soper_id, coalesce(b.bill_number, '#' || b.bill_id)), 256),
                o.soper_id, v_storno, v_entry)
        returning soper_id into v_rev;
        update soper set storned_by = v_rev, update_dt = localtimestamp(0) where soper_id = o.soper_id;
      else
        -- A recount reversed it already: its reversal is what the storno bills.
        update soper set bill_id = v_storno, bill_entry_id = v_entry
         where soper_id = o.storned_by and bill_id is null and bill_entry_id is null;
        if not found then
          perform raise_application_error(-20544,
            format('Начисление %s документа %s уже сторнировано другим документом: корректировка невозможна',
                   o.soper_id, coalesce(b.bill_number, '#' || b.bill_id)));
        end if;
      end if;
    end loop;
  end loop;
  insert into bill_refs (bill_id, ref_bill_id) values (v_storno, b.bill_id);
  insert into bill_states (bill_id, bill_state_type_id, personal_id)
  select b.bill_id, t.bill_state_type_id, bvx_current_personal_id() from bill_state_types t where t.code = 'STORNED';
  -- The account gets back what the document charged.
  select j.account_id into v_account from joper j where j.bill_id = b.bill_id limit 1;
  if v_account is not null and b.total_sum <> 0 then
    insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id, remark)
    values (v_account, b.total_sum, 'O', v_storno, localtimestamp(0), v_storno,
            format('Сторно документа %s', coalesce(b.bill_number, '#' || b.bill_id)));
  end if;
  if b.bill_number is not null then
    call bvx_numerate.numerate_obj(v_storno, 2, 0);
  end if;
  insert into bills_tmp_r (bill_id) values (v_storno);
  call bvx_bill.log(v_storno, '0', format('Документ %s сторнирован', coalesce(b.bill_number, '#' || b.bill_id)));
  a_storno_id := v_storno;
end
$$;
revoke execute on procedure bvx_make_bill.storno_bill(bigint, bigint) from public, brovix_staff;

create or replace procedure bvx_make_bill.correct_bill(a_bill_id bigint, inout a_new_bill_ids varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_storno bigint;
  v_ids varchar;
  v_new bigint;
  v_charges bigint[];
begin
  perform bvx_rights.check('bills', 'E');
  a_new_bill_ids := null;
  perform set_config('lock_timeout', '5s', true);
  -- The runs of the document's months first (the order the month's job and the bill run take
  -- them in): a run that re-posts its charges meanwhile would leave a second live operation
  -- beside the copies below.
  perform bvx_periodic.hold_month(
            array(select m from bills x, generate_series(date_trunc('month', x.begin_date), date_trunc('month', x.end_date),
                                                         interval '1 month') m
                   where x.bill_id = a_bill_id),
            (select coalesce(string_to_array(regexp_replace(x.service_group_ids, '\s', '', 'g'), ',')::bigint[],
                             array[x.service_group_id])
               from bills x where x.bill_id = a_bill_id));
  perform 1 from payment_docs
   where payment_doc_id in (select payment_doc_id from payment_bill_links where bill_id = a_bill_id)
   order by payment_doc_id for update;
  v_charges := bvx_make_bill.unreplaced_charges(a_bill_id);
  call bvx_make_bill.storno_bill(a_bill_id, v_storno);
  select * into b from bills where bill_id = a_bill_id;
  -- The corrected document bills the charges again, with what a recount made.
  call bvx_make_bill.copy_charges(v_charges);
  call bvx_make_bill.make_bill(null, b.contract_id, b.service_group_id, b.doc_type_id, b.begin_date, b.end_date,
                               localtimestamp(0), v_ids, coalesce(b.oper_code, 'all'), 0, null, null, null, null,
                               b.bill_group_id);
  for v_new in select unnest(string_to_array(v_ids, ',')::bigint[]) loop
    insert into bill_refs (bill_id, ref_bill_id) values (v_new, b.bill_id);
    if b.bill_number is not null then
      call bvx_numerate.numerate_obj(v_new, 2, 0);
    end if;
  end loop;
  call bvx_make_bill.move_payments(a_bill_id, string_to_array(v_ids, ',')::bigint[]);
  a_new_bill_ids := v_storno::text || coalesce(',' || v_ids, '');
end
$$;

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
      call bvx_bill.log(v_new, '0', format('Оплата %s по платежу %s перенесена с документа %s',
                                                v_part, l.pay_name, v_name));
    end loop;
    if v_left > 0 then
      call bvx_bill.log(a_bill_id, '1', format('Платёж %s: %s не зачтено в новые документы и осталось остатком платежа',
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
