-- The netting balance ("Взаимозачёт") of a client that is a partner operator: one balance
-- account per currency, a start balance set at a date, and what moves it over a period: bills
-- issued to the operator, bills received from him, payments both ways and journal corrections.
-- Every sum is numeric; the end balance is computed here, in one place.

insert into account_cats (account_cat, name)
select 'N', 'Взаимозачёт' where not exists (select 1 from account_cats where account_cat = 'N');

-- Start balances of a netting account, each valid from its date on.
create table if not exists netting_start_balances (
  account_id   bigint not null references accounts on delete cascade,
  balance_date date not null,
  balance      numeric not null,
  changer      bigint default bvx_current_personal_id(),
  change_dt    timestamp(0) not null default localtimestamp(0),
  primary key (account_id, balance_date)
);

-- Bills the operator issued to us.
create sequence if not exists netting_bills_b_seq;
create table if not exists netting_bills_b (
  netting_bill_id bigint primary key default nextval('netting_bills_b_seq'),
  account_id      bigint not null references accounts on delete cascade,
  bill_begin_date date not null,
  bill_end_date   date not null,
  bill_name       varchar(64),
  bill_sum        numeric not null,
  check (bill_end_date >= bill_begin_date)
);
create index if not exists netting_bills_b_ix on netting_bills_b (account_id, bill_end_date);

-- Payments between us and the operator: side A from him, side B to him.
create sequence if not exists netting_payments_seq;
create table if not exists netting_payments (
  netting_payment_id bigint primary key default nextval('netting_payments_seq'),
  account_id         bigint not null references accounts on delete cascade,
  side               char(1) not null check (side in ('A', 'B')),
  oper_dt            date not null,
  qty_sum            numeric not null,
  remark             varchar(1000)
);
create index if not exists netting_payments_ix on netting_payments (account_id, side, oper_dt);
create index if not exists joper_account_dt_ix on joper (account_id, oper_dt);

revoke insert, update, delete on netting_start_balances, netting_bills_b, netting_payments from brovix_staff;
grant select on netting_start_balances, netting_bills_b, netting_payments to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Взаимозачёт', 'netting_balance', 'BE', 'Счета'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'netting_balance');

