-- Promised payments of a balance account: a sum promised by a date. The payments booked onto the
-- account after a promise was made pay it off in the order of the promises' dates; the database
-- keeps what each payment paid and the promise's state: 0 new, 1 paid, 2 overdue (its date passed
-- unpaid), 3 partly paid. The program only shows both.

create sequence if not exists account_promises_seq;
create table if not exists account_promises (
  account_promise_id bigint primary key default nextval('account_promises_seq'),
  account_id         bigint not null references accounts on delete cascade,
  payment_code       char(1),
  promise_date       timestamp(0) not null,
  promise_sum        numeric not null check (promise_sum > 0),
  state              char(1) not null default '0' check (state in ('0', '1', '2', '3')),
  info               varchar(50),
  paid_promise_sum   numeric not null default 0,
  create_dt          timestamp(0) not null default localtimestamp(0),
  owner              bigint,
  changed            timestamp(0),
  changer            bigint
);
create index if not exists account_promises_account_ix on account_promises (account_id, promise_date);

-- What each payment (a journal row with a payment document) paid of a promise.
create table if not exists account_promises_payment_docs (
  account_promise_id bigint not null references account_promises on delete cascade,
  payment_doc_id     bigint not null,
  payment_sum        numeric not null,
  payment_date       timestamp(0) not null,
  primary key (account_promise_id, payment_doc_id)
);
revoke insert, update, delete on account_promises, account_promises_payment_docs from brovix_staff;

-- Shares the account's payments made since its promises out among them again, oldest promise
-- first, and sets the states.
create or replace function bvx_acc.settle_promises(a_account_id bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_p record;
  v_j record;
  v_left numeric;
  v_take numeric;
  v_used jsonb := '{}';
begin
  delete from account_promises_payment_docs d using account_promises ap
   where ap.account_promise_id = d.account_promise_id and ap.account_id = a_account_id;
  for v_p in select * from account_promises where account_id = a_account_id
            order by promise_date, account_promise_id for update loop
    v_left := v_p.promise_sum;
    for v_j in select payment_doc_id, oper_dt, sum(amount) amount from joper
              where account_id = a_account_id and payment_doc_id is not null and amount > 0 and oper_dt >= v_p.create_dt
              group by payment_doc_id, oper_dt order by oper_dt, payment_doc_id loop
      exit when v_left <= 0;
      v_take := least(v_left, v_j.amount - coalesce((v_used ->> v_j.payment_doc_id::text)::numeric, 0));
      continue when v_take <= 0;
      insert into account_promises_payment_docs (account_promise_id, payment_doc_id, payment_sum, payment_date)
      values (v_p.account_promise_id, v_j.payment_doc_id, v_take, v_j.oper_dt)
      on conflict (account_promise_id, payment_doc_id) do update
        set payment_sum = account_promises_payment_docs.payment_sum + excluded.payment_sum;
      v_used := v_used || jsonb_build_object(v_j.payment_doc_id::text,
                                             coalesce((v_used ->> v_j.payment_doc_id::text)::numeric, 0) + v_take);
      v_left := v_left - v_take;
    end loop;
    update account_promises
       set paid_promise_sum = v_p.promise_sum - v_left,
           state = case when v_left <= 0 then '1'
                        when v_p.promise_date < localtimestamp(0) then '2'
                        when v_left < v_p.promise_sum then '3'
                        else '0' end
     where account_promise_id = v_p.account_promise_id;
  end loop;
end
$$;
revoke execute on function bvx_acc.settle_promises(bigint) from public, brovix_staff;

-- A payment onto an account with promises settles them.
create or replace function bvx_joper_promises()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if new.payment_doc_id is not null and new.amount > 0
     and exists (select 1 from account_promises where account_id = new.account_id) then
    perform bvx_acc.settle_promises(new.account_id);
  end if;
  return null;
end
$$;

-- Adds (a_id null) or changes a promise; the sum is rounded to the account's currency.
create or replace function bvx_acc.save_promise(a_id bigint, a_account_id bigint, a_promise_date timestamp,
                                                a_promise_sum numeric, a_info varchar, a_payment_code char)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
  v_minor integer;
begin
  perform bvx_rights.check('account_promises', case when a_id is null then 'C' else 'E' end);
  if a_promise_date is null then
    perform raise_application_error(-20514, 'Укажите дату обещанного платежа');
  end if;
  if a_promise_sum is null or a_promise_sum <= 0 then
    perform raise_application_error(-20515, 'Укажите сумму обещанного платежа');
  end if;
  select coalesce(c.minor_unit, 2) into v_minor
    from accounts a join currencies c on c.currency = a.currency where a.account_id = a_account_id for update of a;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  if v_id is null then
    insert into account_promises (account_id, payment_code, promise_date, promise_sum, info, owner)
    values (a_account_id, a_payment_code, a_promise_date, round(a_promise_sum, v_minor), a_info, bvx_current_personal_id())
    returning account_promise_id into v_id;
  else
    update account_promises
       set payment_code = a_payment_code, promise_date = a_promise_date, promise_sum = round(a_promise_sum, v_minor),
           info = a_info, changed = localtimestamp(0), changer = bvx_current_personal_id()
     where account_promise_id = v_id and account_id = a_account_id;
  end if;
  perform bvx_acc.settle_promises(a_account_id);
  return v_id;
end
$$;

-- Deletes the promises, all or none; the payments stay in the journal.
create or replace procedure bvx_acc.delete_promises(a_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_account bigint;
begin
  perform bvx_rights.check('account_promises', 'D');
  for v_account in select distinct account_id from account_promises where account_promise_id = any(a_ids) loop
    delete from account_promises where account_id = v_account and account_promise_id = any(a_ids);
    perform bvx_acc.settle_promises(v_account);
  end loop;
end
$$;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Обещанные платежи', 'account_promises', 'CED', 'Балансовые счета'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'account_promises');
