-- System alarms: events about a balance account ('A') or a contract ('G') that the processing of
-- system events works through, moving the client to another state when its money runs out or
-- comes back. The balance of an account raises them as it moves; staff see them, edit ordinary
-- ones, delete processed ones and process one at once through the routines below.

create sequence if not exists system_alarms_seq;
create table if not exists system_alarms (
  system_alarm_id bigint primary key default nextval('system_alarms_seq'),
  create_dt       timestamp(0) not null default localtimestamp(0),
  -- bit 0: processed by the processing of system events; bit 1: seen by the notifications
  is_processed    smallint not null default 0 check (is_processed between 0 and 3),
  alarm_class     varchar(1) not null check (alarm_class in ('A', 'G')),
  alarm_type      varchar(16) not null
                  check (alarm_type in ('EN_MONEY', 'NO_MONEY', 'CH_TT', 'CH_THR', 'CH_ADJ', 'CH_BAL_CHG')),
  -- 0 ordinary, 1 forcing others, 2 forced by others
  alarm_mode      smallint not null default 0 check (alarm_mode between 0 and 2),
  object_id       bigint not null,
  info            varchar(1000),
  check_dt        timestamp(0),
  err             varchar(4000),
  processed_dt    timestamp(0)
);
create index if not exists system_alarms_create_dt_ix on system_alarms (create_dt);
create index if not exists system_alarms_object_ix on system_alarms (object_id, alarm_class, create_dt);
create index if not exists system_alarms_due_ix on system_alarms (create_dt) where is_processed in (0, 2);

-- Staff edit alarms through the list (when granted); new ones come from the server, deleting
-- and processing go through the routines.
insert into rights_tables (table_name, obj_code, verbs, when_unset) values ('system_alarms', 'system_alarms', 'E', 0)
on conflict do nothing;

create schema if not exists bvx_alarms authorization brovix_owner;
grant usage on schema bvx_alarms to brovix_staff;

-- The balance of a watched account (chk_balance) moved: CH_BAL_CHG on every change, and NO_MONEY
-- when it fell below its credit line, EN_MONEY when it came back.
create or replace function bvx_alarms.account_balance_moved()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_line numeric := coalesce(new.qty_limit, 0);
  v_was boolean := old.balance + coalesce(old.qty_limit, 0) >= 0;
  v_is boolean := new.balance + v_line >= 0;
begin
  -- Only an account that asks for it is watched.
  if new.chk_balance <> 1 or new.balance is not distinct from old.balance then
    return null;
  end if;
  if v_was and not v_is then
    insert into system_alarms (alarm_class, alarm_type, object_id, info)
    values ('A', 'NO_MONEY', new.account_id, format('Баланс %s', new.balance));
  elsif v_is and not v_was then
    insert into system_alarms (alarm_class, alarm_type, object_id, info)
    values ('A', 'EN_MONEY', new.account_id, format('Баланс %s', new.balance));
  end if;
  insert into system_alarms (alarm_class, alarm_type, object_id, info)
  values ('A', 'CH_BAL_CHG', new.account_id, format('Баланс %s → %s', old.balance, new.balance));
  return null;
end
$$;
drop trigger if exists accounts_alarms_t on accounts;
create or replace trigger accounts_alarms_t after update of balance on accounts
  for each row execute function bvx_alarms.account_balance_moved();

-- The client state of a given code, or null when the installation has none.
create or replace function bvx_alarms.state_by_code(a_code varchar)
returns bigint
language sql stable
as $$
  select min(client_state_id) from client_state_types where code = a_code
$$;

-- Works one alarm: raises when it cannot be worked; the caller records the error. An alarm of
-- an account moves the account's client between the states "ACTIVE" and "SUSPENDED" as the
-- balance now stands (not as it stood when the alarm was raised); the other kinds need nothing
-- of this processing and are only marked.
create or replace function bvx_alarms.work(a system_alarms)
returns varchar
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_client  bigint;
  v_state   bigint;
  v_balance numeric;
  v_line    numeric;
  v_active  bigint := bvx_alarms.state_by_code('ACTIVE');
  v_stopped bigint := bvx_alarms.state_by_code('SUSPENDED');
begin
  if a.alarm_class <> 'A' or a.alarm_type not in ('NO_MONEY', 'EN_MONEY') then
    return null;
  end if;
  select ac.client_id, ac.balance, coalesce(ac.qty_limit, 0) into v_client, v_balance, v_line
    from accounts ac where ac.account_id = a.object_id;
  if not found then
    perform raise_application_error(-20760, format('Балансовый счёт %s не найден в БД', a.object_id));
  end if;
  select c.state_id into v_state from clients c where c.client_id = v_client for update;
  if a.alarm_type = 'NO_MONEY' then
    if v_balance + v_line >= 0 then
      return 'Средств достаточно: состояние клиента не изменено';
    end if;
    if v_stopped is null then
      perform raise_application_error(-20761, 'Не задано состояние клиента с кодом SUSPENDED');
    end if;
    if v_state is distinct from v_stopped then
      update clients set state_id = v_stopped where client_id = v_client;
      return 'Клиент приостановлен';
    end if;
    return null;
  end if;
  if v_balance + v_line < 0 then
    return 'Средств недостаточно: состояние клиента не изменено';
  end if;
  -- Money back: only a client that the lack of money stopped becomes active again.
  if v_state is not distinct from v_stopped and v_stopped is not null then
    if v_active is null then
      perform raise_application_error(-20762, 'Не задано состояние клиента с кодом ACTIVE');
    end if;
    update clients set state_id = v_active where client_id = v_client;
    return 'Клиент активирован';
  end if;
  return null;
end
$$;
revoke execute on function bvx_alarms.work(system_alarms) from public, brovix_staff;

-- Processes one alarm now and records the outcome on it: processed with the time (and what was
-- done in info), or unprocessed with the error. An alarm already processed is left alone.
create or replace function bvx_alarms.process(a_alarm_id bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  a system_alarms;
  v_done varchar;
begin
  select * into a from system_alarms where system_alarm_id = a_alarm_id for update;
  if not found then
    perform raise_application_error(-20763, format('Системное событие %s не найдено', a_alarm_id));
  end if;
  if a.is_processed in (1, 3) then
    return;
  end if;
  begin
    v_done := bvx_alarms.work(a);
    update system_alarms
       set is_processed = is_processed | 1, processed_dt = localtimestamp(0), err = null,
           info = case when v_done is null then info else left(concat_ws('; ', info, v_done), 1000) end
     where system_alarm_id = a_alarm_id;
  exception when others then
    update system_alarms set err = left(sqlerrm, 4000), processed_dt = localtimestamp(0)
     where system_alarm_id = a_alarm_id;
  end;
end
$$;
revoke execute on function bvx_alarms.process(bigint) from public, brovix_staff;

-- "Обработать": one alarm at once, after the right of the processing job.
create or replace procedure process_system_alarms(a_alarm_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_codes:PRC_SYSTEM_ALARMS', 'C');
  perform bvx_alarms.process(a_alarm_id);
end
$$;
revoke execute on procedure process_system_alarms(bigint) from public;
grant execute on procedure process_system_alarms(bigint) to brovix_staff;

-- The job "Обработка системных событий": every unprocessed alarm whose check date has come, in
-- the order they were raised. The number of alarms processed.
create or replace function j_process_system_alarms()
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
  v_n integer := 0;
begin
  perform bvx_rights.check('jt_codes:PRC_SYSTEM_ALARMS', 'C');
  for v_id in
    select s.system_alarm_id from system_alarms s
     where s.is_processed in (0, 2) and (s.check_dt is null or s.check_dt <= localtimestamp(0))
     order by s.create_dt, s.system_alarm_id
  loop
    perform bvx_alarms.process(v_id);
    if exists (select 1 from system_alarms where system_alarm_id = v_id and is_processed in (1, 3)) then
      v_n := v_n + 1;
    end if;
  end loop;
  return v_n;
end
$$;
revoke execute on function j_process_system_alarms() from public;
grant execute on function j_process_system_alarms() to brovix_staff;

-- Deletes the processed ones among the given alarms (ordinary ones only unless a_any_mode); an
-- unprocessed alarm stays whatever the caller asked. The number deleted.
create or replace function bvx_alarms.delete_processed(a_ids bigint[], a_any_mode boolean)
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n integer;
begin
  perform bvx_rights.check('system_alarms', 'D');
  delete from system_alarms s
   where s.system_alarm_id = any (a_ids)
     and s.is_processed in (1, 3)
     and (s.alarm_mode = 0 or a_any_mode);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
revoke execute on function bvx_alarms.delete_processed(bigint[], boolean) from public;
grant execute on function bvx_alarms.delete_processed(bigint[], boolean) to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Балансовые счета'
  from (values ('Системные события', 'system_alarms', 'BED'),
               ('Обработка системных событий', 'jt_codes:PRC_SYSTEM_ALARMS', 'C')) v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
