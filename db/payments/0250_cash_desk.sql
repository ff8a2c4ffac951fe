
insert into client_side_features (name, version, value, remark)
values ('ECR_DRIVER_INSTALLED', 1, '0', 'Отчёты могут печатать на фискальном регистраторе')
on conflict (name) do nothing;

-- A bill's bar code: "29", the bill id in ten digits and the EAN-13 check digit.
create or replace function bvx_cashdesk.ean_check(a_digits varchar)
returns integer
language sql immutable
as $$
  select (10 - (sum(substr(a_digits, i, 1)::integer * case when i % 2 = 0 then 3 else 1 end) % 10)) % 10
    from generate_series(1, length(a_digits)) i
$$;

create or replace function bill_barcode(a_bill_id bigint)
returns varchar
language sql immutable
as $$
  select '29' || lpad(a_bill_id::text, 10, '0')
         || bvx_cashdesk.ean_check('29' || lpad(a_bill_id::text, 10, '0'))
$$;

-- The bill id of a scanned bar code; null for a text that is no bill's bar code.
create or replace function barcode2id(a_barcode varchar)
returns bigint
language plpgsql immutable
as $$
declare
  v varchar := trim(a_barcode);
begin
  if v !~ '^29[0-9]{11}$' then
    return null;
  end if;
  if bvx_cashdesk.ean_check(substr(v, 1, 12)) <> substr(v, 13, 1)::integer then
    return null;
  end if;
  return substr(v, 3, 10)::bigint;
end
$$;

-- The client's balance account of a currency (the first one opened); null when none.
create or replace function find_account(a_client_id bigint, a_contract_id bigint, a_curr varchar,
                                        a_oper_code varchar default null, a_company_info_id bigint default null,
                                        a_account_type varchar default null)
returns bigint
language sql stable
as $$
  select a.account_id from accounts a
   where a.client_id = a_client_id and a.currency = a_curr
   order by a.account_id
   limit 1
$$;

-- The bills the cash desk finds: by id (from a bar code), whatever its period, or by number of a
-- primary document whose period lies within [a_from, a_to]: a number repeats from one period to
-- the next, an id names one bill. Amounts are exact; the rest is what is left to pay.
create or replace function bvx_cashdesk.find_bills(a_bill_id bigint, a_number varchar, a_from timestamp,
                                                   a_to timestamp)
returns table (bill_id bigint, client_id bigint, client_name varchar, contract_id bigint, account_id bigint,
               currency varchar, oper_code varchar, doc_type_name varchar, bill_number varchar, bill_base varchar,
               bill_date timestamp, begin_date timestamp, end_date timestamp, total_sum numeric,
               payed_sum numeric, rest_sum numeric)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select b.bill_id, cc.client_id, c.code, b.contract_id, coalesce(b.account_id, sg.account_id),
         coalesce(b.currency, a.currency), b.oper_code, dt.name, b.bill_number, b.bill_base, b.bill_date,
         b.begin_date, b.end_date, b.total_sum, b.payed_sum, greatest(b.total_sum - b.payed_sum, 0)
    from bills b
    join client_contracts cc on cc.contract_id = b.contract_id
    join clients c on c.client_id = cc.client_id
    join doc_types dt on dt.doc_type_id = b.doc_type_id
    left join service_groups sg on sg.service_group_id = b.service_group_id
    left join accounts a on a.account_id = coalesce(b.account_id, sg.account_id)
   where (a_bill_id is null or b.bill_id = a_bill_id)
     and (a_number is null or (b.bill_number = a_number
          and b.doc_type_id not in (select r.doc_type_id from doc_type_refs r)))
     and (a_bill_id is not null or a_number is not null)
     and (a_bill_id is not null
          or (b.begin_date >= coalesce(a_from, '-infinity') and b.end_date <= coalesce(a_to, 'infinity')))
   order by b.bill_date desc, b.bill_id desc
$$;
grant execute on function bvx_cashdesk.find_bills(bigint, varchar, timestamp, timestamp) to brovix_staff;

-- Pays a bill: the payment comes onto the bill's account (booked as every payment) and as much
-- of it as the bill still needs is bound to the bill, which becomes paid or partly paid. The
-- bill row is locked, so that two cash desks paying one bill follow one another. The payment
-- document is the connection's last (bvx_payments.get_last_payment_doc_id).
create or replace procedure bvx_cashdesk.pay_bill(a_bill_id bigint, a_payment_dt timestamp, a_summ numeric,
                                                  a_payment_type varchar, a_name varchar,
                                                  a_payment_code varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b       record;
  v_id    bigint;
  v_bound numeric;
begin
  perform bvx_rights.check('reg_payment', 'C');
  perform set_config('lock_timeout', '5s', true);
  select bl.bill_id, bl.total_sum, bl.payed_sum, bl.bill_date, coalesce(bl.account_id, sg.account_id) account_id
    into b
    from bills bl left join service_groups sg on sg.service_group_id = bl.service_group_id
   where bl.bill_id = a_bill_id
     for update of bl;
  if not found then
    perform raise_application_error(-20650, format('Счёт %s не найден', a_bill_id));
  end if;
  if b.account_id is null then
    perform raise_application_error(-20651, 'У счёта нет балансового счёта: оплата невозможна');
  end if;
  if a_payment_dt is not null and a_payment_dt::date < b.bill_date::date then
    perform raise_application_error(-20652, 'Дата платежа раньше даты счёта');
  end if;
  -- A storno document, a stornoed or a fully paid one takes no payment: booked on the account
  -- without its link, the money would look like the bill's and be no one's.
  perform bvx_payments.payable_bill(a_bill_id);
  v_id := bvx_payments.book(b.account_id, a_payment_dt, a_summ,
                            (select currency from accounts where account_id = b.account_id), a_payment_type, a_name,
                            true, false, a_payment_code, 0, null);
  v_bound := least(a_summ, greatest(b.total_sum - b.payed_sum, 0));
  -- The binding keeps the bill's paid sum and its PAYED / SOMEPAYED state with the links.
  if v_bound > 0 then
    perform bvx_payments.link(a_bill_id, v_id, v_bound);
  end if;
end
$$;
revoke execute on procedure bvx_cashdesk.pay_bill(bigint, timestamp, numeric, varchar, varchar, varchar) from public;
grant execute on procedure bvx_cashdesk.pay_bill(bigint, timestamp, numeric, varchar, varchar, varchar) to brovix_staff;

-- Pays a client's account as reg_payment does, linked at once to the account's open bills
-- (oldest first) as the desk's payments on the account always are.
create or replace procedure bvx_cashdesk.pay_account(a_account_id bigint, a_payment_dt timestamp, a_summ numeric,
                                                     a_payment_type varchar, a_name varchar,
                                                     a_payment_code varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('reg_payment', 'C');
  v_id := bvx_payments.book(a_account_id, a_payment_dt, a_summ,
                            (select currency from accounts where account_id = a_account_id), a_payment_type, a_name,
                            true, true, a_payment_code, 0, null);
  perform bvx_payments.auto_link(v_id, true);
end
$$;
revoke execute on procedure bvx_cashdesk.pay_account(bigint, timestamp, numeric, varchar, varchar, varchar) from public;
grant execute on procedure bvx_cashdesk.pay_account(bigint, timestamp, numeric, varchar, varchar, varchar) to brovix_staff;

-- Fiscal documents of payments: one row per attempt of the fiscalisation outside the programs,
-- with the state it reached ('new' queued, 'fail' failed, others the service's).
create sequence if not exists fiscal_docs_seq;
create table if not exists fiscal_docs (
  fiscal_doc_id  bigint primary key default nextval('fiscal_docs_seq'),
  payment_doc_id bigint not null references payment_docs on delete cascade,
  canceled       integer not null default 0 check (canceled in (0, 1)),
  uuid           varchar(64),
  status         varchar(32) not null default 'new',
  data           varchar(4000),
  error          varchar(4000),
  create_dt      timestamp(0) not null default localtimestamp(0),
  status_dt      timestamp(0),
  uuid_dt        timestamp(0),
  data_dt        timestamp(0)
);
create index if not exists fiscal_docs_create_dt_ix on fiscal_docs (create_dt);
create index if not exists fiscal_docs_payment_doc_ix on fiscal_docs (payment_doc_id);
revoke insert, update, delete on fiscal_docs from brovix_staff;
grant select on fiscal_docs to brovix_staff;

-- Queues a payment's fiscalisation again after a failure: a new 'new' row for the service. Only
-- a payment whose latest attempt of that kind failed is queued; anything else is refused, so
-- that nothing reports work as queued that was not.
create or replace procedure payment_doc_reg_fiscal(payment_doc_id bigint, payment_code varchar, canceled bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_status varchar;
begin
  perform bvx_rights.check('payment_doc_reg_fiscal', 'E');
  -- The queue row is a write of the fiscal documents: their own right as well.
  perform bvx_rights.check('fiscal_docs', 'C');
  perform 1 from payment_docs pd where pd.payment_doc_id = payment_doc_reg_fiscal.payment_doc_id for update;
  if not found then
    perform raise_application_error(-20653, format('Платёж %s не найден', payment_doc_reg_fiscal.payment_doc_id));
  end if;
  select fd.status into v_status
    from fiscal_docs fd
   where fd.payment_doc_id = payment_doc_reg_fiscal.payment_doc_id
     and fd.canceled = coalesce(payment_doc_reg_fiscal.canceled, 0)
   order by fd.create_dt desc, fd.fiscal_doc_id desc
   limit 1;
  if v_status is distinct from 'fail' then
    perform raise_application_error(-20654,
      format('Фискализация платежа %s не завершилась ошибкой: повтор не нужен', payment_doc_reg_fiscal.payment_doc_id));
  end if;
  insert into fiscal_docs (payment_doc_id, canceled, status, status_dt)
  values (payment_doc_reg_fiscal.payment_doc_id, coalesce(payment_doc_reg_fiscal.canceled, 0), 'new',
          localtimestamp(0));
end
$$;

-- The fiscal documents of a period (by creation) or of one payment, for the list.
create or replace function bvx_cashdesk.fiscal_docs_list(a_from timestamp, a_to timestamp, a_payment_doc_id bigint)
returns table (fiscal_doc_id bigint, payment_doc_id bigint, payment_code varchar, payment_code_name varchar,
               canceled integer, client_id bigint, client_name varchar, uuid varchar, status varchar,
               data varchar, error varchar, create_dt timestamp, status_dt timestamp, uuid_dt timestamp,
               data_dt timestamp)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select fd.fiscal_doc_id, fd.payment_doc_id, pd.payment_code, pc.name, fd.canceled, pd.client_id, c.code,
         fd.uuid, fd.status, fd.data, fd.error, fd.create_dt, fd.status_dt, fd.uuid_dt, fd.data_dt
    from fiscal_docs fd
    join payment_docs pd on pd.payment_doc_id = fd.payment_doc_id
    left join payment_codes pc on pc.payment_code = pd.payment_code
    left join clients c on c.client_id = pd.client_id
   where case when a_payment_doc_id is not null then fd.payment_doc_id = a_payment_doc_id
              else fd.create_dt >= coalesce(a_from, '-infinity') and fd.create_dt < coalesce(a_to, 'infinity') end
   order by fd.create_dt, fd.fiscal_doc_id
$$;
grant execute on function bvx_cashdesk.fiscal_docs_list(timestamp, timestamp, bigint) to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, v.verbs, 'Касса'
  from (values ('Работа с кассовым аппаратом', 'use_cahs_register', 'BE'),
               ('Повтор фискализации платежей', 'payment_doc_reg_fiscal', 'E'),
               ('Статус фискализации', 'fiscal_docs', 'BC'),
               ('Служебные команды фискального регистратора', 'ecr_service', 'E')) v(name, code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.code);
