-- A new account starts at a zero balance: what it holds comes from the journal, so that the
-- balance and the sum of its operations never differ. The resource card's initial credit is the
-- account's start balance, booked by the routine that makes the account.

create or replace function bvx_accounts_start_balance_guard()
returns trigger
language plpgsql
as $$
begin
  -- The routines (and the loader) run as the owner and book the start balance right after.
  if new.balance is distinct from 0 and not pg_has_role(current_user, 'brovix_owner', 'MEMBER') then
    perform raise_application_error(-20510,
      'Баланс нового счёта задаётся только операцией журнала (начальным балансом)');
  end if;
  return new;
end
$$;
drop trigger if exists accounts_start_balance_t on accounts;
create or replace trigger accounts_start_balance_t before insert on accounts
  for each row execute function bvx_accounts_start_balance_guard();

-- An account of resources with its initial credit: the account after the right to create
-- accounts, the credit as its start balance in the journal.
create or replace function bvx_acc.create_wire_account(a_client_id bigint, a_currency varchar, a_qty numeric,
                                                       a_remark varchar, a_jou_remark varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('accounts', 'C');
  if a_client_id is null then
    perform raise_application_error(-20511, 'Не указан клиент для балансовых счетов');
  end if;
  if a_qty < 0 then
    perform raise_application_error(-20512, 'Первоначальное зачисление не может быть отрицательным');
  end if;
  insert into accounts (client_id, account_cat, currency, remark)
  values (a_client_id, 'W', a_currency, nullif(a_remark, ''))
  returning account_id into v_id;
  -- The credit as typed: the card takes units to four places, more than a currency's minor unit.
  if coalesce(a_qty, 0) <> 0 then
    insert into joper (account_id, oper_type, oper_subtype, ref_id, oper_dt, qty_sum, remark, owner)
    values (v_id, 'B', 'r', 0, localtimestamp(0), a_qty,
            coalesce(nullif(trim(a_jou_remark), ''), 'Первоначальное зачисление'), bvx_current_personal_id());
  end if;
  return v_id;
end
$$;
revoke execute on function bvx_acc.create_wire_account(bigint, varchar, numeric, varchar, varchar) from public;
grant execute on function bvx_acc.create_wire_account(bigint, varchar, numeric, varchar, varchar) to brovix_staff;
