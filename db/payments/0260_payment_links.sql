-- Cancels a payment: its bindings go, the money it brought leaves its account again by a journal
-- row of its own, and the reason, the server's time and the user are kept. A payment that had a
-- part moved away, or that is such a part, is not cancelled: the other payment would keep money
-- that no longer came in.
create or replace procedure bvx_cashdesk.cancel_payment(a_payment_doc_id bigint, a_cancel_doc varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p payment_docs%rowtype;
  v_bill bigint;
begin
  perform bvx_rights.check('payment_cancel', 'E');
  if coalesce(trim(a_cancel_doc), '') = '' then
    perform raise_application_error(-20676, 'Укажите причину отмены');
  end if;
  perform set_config('lock_timeout', '5s', true);
  select * into p from payment_docs where payment_doc_id = a_payment_doc_id for update;
  if not found then
    perform raise_application_error(-20665, format('Платёж %s не найден', a_payment_doc_id));
  end if;
  if p.cancel_dt is not null then
    perform raise_application_error(-20677, 'Платёж уже отменён');
  end if;
  if p.parent_payment_doc_id is not null
     or exists (select 1 from payment_docs c where c.parent_payment_doc_id = p.payment_doc_id) then
    perform raise_application_error(-20678, 'Часть платежа перенесена на другой счёт: отмена невозможна');
  end if;
  -- Money refunded from the payment left the account already: cancelled, it would leave twice.
  if exists (select 1 from payment_bill_links l where l.payment_doc_id = p.payment_doc_id
                and bvx_payments.is_debit_doc(l.bill_id)) then
    perform raise_application_error(-20656, 'Из платежа оформлен возврат денежных средств: отмена невозможна');
  end if;
  for v_bill in select bill_id from payment_bill_links where payment_doc_id = p.payment_doc_id order by bill_id loop
    perform 1 from bills where bill_id = v_bill for update;
    delete from payment_bill_links where bill_id = v_bill and payment_doc_id = p.payment_doc_id;
    perform bvx_payments.sync_bill(v_bill);
  end loop;
  if p.account_id is not null then
    insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark, payment_doc_id, owner)
    values (p.account_id, 'I', 0, localtimestamp(0), -(p.payment_sum + p.nds_sum),
            left('Отмена платежа: ' || trim(a_cancel_doc), 1000), p.payment_doc_id, bvx_current_personal_id());
  end if;
  update payment_docs
     set cancel_dt = localtimestamp(0), cancel_doc = left(trim(a_cancel_doc), 1000),
         cancel_user_id = bvx_current_personal_id(), rest_payment_sum = 0
   where payment_doc_id = p.payment_doc_id;
  -- A payment the register fiscalised (or is fiscalising) gets its return receipt queued; one
  -- whose latest receipt failed was never fiscalised and needs none.
  if (select fd.status from fiscal_docs fd where fd.payment_doc_id = p.payment_doc_id and fd.canceled = 0
       order by fd.create_dt desc, fd.fiscal_doc_id desc limit 1) is distinct from 'fail'
     and exists (select 1 from fiscal_docs fd where fd.payment_doc_id = p.payment_doc_id and fd.canceled = 0) then
    insert into fiscal_docs (payment_doc_id, canceled, status, status_dt)
    values (p.payment_doc_id, 1, 'new', localtimestamp(0));
  end if;
end
$$;

-- Deletes a cancelled payment with its journal rows (the income and its reversal).
create or replace procedure bvx_cashdesk.delete_payment(a_payment_doc_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p payment_docs%rowtype;
begin
  perform bvx_rights.check('payment_cancel', 'D');
  perform set_config('lock_timeout', '5s', true);
  select * into p from payment_docs where payment_doc_id = a_payment_doc_id for update;
  if not found then
    perform raise_application_error(-20665, format('Платёж %s не найден', a_payment_doc_id));
  end if;
  if p.cancel_dt is null then
    perform raise_application_error(-20679, 'Удалить можно только отменённый платёж');
  end if;
  -- Its receipts (and the return receipt) would go with it.
  if exists (select 1 from fiscal_docs fd where fd.payment_doc_id = p.payment_doc_id and fd.status <> 'fail') then
    perform raise_application_error(-20760, 'Платёж фискализирован: он остаётся отменённым, удалить его нельзя');
  end if;
  delete from joper where payment_doc_id = p.payment_doc_id;
  delete from payment_docs where payment_doc_id = p.payment_doc_id;
end
$$;

-- Moves a_sum of a payment's unspent rest to another account of the same currency: the payment's
-- account gives it back by a journal row, a new payment (naming the first) brings it onto the
-- target. Not committed here: the caller's transaction takes both.
create or replace procedure bvx_cashdesk.move_payment(a_payment_doc_id bigint, a_move_dt timestamp,
                                                      a_acc_to_id bigint, a_sum numeric, a_reason_d varchar,
                                                      a_reason_c varchar, a_tr_no_d varchar default null,
                                                      a_tr_no_c varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p payment_docs%rowtype;
  t accounts%rowtype;
  v_minor integer;
  v_nds numeric;
  v_id bigint;
begin
  perform bvx_rights.check('payment_move', 'C');
  if a_move_dt is null then
    perform raise_application_error(-20680, 'Укажите дату переноса');
  end if;
  if a_sum is null or a_sum <= 0 then
    perform raise_application_error(-20681, 'Сумма переноса должна быть больше нуля');
  end if;
  perform set_config('lock_timeout', '5s', true);
  select * into p from payment_docs where payment_doc_id = a_payment_doc_id for update;
  if not found then
    perform raise_application_error(-20665, format('Платёж %s не найден', a_payment_doc_id));
  end if;
  if p.cancel_dt is not null then
    perform raise_application_error(-20666, 'Платёж отменён: перенос невозможен');
  end if;
  if a_sum > p.rest_payment_sum then
    perform raise_application_error(-20682,
      format('Сумма переноса %s больше незачтённого остатка платежа %s', a_sum, p.rest_payment_sum));
  end if;
  select * into t from accounts where account_id = a_acc_to_id for update;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_acc_to_id));
  end if;
  if t.account_id = p.account_id then
    perform raise_application_error(-20683, 'Платёж уже находится на этом балансовом счёте');
  end if;
  if t.currency <> p.currency then
    perform raise_application_error(-20572,
      format('Валюта платежа (%s) не совпадает с валютой счёта (%s)', p.currency, t.currency));
  end if;
  select coalesce(minor_unit, 2) into v_minor from currencies where currency = p.currency;
  -- The moved part carries the payment's share of VAT.
  v_nds := round(a_sum * p.nds_sum / (p.payment_sum + p.nds_sum), v_minor);
  if p.account_id is not null then
    insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark, payment_doc_id, owner)
    values (p.account_id, 'I', 0, a_move_dt, -a_sum,
            coalesce(nullif(trim(a_reason_d), ''), 'Перенос части платежа')
              || coalesce(' [' || nullif(trim(a_tr_no_d), '') || ']', ''),
            p.payment_doc_id, bvx_current_personal_id());
  end if;
  insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type,
                            payment_code, name, transaction_no, parent_payment_doc_id, owner)
  values (t.account_id, t.client_id, a_move_dt, a_sum - v_nds, v_nds, p.currency, p.payment_type, p.payment_code,
          coalesce(nullif(trim(a_reason_c), ''), p.name), nullif(trim(a_tr_no_c), ''), p.payment_doc_id,
          bvx_current_personal_id())
  returning payment_doc_id into v_id;
  insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark, payment_doc_id, owner)
  values (t.account_id, 'I', 0, a_move_dt, a_sum, coalesce(nullif(trim(a_reason_c), ''), 'Перенос части платежа'),
          v_id, bvx_current_personal_id());
  perform bvx_payments.sync_payment(p.payment_doc_id);
end
$$;
