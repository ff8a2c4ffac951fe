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
