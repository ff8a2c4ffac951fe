-- Payments onto balance accounts: the payment document and the journal operation that brings its
-- money onto the account are one piece of work, booked by reg_payment alone. The cash desk and
-- the resource card both go through it.

create schema if not exists bvx_payments;
grant usage on schema bvx_payments to brovix_staff;

-- The payment types are the bills module's: a payment plan names one too.

create table if not exists payment_codes (
  payment_code varchar(8) primary key,
  name         varchar(128) not null,
  bank_id      bigint,
  remark       varchar(1000),
  is_private   smallint not null default 0 check (is_private in (0, 1)),
  is_visible   smallint not null default 1 check (is_visible in (0, 1)),
  fiscal_ciid  varchar(64),
  up_method            varchar(128),
  ap_method            varchar(128),
  p_method             varchar(128),
  hp_method            varchar(128),
  check_uniq_file_name smallint not null default 0
  check (check_uniq_file_name in (0, 1)),
  check_uniq_payment   smallint not null default 0
  check (check_uniq_payment in (0, 1))
);

create sequence if not exists payment_docs_seq;
create table if not exists payment_docs (
  payment_doc_id bigint primary key default nextval('payment_docs_seq'),
  -- Deferrable as the journal's (see bvx_payments.book).
  account_id     bigint not null references accounts deferrable,
  client_id      bigint not null references clients,
  payment_dt     timestamp(0) not null,
  -- The sum without VAT and the VAT: together what came onto the account.
  payment_sum    numeric not null,
  nds_sum        numeric not null default 0,
  currency       varchar(3) not null references currencies,
  payment_type   varchar(1) not null references payment_types,
  payment_code   varchar(8) references payment_codes,
  name           varchar(1000),
  is_advance     smallint not null default 0 check (is_advance in (0, 1)),
  is_auto_reg    smallint not null default 0 check (is_auto_reg in (0, 1)),
  transaction_no varchar(64),
  create_dt      timestamp(0) not null default localtimestamp(0),
  owner          bigint,
  check (payment_sum + nds_sum > 0)
);
-- The duplicate question reads an account's payments of one day.
create index if not exists payment_docs_account_dt_ix on payment_docs (account_id, payment_dt);
create index if not exists joper_payment_doc_ix on joper (payment_doc_id) where payment_doc_id is not null;

-- Money: written by the routines only. The two references are edited after their own right.
revoke insert, update, delete on payment_docs from brovix_staff;
insert into rights_tables (table_name, obj_code, verbs, when_unset)
values ('payment_types', 'payment_types', 'CED', 1), ('payment_codes', 'payment_codes', 'CED', 1)
on conflict do nothing;

insert into parameter_categories (category_type, name, code)
select 'G', 'Платежи', 'PAYMENTS' where not exists (select 1 from parameter_categories where code = 'PAYMENTS');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.def, v.pos, v.remark
  from parameter_categories c,
       (values ('payment_nds_percent', 'Ставка НДС платежей, %', '20', 1,
                'НДС, выделяемый из суммы платежа (0: без НДС)'),
               ('auto_init_payment_doc_name', 'Предлагать основание платежа', '1', 2,
                '1: основание платежа заполняется номером счёта')) v(code, name, def, pos, remark)
 where c.code = 'PAYMENTS'
on conflict (param_code) do nothing;

-- The VAT rate of a payment file's run, read once for all its lines: read for each line, the
-- parameter's look-up cost the run more than the rest of a line's checks. Written by the run's
-- routine only, for its own transaction, and gone when the run ends.
create unlogged table if not exists payment_run_rates (
  xact_id  xid8 primary key,
  nds_rate numeric not null
);
revoke all on payment_run_rates from public, brovix_staff;

-- Books one payment; for the routines only, which check the caller's right first. The account is
-- locked from its journal row's balance move to the end of the piece of work, so that two
-- payments onto it follow one another; a lock held too long elsewhere fails the payment instead
-- of hanging the cash desk. The keys of the document and the journal row onto the account are
-- checked once the lock is held: checked at once, each would share-lock the row that the payment
-- before is updating, and every later look-up of the account would read that share as a group of
-- lockers (a multixact), under the lock too.
create or replace function bvx_payments.book(a_account_id bigint, a_payment_dt timestamp, a_summ numeric,
                                             a_curr varchar, a_payment_type varchar, a_name varchar,
                                             a_summ_with_nds boolean, a_is_auto_reg boolean,
                                             a_payment_code varchar, a_is_advance bigint,
                                             a_transaction_no varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_acc    accounts%rowtype;
  v_minor  integer;
  v_rate   numeric;
  v_sum    numeric;
  v_nds    numeric;
  v_total  numeric;
  v_type   varchar := coalesce(nullif(trim(a_payment_type), ''), '1');
  v_code   varchar := nullif(trim(a_payment_code), '');
  v_id     bigint;
begin
  -- NaN is no amount; numeric also takes the infinities, and NaN is "above zero" to it.
  if a_summ in ('NaN', 'Infinity', '-Infinity') then
    perform raise_application_error(-20582, 'Сумма платежа должна быть конечным числом');
  end if;
  if a_summ is null or a_summ <= 0 then
    perform raise_application_error(-20570, 'Сумма платежа должна быть больше нуля');
  end if;
  if coalesce(trim(a_curr), '') = '' then
    perform raise_application_error(-20571, 'Укажите валюту платежа');
  end if;
  perform set_config('lock_timeout', '5s', true);
  -- Read without a lock: the account is locked only once the payment's rows are written, so that
  -- payments onto one account wait for one another only for its balance and totals.
  select * into v_acc from accounts where account_id = a_account_id;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  if v_acc.currency <> trim(a_curr) then
    perform raise_application_error(-20572,
      format('Валюта платежа (%s) не совпадает с валютой счёта (%s)', trim(a_curr), v_acc.currency));
  end if;
  select coalesce(minor_unit, 2) into v_minor from currencies where currency = v_acc.currency;
  if not exists (select 1 from payment_types where payment_type = v_type) then
    perform raise_application_error(-20574, format('Неизвестный тип платежа "%s"', v_type));
  end if;
  if v_code is not null and not exists (select 1 from payment_codes where payment_code = v_code) then
    perform raise_application_error(-20575, format('Неизвестная платёжная система "%s"', v_code));
  end if;
  -- The sum is booked exactly as given; only the VAT taken out of it is rounded to the currency.
  -- A file's run (which puts the journal's upkeep off, as the setting hints) read the rate once;
  -- only its own row counts, whatever the session has set.
  if current_setting('bvx.joper_deferred', true) = 'on' then
    select r.nds_rate into v_rate from payment_run_rates r where r.xact_id = pg_current_xact_id();
  end if;
  if v_rate is null then
    v_rate := coalesce(bvx_to_int(get_global_param('payment_nds_percent'), 20), 0);
  end if;
  if coalesce(a_summ_with_nds, true) then
    v_nds := round(a_summ * v_rate / (100 + v_rate), v_minor);
    v_sum := a_summ - v_nds;
    v_total := a_summ;
  else
    v_sum := a_summ;
    v_nds := round(a_summ * v_rate / 100, v_minor);
    v_total := a_summ + v_nds;
  end if;
  set constraints brovix.payment_docs_account_id_fkey, brovix.joper_account_id_fkey deferred;
  insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type,
                            payment_code, name, is_advance, is_auto_reg, transaction_no, owner)
  values (a_account_id, v_acc.client_id, coalesce(a_payment_dt, localtimestamp(0)), v_sum, v_nds, v_acc.currency,
          v_type, v_code, nullif(trim(a_name), ''), case when coalesce(a_is_advance, 0) <> 0 then 1 else 0 end,
          case when coalesce(a_is_auto_reg, false) then 1 else 0 end, nullif(trim(a_transaction_no), ''),
          bvx_current_personal_id())
  returning payment_doc_id into v_id;
  -- The receipt's template finds the payment just booked by this connection (set before the
  -- journal row locks the account; a failed payment takes the setting back with it).
  perform set_config('bvx.last_payment_doc_id', v_id::text, false);
  insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark, payment_doc_id, owner)
  values (a_account_id, 'I', 0, coalesce(a_payment_dt, localtimestamp(0)), v_total,
          nullif(trim(a_name), ''), v_id, bvx_current_personal_id());
  -- The keys checked now, and checked at once again for the rest of the caller's work.
  set constraints brovix.payment_docs_account_id_fkey, brovix.joper_account_id_fkey immediate;
  -- Under the account's lock (the journal's trigger took it with the balance unless a run put the
  -- balance off): an account moved to another client or currency meanwhile takes no payment read
  -- before.
  if not exists (select 1 from accounts a
                  where a.account_id = a_account_id and a.client_id is not distinct from v_acc.client_id
                    and a.currency = v_acc.currency
                  for no key update) then
    perform raise_application_error(-20585, format('Балансовый счёт %s изменён во время платежа: повторите платёж', a_account_id));
  end if;
  return v_id;
end
$$;
revoke execute on function bvx_payments.book(bigint, timestamp, numeric, varchar, varchar, varchar, boolean, boolean,
                                              varchar, bigint, varchar) from public, brovix_staff;

-- The payment on an account as the payment windows call it. bill_id is kept for the callers of
-- the bill payment, which bind through bind_bill_to_payment. With is_auto_reg the payment is
-- linked at once to the open bills of its account, oldest first, as far as it goes.
create or replace procedure reg_payment(account_id bigint, payment_dt timestamp, summ numeric, curr varchar,
                                        payment_type varchar, name varchar, summ_with_nds boolean default true,
                                        bill_id bigint default null, is_auto_reg boolean default false,
                                        payment_code varchar default null, is_advance bigint default 0,
                                        transaction_no varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('reg_payment', 'C');
  if reg_payment.bill_id is not null then
    perform raise_application_error(-20576, 'Оплата счёта этой процедурой не выполняется');
  end if;
  v_id := bvx_payments.book(reg_payment.account_id, reg_payment.payment_dt, reg_payment.summ, reg_payment.curr,
                            reg_payment.payment_type, reg_payment.name, reg_payment.summ_with_nds,
                            reg_payment.is_auto_reg, reg_payment.payment_code, reg_payment.is_advance,
                            reg_payment.transaction_no);
  -- Only a client with an open bill has anything to link: most payments of a file have none, and
  -- the look-up of the new payment itself would read through the file's run's own payments. The
  -- flag is tested on its own: a payment without it, under its account's lock, starts no query.
  if coalesce(reg_payment.is_auto_reg, false) then
    if exists (select 1 from accounts a join bills b on b.client_id = a.client_id
                where a.account_id = reg_payment.account_id and b.total_sum > b.payed_sum
               union all
               select 1 from accounts a join client_contracts cc on cc.client_id = a.client_id
                 join bills b on b.contract_id = cc.contract_id and b.client_id is null
                where a.account_id = reg_payment.account_id and b.total_sum > b.payed_sum) then
      perform bvx_payments.auto_link(v_id, true);
    end if;
  end if;
end
$$;

-- The payment document this connection booked last (0 before any).
create or replace function bvx_payments.get_last_payment_doc_id()
returns bigint
language sql stable
as $$
  select coalesce(nullif(current_setting('bvx.last_payment_doc_id', true), '')::bigint, 0)
$$;

-- How many payments of the same total the account already has on that day: the payment windows
-- ask before booking another one.
create or replace function bvx_payments.same_payments_count(a_account_id bigint, a_dt date, a_summ numeric)
returns integer
language sql stable
as $$
  select count(*)::integer from payment_docs
   where account_id = a_account_id
     and payment_dt >= a_dt and payment_dt < a_dt + 1
     and payment_sum + nds_sum = a_summ
$$;

-- Money taken back from an account is a debit document (bvx_payments.book_debit_doc).
drop function if exists bvx_payments.book_debit(bigint, timestamp, varchar, numeric);

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Ввод платежей', 'reg_payment', 'C', 'Платежи'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'reg_payment');
