-- Money that leaves an account or comes back to it by a document: a refund is a debit document
-- paid at once by what the account holds (payments' rests first, then credit notes, then the
-- part of the balance that neither holds), so that refunded money can never be linked again;
-- a credit note (a document below zero) settles the account's open documents oldest first, as a
-- payment's rest does. Every amount moves under the account's lock, payments before documents.

create index if not exists bills_account_ix on bills (account_id);
-- The open credit notes are few: a new document looks for them by these.
create index if not exists bills_open_credit_account_ix on bills (account_id)
  where total_sum < payed_sum and storno_bill_id is null;
create index if not exists bills_open_credit_contract_ix on bills (contract_id)
  where total_sum < payed_sum and storno_bill_id is null;

-- The document type of refunds, made the first time it is needed (a schema without documents
-- has no types at all).
create or replace function bvx_payments.debit_doc_type()
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  select doc_type_id into v_id from doc_types where code = 'DEBIT' order by doc_type_id limit 1;
  if v_id is null then
    lock table doc_types in share row exclusive mode;
    select doc_type_id into v_id from doc_types where code = 'DEBIT' order by doc_type_id limit 1;
    if v_id is null then
      insert into doc_types (name, code, nds_usage, nds_rate, remark)
      values ('Возврат денежных средств', 'DEBIT', 1, 0, 'Документы возврата денежных средств с балансовых счетов')
      returning doc_type_id into v_id;
    end if;
  end if;
  return v_id;
end
$$;

create or replace function bvx_payments.is_debit_doc(a_bill_id bigint)
returns boolean
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select exists (select 1 from brovix.bills b join brovix.doc_types t on t.doc_type_id = b.doc_type_id
                  where b.bill_id = a_bill_id and t.code = 'DEBIT')
$$;

-- The documents in force charged on an account (one without an account of its own is charged on
-- its service group's): no storno document, none cancelled by one.
create or replace function bvx_payments.account_docs(a_account_id bigint)
returns setof bills
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select b.* from brovix.bills b
   where (b.account_id = a_account_id
          or (b.account_id is null
              and b.service_group_id in (select sg.service_group_id from brovix.service_groups sg
                                          where sg.account_id = a_account_id)))
     and b.storno_bill_id is null and not brovix.bvx_bill_has_state(b.bill_id, 'STORNED')
$$;

-- What may be refunded from an account: its balance and what its open documents still claim,
-- which is the payments' rests, the credit notes' unspent credit and the money no document or
-- payment holds, less whatever left the account without a document.
create or replace function bvx_payments.refundable_sum(a_account_id bigint)
returns numeric
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select greatest(coalesce((select sum(j.amount) from brovix.joper j where j.account_id = a_account_id), 0)
                  + coalesce((select sum(d.total_sum - d.payed_sum) from bvx_payments.account_docs(a_account_id) d
                               where d.total_sum > d.payed_sum), 0), 0)
$$;

-- Settles a_sum of a document by a credit note, or (a_credit_bill_id null) by the account's
-- balance. The caller holds the locks and checked both sums.
create or replace function bvx_payments.settle(a_bill_id bigint, a_credit_bill_id bigint, a_sum numeric)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  insert into bill_settlements (bill_id, credit_bill_id, settle_sum, owner)
  values (a_bill_id, a_credit_bill_id, a_sum, bvx_current_personal_id())
  on conflict (bill_id, coalesce(credit_bill_id, 0)) do update
    set settle_sum = bill_settlements.settle_sum + excluded.settle_sum, settle_dt = excluded.settle_dt;
  perform bvx_payments.sync_bill(a_bill_id);
  if a_credit_bill_id is not null then
    perform bvx_payments.sync_bill(a_credit_bill_id);
  end if;
end
$$;

-- Gives the unspent credit of an account's credit notes to its open documents of their currency,
-- oldest credit and oldest document first. The sum settled.
create or replace function bvx_payments.settle_credits(a_account_id bigint)
returns numeric
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  c record;
  d record;
  v_curr varchar;
  v_rest numeric;
  v_part numeric;
  v_done numeric := 0;
begin
  perform set_config('lock_timeout', '5s', true);
  select currency into v_curr from accounts where account_id = a_account_id for update;
  if not found then
    return 0;
  end if;
  for c in select x.bill_id, x.payed_sum - x.total_sum credit from bvx_payments.account_docs(a_account_id) x
            where x.total_sum < x.payed_sum and coalesce(x.currency, v_curr) = v_curr
            order by x.bill_date, x.bill_id loop
    v_rest := c.credit;
    for d in select x.bill_id, x.total_sum - x.payed_sum debt from bvx_payments.account_docs(a_account_id) x
              where x.total_sum > x.payed_sum and coalesce(x.currency, v_curr) = v_curr
              order by x.bill_date, x.bill_id loop
      exit when v_rest <= 0;
      perform 1 from bills where bill_id = d.bill_id for update;
      v_part := least(v_rest, d.debt);
      perform bvx_payments.settle(d.bill_id, c.bill_id, v_part);
      v_rest := v_rest - v_part;
      v_done := v_done + v_part;
    end loop;
  end loop;
  return v_done;
end
$$;

-- A document written or changed settles with the account's credit notes once its piece of work
-- is done (its lines and journal row are written by then, or it was rolled back as a
-- calculation). Only a credit note, or an account that has one open, has anything to do.
create or replace function bvx_payments.bills_settle_credits_trg()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_account bigint;
begin
  -- One statement per document: a bill run commits thousands of them at once.
  select a.account_id into v_account
    from brovix.bills b
   cross join lateral (select coalesce(b.account_id, (select sg.account_id from brovix.service_groups sg
                                                       where sg.service_group_id = b.service_group_id)) account_id) a
   where b.bill_id = new.bill_id and b.storno_bill_id is null and b.total_sum <> b.payed_sum
     and a.account_id is not null
     and (b.total_sum < b.payed_sum
          or exists (select 1 from brovix.bills x where x.account_id = a.account_id and x.total_sum < x.payed_sum
                                                     and x.storno_bill_id is null)
          or exists (select 1 from brovix.bills x where x.contract_id = b.contract_id and x.total_sum < x.payed_sum
                                                     and x.storno_bill_id is null));
  if v_account is not null then
    perform bvx_payments.settle_credits(v_account);
  end if;
  return null;
end
$$;
drop trigger if exists bills_settle_credits_t on bills;
create constraint trigger bills_settle_credits_t after insert or update of total_sum on bills
  deferrable initially deferred for each row execute function bvx_payments.bills_settle_credits_trg();

-- Writes a debit document of a_sum on an account with its line and journal row, and pays it from
-- what the account holds: payments' rests oldest first, then credit notes, then the part of the
-- balance no payment holds. With a_whole the account must hold the whole sum (a refund); without,
-- what it does not hold stays to be paid, as a bill's sum does. The document's id.
create or replace function bvx_payments.book_debit_doc(a_account_id bigint, a_dt timestamp, a_remark varchar,
                                                       a_sum numeric, a_whole boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  a accounts%rowtype;
  p record;
  c record;
  v_type bigint;
  v_sg bigint;
  v_contract bigint;
  v_bill bigint;
  v_free numeric;
  v_left numeric := a_sum;
  v_part numeric;
  v_name varchar := nullif(left(trim(a_remark), 1000), '');
  v_dt timestamp := coalesce(a_dt, localtimestamp(0));
  v_date date := coalesce(a_dt, localtimestamp(0))::date;
begin
  if a_sum in ('NaN', 'Infinity', '-Infinity') then
    perform raise_application_error(-20583, 'Сумма возврата должна быть конечным числом');
  end if;
  if a_sum is null or a_sum <= 0 then
    perform raise_application_error(-20688, 'Сумма возврата должна быть больше нуля');
  end if;
  perform set_config('lock_timeout', '5s', true);
  select * into a from accounts where account_id = a_account_id for update;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  perform 1 from payment_docs where account_id = a_account_id and cancel_dt is null and rest_payment_sum > 0
   order by payment_doc_id for update;
  v_free := bvx_payments.refundable_sum(a_account_id);
  if a_whole and a_sum > v_free then
    perform raise_application_error(-20658,
      format('Сумма возврата %s больше суммы, доступной к возврату с балансового счёта %s: %s %s',
             a_sum, a.name, v_free, a.currency));
  end if;
  select min(sg.service_group_id) into v_sg from service_groups sg where sg.account_id = a_account_id;
  v_contract := coalesce((select sg.contract_id from service_groups sg where sg.service_group_id = v_sg),
                         a.contract_id,
                         (select min(cc.contract_id) from client_contracts cc where cc.client_id = a.client_id));
  if v_sg is null then
    select min(sg.service_group_id) into v_sg from service_groups sg where sg.contract_id = v_contract;
  end if;
  if v_contract is null or v_sg is null then
    perform raise_application_error(-20659,
      format('У клиента балансового счёта %s нет договора с группой услуг: документ возврата не оформить', a.name));
  end if;
  v_type := bvx_payments.debit_doc_type();
  insert into bills (client_id, contract_id, service_group_id, service_group_ids, doc_type_id, begin_date, end_date,
                     bill_date, total_sum, nds_sum, nds_usage, currency, account_id, bill_base, remark, is_manual)
  values (a.client_id, v_contract, v_sg, v_sg::text, v_type, v_date, v_date, v_date, a_sum, 0, 1, a.currency,
          a.account_id, coalesce(v_name, 'Возврат денежных средств'), 'Возврат денежных средств', 1)
  returning bill_id into v_bill;
  insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, sort_order)
  values (v_sg, v_type, v_date, a_sum, 0, 'Возврат денежных средств', v_bill, 1);
  insert into joper (account_id, qty_sum, oper_type, oper_subtype, ref_id, oper_dt, bill_id, remark, owner)
  values (a.account_id, -a_sum, 'O', 'R', v_bill, v_dt, v_bill, v_name, bvx_current_personal_id());
  for p in select d.payment_doc_id, d.rest_payment_sum from payment_docs d
            where d.account_id = a_account_id and d.cancel_dt is null and d.rest_payment_sum > 0
              and d.currency = a.currency
            order by d.payment_dt, d.payment_doc_id loop
    exit when v_left <= 0;
    v_part := bvx_payments.link(v_bill, p.payment_doc_id, least(v_left, p.rest_payment_sum));
    v_left := v_left - v_part;
  end loop;
  for c in select x.bill_id, x.payed_sum - x.total_sum credit from bvx_payments.account_docs(a_account_id) x
            where x.total_sum < x.payed_sum and coalesce(x.currency, a.currency) = a.currency
            order by x.bill_date, x.bill_id loop
    exit when v_left <= 0;
    perform 1 from bills where bill_id = c.bill_id for update;
    v_part := least(v_left, c.credit);
    perform bvx_payments.settle(v_bill, c.bill_id, v_part);
    v_left := v_left - v_part;
  end loop;
  -- What no payment or credit note held comes from the rest of the balance, as far as it goes.
  v_part := least(v_left, greatest(v_free - (a_sum - v_left), 0));
  if v_part > 0 then
    perform bvx_payments.settle(v_bill, null, v_part);
  end if;
  return v_bill;
end
$$;
revoke execute on function bvx_payments.debit_doc_type(), bvx_payments.settle(bigint, bigint, numeric),
  bvx_payments.settle_credits(bigint), bvx_payments.bills_settle_credits_trg(),
  bvx_payments.book_debit_doc(bigint, timestamp, varchar, numeric, boolean) from public, brovix_staff;

-- A refund of money from an account ("Возвратить..."): a debit document of the sum, dated and
-- based as typed, paid at once by what the account holds; refused when it holds less. The
-- document's id.
create or replace function bvx_payments.reg_debit_bill(a_account_id bigint, a_bill_date date, a_remark varchar,
                                                       a_total_sum numeric)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('reg_debit', 'C');
  if a_bill_date is null then
    perform raise_application_error(-20686, 'Укажите дату платежа');
  end if;
  if coalesce(trim(a_remark), '') = '' then
    perform raise_application_error(-20687, 'Укажите основание');
  end if;
  return bvx_payments.book_debit_doc(a_account_id, a_bill_date, a_remark, a_total_sum, true);
end
$$;
