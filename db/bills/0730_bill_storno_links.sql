-- What a cashier or accountant does with a client's money once it is in: binding payments to
-- payment documents (bills) and removing the binding, storno of a document and its withdrawal,
-- cancelling and deleting payments, free payments of a client without an account, moving part of
-- a payment to another account, paying several accounts at once and refunds from an account.
--
-- A binding is a row of payment_bill_links; a bill's payed_sum is always the sum of its links and
-- a payment's rest_payment_sum what is left of it after its links and the parts moved away. Both
-- are kept by the routines below under the locks of the payment and the bill (payment first), so
-- that two cashiers paying one bill follow one another.

create schema if not exists bvx_storno;
grant usage on schema bvx_storno to brovix_staff;

-- Storno of a document on a given date: a storno document with the negated lines, the state
-- STORNED of the document and the charge given back to its account. A paid document is unbound
-- first.
create or replace procedure bvx_storno.storno_bill(a_bill_id bigint, a_storno_dt timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_name varchar;
  v_storno bigint;
  v_account bigint;
begin
  perform bvx_rights.check('bill_storno', 'C');
  -- The documents' screens offer storno and its withdrawal by the right "storno_bill" (create),
  -- allowed while no row decides; the server holds to it as well.
  if not bvx_rights.allowed_or('storno_bill', 'C', true) then
    perform bvx_rights.refuse('storno_bill', 'C');
  end if;
  if a_storno_dt is null then
    perform raise_application_error(-20689, 'Укажите дату сторнирования');
  end if;
  perform set_config('lock_timeout', '5s', true);
  select * into b from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20660, format('Документ %s не найден', a_bill_id));
  end if;
  v_name := coalesce(b.bill_number, '#' || b.bill_id);
  if b.storno_bill_id is not null then
    perform raise_application_error(-20661, format('Документ %s является сторнирующим', v_name));
  end if;
  if bvx_bill_has_state(b.bill_id, 'STORNED') or exists (select 1 from bills s where s.storno_bill_id = b.bill_id) then
    perform raise_application_error(-20662, format('Документ %s уже сторнирован', v_name));
  end if;
  if b.payed_sum <> 0 then
    perform raise_application_error(-20690,
      format('Документ %s оплачен: сначала разорвите связи с платежами', v_name));
  end if;
  insert into bills (client_id, contract_id, service_group_id, service_group_ids, doc_type_id, begin_date, end_date,
                     bill_date, bill_base, bill_group_id, oper_code, currency, account_id, nds_usage, total_sum,
                     nds_sum, storno_bill_id, remark)
  values (b.client_id, b.contract_id, b.service_group_id, b.service_group_ids, b.doc_type_id, b.begin_date, b.end_date,
          a_storno_dt::date, 'Сторно: ' || coalesce(b.bill_base, ''), b.bill_group_id, b.oper_code, b.currency,
          b.account_id, b.nds_usage, -b.total_sum, -b.nds_sum, b.bill_id, format('Сторнирует документ %s', v_name))
  returning bill_id into v_storno;
  insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, entry_type_id, sort_order,
                           value_name, value_sum, nds_sum)
  select e.service_group_id, e.doc_type_id, e.entry_dt, -e.amount, e.name, v_storno, e.entry_type_id, e.sort_order,
         e.value_name, -e.value_sum, -e.nds_sum
    from doc_entries e where e.bill_id = b.bill_id;
  insert into bill_refs (bill_id, ref_bill_id) values (v_storno, b.bill_id);
  insert into bill_states (bill_id, bill_state_type_id, personal_id)
  select b.bill_id, t.bill_state_type_id, bvx_current_personal_id() from bill_state_types t where t.code = 'STORNED';
  select j.account_id into v_account from joper j where j.bill_id = b.bill_id order by j.joper_id limit 1;
  v_account := coalesce(v_account, b.account_id);
  if v_account is not null and b.total_sum <> 0 then
    insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id, remark, owner)
    values (v_account, b.total_sum, 'O', v_storno, a_storno_dt::date, v_storno,
            format('Сторно документа %s', v_name), bvx_current_personal_id());
  end if;
  if b.bill_number is not null then
    call bvx_numerate.numerate_obj(v_storno, 2, 0);
  end if;
end
$$;

-- Withdraws the storno of a document (given as the document or as its storno document): the
-- storno document and its journal row go, the document is charged again. Refused when the storno
-- is fixed or the document was corrected by new ones.
create or replace procedure bvx_storno.un_storno_bill(a_bill_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_bill bigint;
  v_storno bigint;
  v_name varchar;
begin
  perform bvx_rights.check('bill_storno', 'D');
  -- The documents' screens offer storno and its withdrawal by the right "storno_bill" (create),
  -- allowed while no row decides; the server holds to it as well.
  if not bvx_rights.allowed_or('storno_bill', 'C', true) then
    perform bvx_rights.refuse('storno_bill', 'C');
  end if;
  perform set_config('lock_timeout', '5s', true);
  select coalesce(storno_bill_id, bill_id) into v_bill from bills where bill_id = a_bill_id;
  if v_bill is null then
    perform raise_application_error(-20660, format('Документ %s не найден', a_bill_id));
  end if;
  select coalesce(bill_number, '#' || bill_id) into v_name from bills where bill_id = v_bill for update;
  select bill_id into v_storno from bills where storno_bill_id = v_bill order by bill_id limit 1 for update;
  if v_storno is null or not bvx_bill_has_state(v_bill, 'STORNED') then
    perform raise_application_error(-20691, format('Документ %s не сторнирован', v_name));
  end if;
  if bvx_bill_has_state(v_bill, 'STORNO_FIXED') then
    perform raise_application_error(-20692, format('Сторнирование документа %s закреплено: отмена невозможна', v_name));
  end if;
  if exists (select 1 from bill_refs r where r.ref_bill_id = v_bill and r.bill_id <> v_storno) then
    perform raise_application_error(-20693, format('Документ %s откорректирован: отмена сторно невозможна', v_name));
  end if;
  delete from joper where bill_id = v_storno;
  delete from bills where bill_id = v_storno;
  delete from bill_states s using bill_state_types t
   where s.bill_id = v_bill and t.bill_state_type_id = s.bill_state_type_id and t.code = 'STORNED';
end
$$;
