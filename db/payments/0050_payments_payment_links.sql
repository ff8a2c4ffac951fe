-- A free payment has no account until it is identified; a moved part names the payment it was
-- taken from; a cancelled payment keeps when, why and by whom.
alter table payment_docs alter column account_id drop not null;
alter table payment_docs
  add column if not exists rest_payment_sum      numeric,
  add column if not exists cancel_dt             timestamp(0),
  add column if not exists cancel_doc            varchar(1000),
  add column if not exists cancel_user_id        bigint,
  add column if not exists payment_in_dt         timestamp(0),
  add column if not exists parent_payment_doc_id bigint references payment_docs,
  add column if not exists payment_file_line_id  bigint;
update payment_docs set rest_payment_sum = payment_sum + nds_sum where rest_payment_sum is null;
create index if not exists payment_docs_client_dt_ix on payment_docs (client_id, payment_dt, payment_doc_id);
create index if not exists payment_docs_parent_ix on payment_docs (parent_payment_doc_id)
  where parent_payment_doc_id is not null;

-- A new payment starts with all of its money unspent, whichever routine booked it.
create or replace function bvx_payment_docs_rest()
returns trigger
language plpgsql
as $$
begin
  new.rest_payment_sum := coalesce(new.rest_payment_sum, new.payment_sum + new.nds_sum);
  return new;
end
$$;
drop trigger if exists payment_docs_rest_t on payment_docs;
create or replace trigger payment_docs_rest_t before insert on payment_docs
  for each row execute function bvx_payment_docs_rest();

create table if not exists payment_bill_links (
  bill_id        bigint not null references bills,
  payment_doc_id bigint not null references payment_docs,
  link_sum       numeric not null check (link_sum > 0),
  link_dt        timestamp(0) not null default localtimestamp(0),
  owner          bigint,
  primary key (bill_id, payment_doc_id)
);
create index if not exists payment_bill_links_payment_ix on payment_bill_links (payment_doc_id);
revoke insert, update, delete on payment_bill_links from brovix_staff;

-- Money that settles a document without a payment: a credit note's (credit_bill_id) given to an
-- open document of its account, or, for a refund, the part of the account's balance that no
-- payment holds (credit_bill_id null).
create sequence if not exists bill_settlements_seq;
create table if not exists bill_settlements (
  bill_settlement_id bigint primary key default nextval('bill_settlements_seq'),
  bill_id            bigint not null references bills,
  credit_bill_id     bigint references bills,
  settle_sum         numeric not null check (settle_sum > 0 and settle_sum <> 'Infinity'),
  settle_dt          timestamp(0) not null default localtimestamp(0),
  owner              bigint,
  check (credit_bill_id is distinct from bill_id)
);
create unique index if not exists bill_settlements_ux on bill_settlements (bill_id, coalesce(credit_bill_id, 0));
create index if not exists bill_settlements_credit_ix on bill_settlements (credit_bill_id) where credit_bill_id is not null;
revoke insert, update, delete on bill_settlements from brovix_staff;

-- The storno of a document that may no longer be withdrawn (it went out, was reported ...).
insert into bill_state_types (code, name) values ('STORNO_FIXED', 'Сторно закреплено')
on conflict (code) do nothing;

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.def, v.pos, v.remark
  from parameter_categories c,
       (values ('nds', 'Ставка НДС свободных платежей, %', '18', 10,
                'НДС, выделяемый из суммы платежа без балансового счёта'),
               ('paym_prohib_bill_w_other_ac', 'Платёж только на счета своего балансового счёта', '0', 11,
                '1: платёж связывается только с документами своего балансового счёта (или без счёта)'),
               ('deny_link_minus_payments', 'Не связывать платежи без остатка', '0', 12,
                '1: со счётом связываются только платежи с положительным остатком'),
               ('left_rest_sum_4_s', 'Автосвязь платежей на сервисные счета', '0', 13,
                '1: платежи на сервисные счета тоже связываются с документами')) v(code, name, def, pos, remark)
 where c.code = 'PAYMENTS'
on conflict (param_code) do nothing;

create or replace function bvx_payments.param_flag(a_code varchar)
returns boolean
language sql stable
as $$
  select coalesce(upper(trim(get_global_param(a_code))) in ('1', 'Y', 'T', 'TRUE', 'ДА'), false)
$$;

-- The document's paid sum from its links and settlements and its PAYED / SOMEPAYED state from
-- that sum. A credit note (a total below zero) is paid as far as its credit went to other
-- documents: its paid sum runs from 0 down to its total.
create or replace function bvx_payments.sync_bill(a_bill_id bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_total numeric;
  v_payed numeric;
  v_code  varchar;
begin
  v_payed := coalesce((select sum(link_sum) from payment_bill_links where bill_id = a_bill_id), 0)
             + coalesce((select sum(settle_sum) from bill_settlements where bill_id = a_bill_id), 0)
             - coalesce((select sum(settle_sum) from bill_settlements where credit_bill_id = a_bill_id), 0);
  update bills set payed_sum = v_payed where bill_id = a_bill_id returning total_sum into v_total;
  v_code := case when v_total < 0 then case when v_payed >= 0 then null when v_payed <= v_total then 'PAYED'
                                            else 'SOMEPAYED' end
                 when v_payed <= 0 then null when v_payed >= v_total then 'PAYED' else 'SOMEPAYED' end;
  delete from bill_states s using bill_state_types t
   where s.bill_id = a_bill_id and t.bill_state_type_id = s.bill_state_type_id
     and t.code in ('PAYED', 'SOMEPAYED') and t.code is distinct from v_code;
  if v_code is not null then
    insert into bill_states (bill_id, bill_state_type_id, personal_id)
    select a_bill_id, t.bill_state_type_id, bvx_current_personal_id() from bill_state_types t where t.code = v_code
    on conflict do nothing;
  end if;
end
$$;

-- What is left of a payment: its total less its links and the parts moved away; nothing once it
-- is cancelled.
-- PL/pgSQL, so that its plan is kept: a SQL function's update is planned anew with every call,
-- which cost more than the update itself.
create or replace function bvx_payments.sync_payment(a_payment_doc_id bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  update payment_docs p
     set rest_payment_sum = case when p.cancel_dt is not null then 0 else
           p.payment_sum + p.nds_sum
           - coalesce((select sum(l.link_sum) from payment_bill_links l where l.payment_doc_id = p.payment_doc_id), 0)
           - coalesce((select sum(c.payment_sum + c.nds_sum) from payment_docs c
                        where c.parent_payment_doc_id = p.payment_doc_id), 0) end
   where p.payment_doc_id = a_payment_doc_id;
end
$$;
revoke execute on function bvx_payments.sync_bill(bigint), bvx_payments.sync_payment(bigint) from public, brovix_staff;

-- The bill ready to be paid, locked: refused when it is no payable document.
create or replace function bvx_payments.payable_bill(a_bill_id bigint)
returns bills
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_name varchar;
begin
  perform set_config('lock_timeout', '5s', true);
  select * into b from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20660, format('Документ %s не найден', a_bill_id));
  end if;
  v_name := coalesce(b.bill_number, '#' || b.bill_id);
  if b.storno_bill_id is not null then
    perform raise_application_error(-20661, format('Документ %s является сторнирующим: оплата невозможна', v_name));
  end if;
  if bvx_bill_has_state(b.bill_id, 'STORNED') then
    perform raise_application_error(-20662, format('Документ %s сторнирован: оплата невозможна', v_name));
  end if;
  if b.total_sum - b.payed_sum <= 0 then
    perform raise_application_error(-20663, format('Документ %s оплачен полностью', v_name));
  end if;
  return b;
end
$$;
revoke execute on function bvx_payments.payable_bill(bigint) from public, brovix_staff;

-- Binds a_sum of a payment to a bill (null: as much as both rests allow). The caller checked the
-- right; the payment is locked before the bill.
create or replace function bvx_payments.link(a_bill_id bigint, a_payment_doc_id bigint, a_sum numeric)
returns numeric
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p payment_docs%rowtype;
  b bills%rowtype;
  v_bill_curr varchar;
  v_sum numeric;
begin
  if a_sum in ('NaN', 'Infinity', '-Infinity') then
    perform raise_application_error(-20584, 'Сумма связи должна быть конечным числом');
  end if;
  if a_sum is not null and a_sum <= 0 then
    perform raise_application_error(-20664, 'Сумма связи должна быть больше нуля');
  end if;
  perform set_config('lock_timeout', '5s', true);
  select * into p from payment_docs where payment_doc_id = a_payment_doc_id for update;
  if not found then
    perform raise_application_error(-20665, format('Платёж %s не найден', a_payment_doc_id));
  end if;
  if p.cancel_dt is not null then
    perform raise_application_error(-20666, 'Платёж отменён: связь со счётом невозможна');
  end if;
  b := bvx_payments.payable_bill(a_bill_id);
  -- A document without an account of its own is paid from its service group's account.
  v_bill_curr := coalesce(b.currency,
                          (select currency from accounts
                            where account_id = coalesce(b.account_id, (select sg.account_id from service_groups sg
                                                                        where sg.service_group_id = b.service_group_id))));
  if v_bill_curr is distinct from p.currency then
    perform raise_application_error(-20667,
      format('Валюта платежа (%s) не совпадает с валютой документа (%s)', p.currency, coalesce(v_bill_curr, '?')));
  end if;
  if bvx_payments.param_flag('paym_prohib_bill_w_other_ac') and p.account_id is not null
     and b.account_id is not null and p.account_id <> b.account_id then
    perform raise_application_error(-20668, 'Платёж и документ относятся к разным балансовым счетам');
  end if;
  if p.rest_payment_sum <= 0 then
    perform raise_application_error(-20669, 'У платежа нет незачтённого остатка');
  end if;
  v_sum := coalesce(a_sum, least(p.rest_payment_sum, b.total_sum - b.payed_sum));
  if v_sum > p.rest_payment_sum then
    perform raise_application_error(-20670,
      format('Сумма связи %s больше остатка платежа %s', v_sum, p.rest_payment_sum));
  end if;
  if v_sum > b.total_sum - b.payed_sum then
    perform raise_application_error(-20671,
      format('Сумма связи %s больше неоплаченной суммы документа %s', v_sum, b.total_sum - b.payed_sum));
  end if;
  -- The binding is dated by the later of the bill and the payment.
  insert into payment_bill_links (bill_id, payment_doc_id, link_sum, link_dt, owner)
  values (a_bill_id, a_payment_doc_id, v_sum, greatest(b.bill_date, p.payment_dt), bvx_current_personal_id())
  on conflict (bill_id, payment_doc_id) do update
    set link_sum = payment_bill_links.link_sum + excluded.link_sum, link_dt = excluded.link_dt;
  perform bvx_payments.sync_bill(a_bill_id);
  perform bvx_payments.sync_payment(a_payment_doc_id);
  return v_sum;
end
$$;
revoke execute on function bvx_payments.link(bigint, bigint, numeric) from public, brovix_staff;

-- Pays a bill: with a_payment_doc_id an existing payment is bound (a_summ null: as much as both
-- rests allow); else a new payment is booked on the bill's account and bound. A new payment pays
-- the whole unpaid rest only when a_pay_full asks for it; otherwise a_summ must be above zero and
-- in the bill's currency, and what exceeds the rest stays on the payment. The payment system code
-- goes to the payment booked here.
create or replace procedure bvx_payments.bind_bill_to_payment(a_bill_id bigint, a_oper_dt timestamp,
                                                              a_payment_type varchar, a_remark varchar,
                                                              a_summ numeric, a_currency varchar,
                                                              a_payment_doc_id bigint,
                                                              a_payment_code varchar default null,
                                                              a_pay_full boolean default false)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_curr varchar;
  v_sum numeric;
  v_id bigint;
begin
  perform bvx_rights.check('bill_payment', 'C');
  -- The documents' screens offer paying a document by "reg_bill_payment" and linking it to a
  -- payment by "link_pd_with_b", allowed while no row decides; the server holds to them as well.
  if coalesce(a_payment_doc_id, 0) > 0 then
    if not bvx_rights.allowed_or('link_pd_with_b', 'C', true) then
      perform bvx_rights.refuse('link_pd_with_b', 'C');
    end if;
    perform bvx_payments.link(a_bill_id, a_payment_doc_id, a_summ);
    return;
  end if;
  if not bvx_rights.allowed_or('reg_bill_payment', 'C', true) then
    perform bvx_rights.refuse('reg_bill_payment', 'C');
  end if;
  b := bvx_payments.payable_bill(a_bill_id);
  if b.account_id is null then
    perform raise_application_error(-20672, 'У документа не указан балансовый счёт: оплата невозможна');
  end if;
  v_curr := coalesce(b.currency, (select currency from accounts where account_id = b.account_id));
  if coalesce(a_pay_full, false) then
    if a_summ is not null then
      perform raise_application_error(-20673, 'Оплата полностью не принимает сумму');
    end if;
    v_sum := b.total_sum - b.payed_sum;
  else
    if a_summ is null or a_summ <= 0 then
      perform raise_application_error(-20570, 'Сумма платежа должна быть больше нуля');
    end if;
    if coalesce(trim(a_currency), '') = '' then
      perform raise_application_error(-20571, 'Укажите валюту платежа');
    end if;
    if trim(a_currency) <> v_curr then
      perform raise_application_error(-20667,
        format('Валюта платежа (%s) не совпадает с валютой документа (%s)', trim(a_currency), v_curr));
    end if;
    v_sum := a_summ;
  end if;
  v_id := bvx_payments.book(b.account_id, a_oper_dt, v_sum, v_curr, a_payment_type, a_remark, true, false,
                            a_payment_code, 0, null);
  perform bvx_payments.link(a_bill_id, v_id, least(v_sum, b.total_sum - b.payed_sum));
end
$$;

-- Removes the binding of one payment to one bill.
create or replace procedure unreg_bill_payment(a_bill_id bigint, a_payment_doc_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('bill_payment', 'D');
  if not bvx_rights.allowed_or('link_pd_with_b', 'C', true) then
    perform bvx_rights.refuse('link_pd_with_b', 'C');
  end if;
  perform set_config('lock_timeout', '5s', true);
  perform 1 from payment_docs where payment_doc_id = a_payment_doc_id for update;
  perform 1 from bills where bill_id = a_bill_id for update;
  -- The money of a refund left the account: freed, it would be spent a second time.
  if bvx_payments.is_debit_doc(a_bill_id) then
    perform raise_application_error(-20657, 'Возврат денежных средств не отвязывается от платежа');
  end if;
  delete from payment_bill_links where bill_id = a_bill_id and payment_doc_id = a_payment_doc_id;
  if not found then
    perform raise_application_error(-20674, 'Связь платежа с документом не найдена');
  end if;
  perform bvx_payments.sync_bill(a_bill_id);
  perform bvx_payments.sync_payment(a_payment_doc_id);
end
$$;

-- Links a payment without a binding (a free payment, or what is left of one) to the client's
-- unpaid bills of its currency, oldest first, as far as its rest goes. The number of bills linked.
create or replace function bvx_payments.auto_link(a_payment_doc_id bigint, a_account_only boolean)
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p payment_docs%rowtype;
  v_bill bigint;
  v_n integer := 0;
  v_contracts bigint[];
begin
  select * into p from payment_docs where payment_doc_id = a_payment_doc_id;
  -- The client's bills by its own index, and those without a client by its contracts': a
  -- condition on the client worked out per bill would read every bill for each payment.
  select array_agg(cc.contract_id) into v_contracts from client_contracts cc where cc.client_id = p.client_id;
  for v_bill in
    select b.bill_id from bills b
     where (b.client_id = p.client_id or (b.client_id is null and b.contract_id = any(v_contracts)))
       and coalesce(b.currency, (select a.currency from accounts a where a.account_id = b.account_id)) = p.currency
       and b.storno_bill_id is null and b.total_sum > b.payed_sum
       and not bvx_bill_has_state(b.bill_id, 'STORNED')
       -- A bill without an account of its own is charged on its service group's.
       and (not a_account_only
            or coalesce(b.account_id, (select sg.account_id from service_groups sg
                                        where sg.service_group_id = b.service_group_id)) = p.account_id)
       and (not bvx_payments.param_flag('paym_prohib_bill_w_other_ac') or p.account_id is null
            or b.account_id is null or b.account_id = p.account_id)
     order by b.bill_date, b.bill_id
  loop
    select * into p from payment_docs where payment_doc_id = a_payment_doc_id;
    exit when p.rest_payment_sum <= 0;
    perform bvx_payments.link(v_bill, a_payment_doc_id, null);
    v_n := v_n + 1;
  end loop;
  return v_n;
end
$$;
revoke execute on function bvx_payments.auto_link(bigint, boolean) from public, brovix_staff;

create or replace procedure auto_link_free_payment(a_payment_doc_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('bill_payment', 'C');
  perform bvx_payments.auto_link(a_payment_doc_id, false);
end
$$;

-- A payment of a client without a balance account. With VAT the VAT is taken out of the sum at the
-- rate of the parameter "nds" (18 when it is no number), rounded once to the currency's minor unit.
-- With a_auto_link the payment is linked to the client's bills in the same piece of work.
create or replace function bvx_payments.reg_free_payment(a_client_id bigint, a_payment_dt timestamp,
                                                         a_payment_type varchar, a_name varchar, a_summ numeric,
                                                         a_currency varchar, a_with_nds boolean,
                                                         a_payment_in_dt timestamp, a_auto_link boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_minor integer;
  v_rate numeric;
  v_nds numeric := 0;
  v_text varchar := trim(get_global_param('nds'));
  v_id bigint;
begin
  perform bvx_rights.check('free_payment', 'C');
  if a_summ in ('NaN', 'Infinity', '-Infinity') then
    perform raise_application_error(-20582, 'Сумма платежа должна быть конечным числом');
  end if;
  if a_summ is null or a_summ <= 0 then
    perform raise_application_error(-20570, 'Сумма платежа должна быть больше нуля');
  end if;
  select minor_unit into v_minor from currencies where currency = trim(a_currency);
  if not found then
    perform raise_application_error(-20571, 'Укажите валюту платежа');
  end if;
  if not exists (select 1 from clients where client_id = a_client_id) then
    perform raise_application_error(-20675, format('Клиент %s не найден', a_client_id));
  end if;
  if not exists (select 1 from payment_types where payment_type = coalesce(trim(a_payment_type), '')) then
    perform raise_application_error(-20574, format('Неизвестный тип платежа "%s"', coalesce(a_payment_type, '')));
  end if;
  if coalesce(a_with_nds, false) then
    v_rate := case when v_text ~ '^[0-9]+(\.[0-9]+)?$' then v_text::numeric else 18 end;
    v_nds := round(a_summ * v_rate / (100 + v_rate), v_minor);
  end if;
  insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type, name,
                            payment_in_dt, owner)
  values (null, a_client_id, coalesce(a_payment_dt, localtimestamp(0)), a_summ - v_nds, v_nds, trim(a_currency),
          trim(a_payment_type), nullif(trim(a_name), ''), a_payment_in_dt, bvx_current_personal_id())
  returning payment_doc_id into v_id;
  if coalesce(a_auto_link, false) then
    perform bvx_payments.auto_link(v_id, false);
  end if;
  return v_id;
end
$$;

-- Pays several accounts of one client in one currency as one piece of work: every sum above
-- zero, or nothing is booked. With a_auto_link the payments onto debt accounts (and service
-- accounts when "left_rest_sum_4_s" is set) are linked to the unpaid bills of their account.
drop procedure if exists bvx_payments.reg_account_payments(bigint[], numeric[], timestamp, varchar, varchar, varchar,
                                                            boolean);
-- a_is_advance 1 marks every payment of the batch as an advance, as a single payment may be.
create or replace procedure bvx_payments.reg_account_payments(a_account_ids bigint[], a_sums numeric[],
                                                              a_payment_dt timestamp, a_payment_type varchar,
                                                              a_name varchar, a_payment_code varchar,
                                                              a_auto_link boolean, a_is_advance bigint default 0)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  i integer;
  a accounts%rowtype;
  v_first accounts%rowtype;
  v_auto boolean;
  v_id bigint;
begin
  perform bvx_rights.check('reg_payment', 'C');
  if coalesce(cardinality(a_account_ids), 0) = 0 or cardinality(a_account_ids) <> coalesce(cardinality(a_sums), -1) then
    perform raise_application_error(-20684, 'Укажите сумму оплаты');
  end if;
  for i in 1 .. cardinality(a_account_ids) loop
    select * into a from accounts where account_id = a_account_ids[i];
    if not found then
      perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_ids[i]));
    end if;
    if i = 1 then
      v_first := a;
    elsif a.client_id <> v_first.client_id or a.currency <> v_first.currency then
      perform raise_application_error(-20685, 'Счета пакетной оплаты должны быть одного клиента и одной валюты');
    end if;
    v_auto := coalesce(a_auto_link, false)
              and (a.account_cat = 'D' or (a.account_cat = 'S' and bvx_payments.param_flag('left_rest_sum_4_s')));
    -- book() refuses a sum that is not above zero, which rolls back the whole batch.
    v_id := bvx_payments.book(a.account_id, a_payment_dt, a_sums[i], a.currency, a_payment_type, a_name, true,
                              v_auto, a_payment_code, case when coalesce(a_is_advance, 0) <> 0 then 1 else 0 end, null);
    if v_auto then
      perform bvx_payments.auto_link(v_id, true);
    end if;
  end loop;
end
$$;

-- Refunds are debit documents (bvx_payments.reg_debit_bill): a journal row alone left the money
-- on its payment.
drop function if exists bvx_payments.reg_debit(bigint, timestamp, varchar, numeric);

-- The state of a payment as the payments tab shows it: 3 cancelled, 1 fully used, 0 untouched,
-- 2 partly used.
create or replace function bvx_payments.payment_state(a_cancel_dt timestamp, a_total numeric, a_rest numeric)
returns integer
language sql immutable
as $$
  select case when a_cancel_dt is not null then 3 when a_rest = 0 then 1 when a_rest = a_total then 0 else 2 end
$$;

-- Puts a free payment (one without an account) onto a debt, service or advance account of its
-- own client in its currency: the account takes the whole payment by a journal row of its date,
-- so the account's balance follows. A payment on an account is moved by move_payment instead.
create or replace procedure link_payment_to_account(a_payment_doc_id bigint, a_account_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p brovix.payment_docs%rowtype;
  t brovix.accounts%rowtype;
begin
  perform bvx_rights.check('link_pd_with_ac', 'C');
  perform set_config('lock_timeout', '5s', true);
  select * into p from brovix.payment_docs where payment_doc_id = a_payment_doc_id for update;
  if not found then
    perform raise_application_error(-20665, format('Платёж %s не найден', a_payment_doc_id));
  end if;
  if p.cancel_dt is not null then
    perform raise_application_error(-20666, 'Платёж отменён: связь с балансовым счётом невозможна');
  end if;
  if p.account_id is not null then
    perform raise_application_error(-20683, 'Платёж уже находится на балансовом счёте');
  end if;
  select * into t from brovix.accounts where account_id = a_account_id for update;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  if t.client_id <> p.client_id then
    perform raise_application_error(-20684, 'Балансовый счёт принадлежит другому клиенту');
  end if;
  if t.currency <> p.currency then
    perform raise_application_error(-20572,
      format('Валюта платежа (%s) не совпадает с валютой счёта (%s)', p.currency, t.currency));
  end if;
  if coalesce(t.account_cat, '') not in ('S', 'W', 'D') then
    perform raise_application_error(-20685, 'С платежом связывается только счёт задолженности, услуг или авансов');
  end if;
  update brovix.payment_docs set account_id = t.account_id where payment_doc_id = p.payment_doc_id;
  insert into brovix.joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark, payment_doc_id, owner)
  values (t.account_id, 'I', 0, p.payment_dt, p.payment_sum + p.nds_sum, coalesce(p.name, 'Платёж'), p.payment_doc_id,
          bvx_current_personal_id());
end
$$;
revoke execute on procedure link_payment_to_account(bigint, bigint) from public, brovix_staff;
grant execute on procedure link_payment_to_account(bigint, bigint) to brovix_staff;

-- Sets the receipt date (a_kind 0; null clears it) or the payment date (a_kind 1, required) of
-- payments in force. The payment date is the date of the money on its account: the payment's own
-- journal rows of that date move with it. The number of payments changed.
create or replace function bvx_payments.set_payment_dates(a_ids bigint[], a_kind bigint, a_date timestamp)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p brovix.payment_docs%rowtype;
  v_count bigint := 0;
begin
  perform bvx_rights.check('payment_dates', 'E');
  if a_kind not in (0, 1) then
    perform raise_application_error(-20686, format('Неизвестный вид даты платежа %s', a_kind));
  end if;
  if a_kind = 1 and a_date is null then
    perform raise_application_error(-20687, 'Укажите дату платежа');
  end if;
  perform set_config('lock_timeout', '5s', true);
  for p in select * from brovix.payment_docs where payment_doc_id = any(a_ids) order by payment_doc_id for update loop
    if p.cancel_dt is not null then
      perform raise_application_error(-20666, format('Платёж %s отменён: его даты не меняются', p.payment_doc_id));
    end if;
    if a_kind = 0 then
      update brovix.payment_docs set payment_in_dt = a_date where payment_doc_id = p.payment_doc_id;
    else
      update brovix.joper set oper_dt = a_date
       where payment_doc_id = p.payment_doc_id and oper_type = 'I' and oper_dt = p.payment_dt;
      update brovix.payment_docs set payment_dt = a_date where payment_doc_id = p.payment_doc_id;
    end if;
    v_count := v_count + 1;
  end loop;
  return v_count;
end
$$;
revoke execute on function bvx_payments.set_payment_dates(bigint[], bigint, timestamp) from public, brovix_staff;
grant execute on function bvx_payments.set_payment_dates(bigint[], bigint, timestamp) to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, v.verbs, 'Платежи'
  from (values ('Оплата счетов и связи платежей со счетами', 'bill_payment', 'CD'),
               ('Сторнирование документов', 'bill_storno', 'CD'),
               ('Отмена и удаление платежей', 'payment_cancel', 'ED'),
               ('Свободные платежи', 'free_payment', 'C'),
               ('Перенос части платежа', 'payment_move', 'C'),
               ('Возврат денежных средств', 'reg_debit', 'C'),
               ('Связь платежей с балансовыми счетами', 'link_pd_with_ac', 'C'),
               ('Изменение дат платежей', 'payment_dates', 'E'),
               ('Оплата платёжного документа', 'reg_bill_payment', 'C'),
               ('Связь платёжного документа с платежом', 'link_pd_with_b', 'C')) v(name, code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.code);
