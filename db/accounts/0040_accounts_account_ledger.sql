-- The ledger of the balance accounts: balances, payments and charges of a period computed from the
-- operation journal, the start balance and manual charges booked into it, joining accounts,
-- moving or deleting operations and moving an account to another client. The journal is written
-- only by the routines below (and the payment routine of the resources), each checking the
-- caller's right.

create schema if not exists bvx_acc authorization brovix_owner;
grant usage on schema bvx_acc to brovix_staff;

create table if not exists oper_types (
  oper_type char(1) primary key,
  name      varchar(16) not null
);
insert into oper_types (oper_type, name) values
  ('O', 'Начисление'), ('I', 'Пополнение'), ('B', 'Нач. баланс'), ('P', 'Платёж')
on conflict do nothing;
-- Every balance of a period reads an account's rows by date, and their sums from the index alone.
create index if not exists joper_account_dt_ix on joper (account_id, oper_dt) include (amount);

-- The journal is money: staff write it only through the routines.
revoke insert, update, delete on joper from brovix_staff;

-- An account with operations is not deleted: the operations would lose their account.
create or replace function bvx_accounts_guard()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'DELETE' then
    if exists (select 1 from joper j where j.account_id = old.account_id) then
      perform raise_application_error(-20500,
        format('Счет "%s" имеет операции: удаление невозможно', coalesce(old.name, old.account_id::text)));
    end if;
    return old;
  end if;
  -- The operations were booked in the account's currency and category.
  if (new.currency is distinct from old.currency or new.account_cat is distinct from old.account_cat)
     and exists (select 1 from joper j where j.account_id = old.account_id) then
    perform raise_application_error(-20501, 'Счет имеет операции: валюту и вид счета изменить нельзя');
  end if;
  return new;
end
$$;
drop trigger if exists accounts_guard_t on accounts;
create or replace trigger accounts_guard_t before delete or update of currency, account_cat on accounts
  for each row execute function bvx_accounts_guard();

-- The start balance is the account's operation 'B'; one without a date lies before all others.
create or replace function bvx_acc.get_start_balance_by_acc(a_account_id bigint)
returns numeric
language sql stable
as $$
  select coalesce((select sum(j.amount) from joper j where j.account_id = a_account_id and j.oper_type = 'B'), 0)
$$;

create or replace function bvx_acc.get_start_balance_dt_by_acc(a_account_id bigint)
returns timestamp
language sql stable
as $$
  select nullif(max(j.oper_dt), '-infinity') from joper j where j.account_id = a_account_id and j.oper_type = 'B'
$$;

create or replace function get_start_balance_by_acc(a_account_id bigint)
returns numeric
language sql stable
as $$
  select bvx_acc.get_start_balance_by_acc(a_account_id)
$$;

-- Books one operation: the amount rounded to the currency's minor unit, so that what is shown is
-- what is booked. For the routines only.
create or replace function bvx_acc.book(a_account_id bigint, a_oper_type char, a_oper_subtype char,
                                        a_qty_sum numeric, a_oper_dt timestamp, a_remark varchar,
                                        a_ref_id bigint default 0)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_minor integer;
  v_id    bigint;
begin
  select coalesce(c.minor_unit, 2) into v_minor
    from accounts a join currencies c on c.currency = a.currency
   where a.account_id = a_account_id;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  insert into joper (account_id, oper_type, oper_subtype, ref_id, oper_dt, qty_sum, remark, owner)
  values (a_account_id, a_oper_type, a_oper_subtype, coalesce(a_ref_id, 0),
          coalesce(a_oper_dt, localtimestamp(0)), round(a_qty_sum, v_minor), a_remark, bvx_current_personal_id())
  returning joper_id into v_id;
  return v_id;
end
$$;
revoke execute on function bvx_acc.book(bigint, char, char, numeric, timestamp, varchar, bigint) from public, brovix_staff;

-- Sets the start balance of a service or group account (replacing the previous one) on a date.
create or replace procedure set_start_balance_by_acc(a_account_id bigint, a_qty numeric, a_dt date)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_cat char(1);
begin
  perform bvx_rights.check('account_balance', 'C');
  if a_qty is null then
    perform raise_application_error(-20503, 'Укажите начальную сумму');
  end if;
  if a_qty in ('NaN', 'Infinity', '-Infinity') then
    perform raise_application_error(-20580, 'Начальная сумма должна быть конечным числом');
  end if;
  select account_cat into v_cat from accounts where account_id = a_account_id for update;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  if v_cat is distinct from 'S' and v_cat is distinct from 'D' then
    perform raise_application_error(-20504, 'Начальный баланс задаётся только счетам услуг и групп услуг');
  end if;
  delete from joper where account_id = a_account_id and oper_type = 'B';
  perform bvx_acc.book(a_account_id, 'B', 'r', a_qty, coalesce(a_dt::timestamp, '-infinity'), 'Начальный баланс');
end
$$;

-- A manual charge (negative) or top-up (positive) typed by the operator.
create or replace procedure bvx_acc.set_charge(a_account_id bigint, a_qty_sum numeric, a_oper_dt timestamp,
                                               a_remark varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_type char(1) := 'O';
begin
  perform bvx_rights.check('set_charge', 'C');
  if a_qty_sum is null then
    perform raise_application_error(-20505, 'Укажите сумму начисления');
  end if;
  if a_qty_sum in ('NaN', 'Infinity', '-Infinity') then
    perform raise_application_error(-20581, 'Сумма начисления должна быть конечным числом');
  end if;
  if coalesce(trim(a_remark), '') = '' then
    perform raise_application_error(-20506, 'Укажите примечание к начислению');
  end if;
  if bvx_to_int(get_global_param('in_charge_set_oper_type_on_sign_sum'), 0) = 1 and a_qty_sum >= 0 then
    v_type := 'I';
  end if;
  perform 1 from accounts where account_id = a_account_id for update;
  perform bvx_acc.book(a_account_id, v_type, 'r', a_qty_sum, a_oper_dt, a_remark);
end
$$;

-- The accounts a client's accounts may be joined with or receive operations of: same client,
-- currency and category. Locks both rows, in the order of their ids.
create or replace function bvx_acc.lock_pair(a_from bigint, a_to bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  f accounts%rowtype;
  t accounts%rowtype;
begin
  if a_from = a_to then
    perform raise_application_error(-20507, 'Счет нельзя объединить с самим собой');
  end if;
  perform 1 from accounts where account_id in (a_from, a_to) order by account_id for update;
  select * into f from accounts where account_id = a_from;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_from));
  end if;
  select * into t from accounts where account_id = a_to;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_to));
  end if;
  if f.currency <> t.currency then
    perform raise_application_error(-20508, 'Валюты балансовых счетов должны совпадать');
  end if;
  if f.client_id <> t.client_id or f.account_cat is distinct from t.account_cat then
    perform raise_application_error(-20509, 'Счета должны принадлежать одному клиенту и быть одного вида');
  end if;
end
$$;
revoke execute on function bvx_acc.lock_pair(bigint, bigint) from public, brovix_staff;

-- Joins an account into another: its operations, service groups, resources and service links
-- move to the second account, and the first is deleted, all or nothing.
create or replace procedure merge_d_account_by_acc(a_account_id_from bigint, a_account_id_to bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('join_account', 'C');
  perform bvx_acc.lock_pair(a_account_id_from, a_account_id_to);
  update joper set account_id = a_account_id_to where account_id = a_account_id_from;
  update service_groups set account_id = a_account_id_to where account_id = a_account_id_from;
  update client_wires set account_id = a_account_id_to where account_id = a_account_id_from;
  -- A service already paid by the second account keeps that link; the others keep their priority.
  delete from accounts_services s
   where s.account_id = a_account_id_from
     and exists (select 1 from accounts_services t where t.service_id = s.service_id and t.account_id = a_account_id_to);
  update accounts_services set account_id = a_account_id_to where account_id = a_account_id_from;
  delete from accounts where account_id = a_account_id_from;
end
$$;

-- Moves operations to another account of the same client, currency and category. An operation of
-- a payment document takes the document's other operations on that account along; an operation
-- bound to a bill stays with its bill. Returns the number of rows moved.
create or replace function bvx_acc.move_joper_ops(a_joper_ids bigint[], a_account_id_to bigint)
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_from bigint;
  v_n    integer := 0;
  v_k    integer;
begin
  perform bvx_rights.check('joper_move_rec', 'C');
  if exists (select 1 from joper where joper_id = any(a_joper_ids) and bill_id is not null) then
    perform raise_application_error(-20510, 'Операции, включенные в счет, перенести нельзя');
  end if;
  for v_from in select distinct account_id from joper where joper_id = any(a_joper_ids) order by 1 loop
    continue when v_from = a_account_id_to;
    perform bvx_acc.lock_pair(v_from, a_account_id_to);
    if exists (select 1 from joper j
                where j.account_id = v_from and j.bill_id is not null
                  and j.payment_doc_id in (select payment_doc_id from joper
                                            where joper_id = any(a_joper_ids) and payment_doc_id is not null)) then
      perform raise_application_error(-20510, 'Операции, включенные в счет, перенести нельзя');
    end if;
    update joper j set account_id = a_account_id_to
     where j.account_id = v_from
       and (j.joper_id = any(a_joper_ids)
            or j.payment_doc_id in (select payment_doc_id from joper
                                     where joper_id = any(a_joper_ids) and payment_doc_id is not null));
    get diagnostics v_k = row_count;
    v_n := v_n + v_k;
  end loop;
  return v_n;
end
$$;

-- Deletes operations: hand-entered ones (and charges of service accounts) with the right to
-- delete hand-entered rows, any other with the right to delete any row. Returns the count.
create or replace function bvx_acc.delete_joper_ops(a_joper_ids bigint[])
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n integer;
begin
  if exists (select 1 from joper j join accounts a on a.account_id = j.account_id
              where j.joper_id = any(a_joper_ids)
                and not (coalesce(j.oper_subtype, ' ') = 'r'
                         or (coalesce(j.oper_type, ' ') = 'O' and a.account_cat = 'S'))) then
    perform bvx_rights.check('joper_delete_rec', 'C');
  elsif not bvx_rights.allowed('joper_delete_rec', 'C') then
    perform bvx_rights.check('joper_delete_hand_rec', 'C');
  end if;
  perform 1 from accounts where account_id in (select account_id from joper where joper_id = any(a_joper_ids))
   order by account_id for update;
  delete from joper where joper_id = any(a_joper_ids);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;

-- Moves an account to another client. Whether it may go is asked again under the account's
-- lock: a payment booked after the tab looked would otherwise leave with the account.
create or replace procedure bvx_acc.move_account(a_account_id bigint, a_client_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('move_account', 'C');
  perform set_config('lock_timeout', '5s', true);
  perform 1 from accounts where account_id = a_account_id for update;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  if exists (select 1 from joper where account_id = a_account_id
                and (payment_doc_id is not null or bill_id is not null)) then
    perform raise_application_error(-20577, 'Счёт имеет операции по платежам или счетам: перенос невозможен');
  end if;
  call trans_client_object(a_account_id, a_client_id, 3, '');
end
$$;

-- A top-up typed as a manual charge may be booked as a payment ('I') instead of 'O'.
insert into parameter_categories (category_type, name, code)
select 'G', 'Балансовые счета', 'ACCOUNTS' where not exists (select 1 from parameter_categories where code = 'ACCOUNTS');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select 'in_charge_set_oper_type_on_sign_sum', c.param_category_id, 'Тип операции начисления по знаку суммы', 'C', '0', 1,
       '1: начисление с суммой 0 и более записывается как пополнение'
  from parameter_categories c where c.code = 'ACCOUNTS'
on conflict (param_code) do nothing;

-- The rights the routines check.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Балансовые счета'
  from (values ('Начальный баланс счета', 'account_balance', 'C'),
               ('Ручное начисление на счет', 'set_charge', 'C'),
               ('Связь счета с услугами', 'link_account', 'E'),
               ('Объединение балансовых счетов', 'join_account', 'C'),
               ('Перенос счета другому клиенту', 'move_account', 'C'),
               ('Удаление ручных операций журнала', 'joper_delete_hand_rec', 'C'),
               ('Удаление любых операций журнала', 'joper_delete_rec', 'C'),
               ('Перенос операций журнала', 'joper_move_rec', 'C')) v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
