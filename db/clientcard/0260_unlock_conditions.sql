-- Unlock conditions: a locked service or resource is unlocked once a balance account of its
-- client reaches a threshold. A condition leaves unlock_conditions when it is met or deleted;
-- the log keeps it with the time it left.

create sequence if not exists unlock_conditions_seq;
create table if not exists unlock_conditions (
  unlock_condition_id bigint primary key default nextval('unlock_conditions_seq'),
  account_id bigint not null references accounts on delete cascade,
  if_balance numeric not null default 0,
  service_id bigint references services on delete cascade,
  wire_id    bigint references client_wires on delete cascade,
  oper_dt    timestamp(0),
  create_dt  timestamp(0) not null default localtimestamp(0),
  check ((service_id is null) <> (wire_id is null))
);
create index if not exists unlock_conditions_service_ix on unlock_conditions (service_id);
create index if not exists unlock_conditions_wire_ix on unlock_conditions (wire_id);
-- Every balance change looks here under the account's lock, and most accounts have none.
create index if not exists unlock_conditions_account_ix on unlock_conditions (account_id);

create table if not exists unlock_conditions_log (
  unlock_condition_id bigint not null,
  account_id bigint,
  if_balance numeric,
  service_id bigint,
  wire_id    bigint,
  oper_dt    timestamp(0),
  create_dt  timestamp(0),
  del_dt     timestamp(0) not null default localtimestamp(0)
);
create index if not exists unlock_conditions_log_service_ix on unlock_conditions_log (service_id);
create index if not exists unlock_conditions_log_wire_ix on unlock_conditions_log (wire_id);
-- Only the trigger writes the log.
revoke insert, update, delete on unlock_conditions_log from brovix_staff;

-- The log is written by the table's owner, whatever the deleting session may do.
create or replace function bvx_unlock_conditions_log()
returns trigger
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  insert into unlock_conditions_log (unlock_condition_id, account_id, if_balance, service_id, wire_id,
                                     oper_dt, create_dt, del_dt)
  values (old.unlock_condition_id, old.account_id, old.if_balance, old.service_id, old.wire_id,
          old.oper_dt, old.create_dt, localtimestamp(0));
  return old;
end
$$;
drop trigger if exists unlock_conditions_log_t on unlock_conditions;
create or replace trigger unlock_conditions_log_t after delete on unlock_conditions
  for each row execute function bvx_unlock_conditions_log();

create schema if not exists bvx_unlock authorization brovix_owner;
grant usage on schema bvx_unlock to brovix_staff;

-- Applies the conditions whose account balance reached the threshold (of the account given, or
-- of all): the locks of the object that hold now end now, and the condition goes to the log
-- with the moment as its operation time. Returns how many conditions were met.
create or replace function bvx_unlock.apply_conditions(a_account_id bigint default null)
returns bigint
language plpgsql
as $$
declare
  c record;
  v_now timestamp := localtimestamp(0);
  v_n bigint := 0;
begin
  for c in select uc.unlock_condition_id, uc.service_id, uc.wire_id
             from unlock_conditions uc join accounts a on a.account_id = uc.account_id
            where (a_account_id is null or uc.account_id = a_account_id)
              and a.balance >= uc.if_balance
            for update of uc loop
    if c.service_id is not null then
      update locked_services set end_dt = v_now, changed = v_now
       where service_id = c.service_id and begin_dt <= v_now and (end_dt is null or end_dt > v_now);
      -- Locks that have not begun yet are lifted as well.
      delete from locked_services where service_id = c.service_id and begin_dt > v_now;
    else
      update locked_client_wires set end_dt = v_now, changed = v_now
       where wire_id = c.wire_id and begin_dt <= v_now and (end_dt is null or end_dt > v_now);
      delete from locked_client_wires where wire_id = c.wire_id and begin_dt > v_now;
    end if;
    update unlock_conditions set oper_dt = v_now where unlock_condition_id = c.unlock_condition_id;
    delete from unlock_conditions where unlock_condition_id = c.unlock_condition_id;
    v_n := v_n + 1;
  end loop;
  return v_n;
end
$$;

-- A change of an account's balance applies that account's conditions at once.
create or replace function bvx_unlock_on_balance()
returns trigger
language plpgsql
as $$
begin
  if new.balance is distinct from old.balance
     and exists (select 1 from unlock_conditions uc where uc.account_id = new.account_id) then
    perform bvx_unlock.apply_conditions(new.account_id);
  end if;
  return new;
end
$$;
drop trigger if exists accounts_unlock_t on accounts;
create or replace trigger accounts_unlock_t after update of balance on accounts
  for each row execute function bvx_unlock_on_balance();
