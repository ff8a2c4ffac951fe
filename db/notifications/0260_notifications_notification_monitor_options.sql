drop index if exists notification_monitor_options_uk;
create unique index if not exists notification_monitor_options_ck_uk
  on notification_monitor_options (notification_state, notification_call_type, coalesce(error_type, ''));

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Настройки мониторинга оповещений', 'notification_monitor_options', 'CED', 'Клиенты'
 where not exists (select 1 from app_sec_objects o
                    where o.application_id is null and o.obj_code = 'notification_monitor_options');

-- A new row (a_id null or 0) or a change of one; the id of the row. The duration is kept exactly.
create or replace function bvx_notifications.save_monitor_option(
  a_id bigint, a_state varchar, a_call_type varchar, a_error_type varchar, a_dur numeric, a_dur_qnt_type bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  if coalesce(a_id, 0) = 0 then
    perform bvx_rights.check('notification_monitor_options', 'C');
  else
    perform bvx_rights.check('notification_monitor_options', 'E');
  end if;
  if a_state is null or a_call_type is null then
    perform raise_application_error(-20881, 'Не указан тип мониторинга или способ отсылки');
  end if;
  if a_dur is null then
    perform raise_application_error(-20882, 'Не указана длительность мониторинга');
  end if;
  if a_error_type is not null and a_state <> 'Error' then
    perform raise_application_error(-20883, 'Тип ошибки указывается только для мониторинга ошибок');
  end if;
  if coalesce(a_id, 0) = 0 then
    insert into notification_monitor_options (notification_state, notification_call_type, error_type, dur, dur_qnt_type)
    values (a_state, a_call_type, a_error_type, a_dur, coalesce(a_dur_qnt_type, 2))
    returning monitor_option_id into v_id;
  else
    update notification_monitor_options
       set notification_state = a_state, notification_call_type = a_call_type, error_type = a_error_type,
           dur = a_dur, dur_qnt_type = coalesce(a_dur_qnt_type, 2)
     where monitor_option_id = a_id
    returning monitor_option_id into v_id;
    if v_id is null then
      perform raise_application_error(-20884, 'Настройка мониторинга не найдена (удалена другим пользователем)');
    end if;
  end if;
  return v_id;
end
$$;
revoke execute on function bvx_notifications.save_monitor_option(bigint, varchar, varchar, varchar, numeric, bigint) from public;
grant execute on function bvx_notifications.save_monitor_option(bigint, varchar, varchar, varchar, numeric, bigint) to brovix_staff;

-- Deletes the rows; the number deleted.
create or replace function bvx_notifications.delete_monitor_options(a_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('notification_monitor_options', 'D');
  delete from notification_monitor_options where monitor_option_id = any (a_ids);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
revoke execute on function bvx_notifications.delete_monitor_options(bigint[]) from public;
grant execute on function bvx_notifications.delete_monitor_options(bigint[]) to brovix_staff;
