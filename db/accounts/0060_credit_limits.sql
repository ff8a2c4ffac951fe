-- Credit limits by date for one customer's installation: from a date on, the limit of a payment
-- scheme, as a default (no account) or for one balance account. One row per scheme, account and
-- date, a default one included (nulls not distinct); a default row always carries a value, while
-- an empty value of an account row stands for the default. Written only by the routines below.

create table if not exists zntrs_payment_schemes (
  payment_scheme_id bigint primary key,
  name              varchar(256) not null
);

create sequence if not exists zntrs_acc_qty_lmt_seq;
create table if not exists zntrs_acc_qty_lmt (
  zntrs_acc_qty_lmt_id bigint primary key default nextval('zntrs_acc_qty_lmt_seq'),
  payment_scheme_id    bigint not null references zntrs_payment_schemes,
  account_id           bigint references accounts on delete cascade,
  on_date              date not null,
  qty_lmt              numeric,
  constraint zntrs_acc_qty_lmt_uk unique nulls not distinct (payment_scheme_id, account_id, on_date),
  constraint zntrs_acc_qty_lmt_default_ck check (account_id is not null or qty_lmt is not null)
);
revoke insert, update, delete on zntrs_acc_qty_lmt from brovix_staff;

-- Adds (a_id null) or changes a row; returns its id. A second row of the same scheme, account and
-- date is refused with the message the form shows.
create or replace function bvx_acc.save_credit_limit(a_id bigint, a_payment_scheme_id bigint, a_account_id bigint,
                                                      a_on_date date, a_qty_lmt numeric)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
begin
  perform bvx_rights.check('zntrs_acc_qty_lmt', case when a_id is null then 'C' else 'E' end);
  if a_account_id is null and a_qty_lmt is null then
    perform raise_application_error(-20512, 'Укажите значение кредитного лимита');
  end if;
  begin
    if v_id is null then
      insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt)
      values (a_payment_scheme_id, a_account_id, a_on_date, a_qty_lmt)
      returning zntrs_acc_qty_lmt_id into v_id;
    else
      update zntrs_acc_qty_lmt
         set payment_scheme_id = a_payment_scheme_id, account_id = a_account_id, on_date = a_on_date,
             qty_lmt = a_qty_lmt
       where zntrs_acc_qty_lmt_id = v_id;
    end if;
  exception when unique_violation then
    perform raise_application_error(-20513, 'На указанную дату сумма уже определена. Укажите другую дату');
  end;
  return v_id;
end
$$;

create or replace procedure bvx_acc.delete_credit_limit(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_acc_qty_lmt', 'D');
  delete from zntrs_acc_qty_lmt where zntrs_acc_qty_lmt_id = a_id;
end
$$;

-- The scheme a new account row proposes: the account's own when one is known, else scheme 1.
create or replace function bvx_acc.credit_limit_scheme(a_account_id bigint)
returns bigint
language sql stable
as $$
  select coalesce((select max(l.payment_scheme_id) from zntrs_acc_qty_lmt l where l.account_id = a_account_id), 1)
$$;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Кредитный лимит', 'zntrs_acc_qty_lmt', 'CED', 'Балансовые счета'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'zntrs_acc_qty_lmt');
