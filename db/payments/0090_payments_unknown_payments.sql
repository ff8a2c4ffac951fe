-- Payments of agents' terminals that the database could not book: kept until a person registers
-- one onto a balance account of its currency. The sum is the agent's and is never edited.

create sequence if not exists unknown_payment_docs_seq;
create table if not exists unknown_payment_docs (
  unknown_payment_doc_id bigint primary key default nextval('unknown_payment_docs_seq'),
  payment_dt     timestamp(0) not null,
  payment_sum    numeric not null check (payment_sum > 0),
  currency       varchar(3) not null references currencies,
  name           varchar(1000),
  payment_code   varchar(8) references payment_codes,
  transaction_no bigint,
  create_dt      timestamp(0) not null default localtimestamp(0),
  -- Set when registered: the payment it became.
  payment_doc_id bigint references payment_docs on delete set null,
  processed_dt   timestamp(0)
);
create index if not exists unknown_payment_docs_dt_ix on unknown_payment_docs (create_dt) where payment_doc_id is null;
grant select on unknown_payment_docs to brovix_staff;
revoke insert, update, delete on unknown_payment_docs from brovix_staff;

-- Registers an unidentified payment onto an account of its currency; the row stays as the record
-- of where the money went and leaves the list of open ones. Two people at once: the second waits
-- for the row and then finds it registered.
create or replace procedure bvx_payments.process_unknown_payment(a_id bigint, a_account_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  u     unknown_payment_docs%rowtype;
  v_acc accounts%rowtype;
begin
  perform bvx_rights.check('reg_unknown_payment', 'C');
  select * into u from unknown_payment_docs where unknown_payment_doc_id = a_id for update;
  if not found then
    perform raise_application_error(-20850, format('Ошибочный платёж %s не найден', a_id));
  end if;
  if u.payment_doc_id is not null then
    perform raise_application_error(-20851, 'Платёж уже зарегистрирован');
  end if;
  select * into v_acc from accounts where account_id = a_account_id;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  if v_acc.currency <> u.currency then
    perform raise_application_error(-20852, 'Валюты балансовых счетов должны совпадать');
  end if;
  call reg_payment(a_account_id, u.payment_dt, u.payment_sum, u.currency, '2',
                   coalesce(u.name, 'Ошибочный платёж ' || u.unknown_payment_doc_id), true, null, false,
                   u.payment_code, 0, u.transaction_no::varchar);
  update unknown_payment_docs
     set payment_doc_id = bvx_payments.get_last_payment_doc_id(), processed_dt = localtimestamp(0)
   where unknown_payment_doc_id = a_id;
end
$$;
grant execute on procedure bvx_payments.process_unknown_payment(bigint, bigint) to brovix_staff;
