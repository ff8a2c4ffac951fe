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
