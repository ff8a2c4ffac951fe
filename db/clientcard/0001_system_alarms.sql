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
