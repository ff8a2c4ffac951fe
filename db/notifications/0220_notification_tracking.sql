-- Tracking of the last sending of notifications and clearing of their sending history, for the
-- notifications list: the rows come as an array of ids, never as statement text.

-- The last sending of each notification that is still "Process" learns from the outgoing queue
-- (a mail from the mail queue) whether it went or was refused; one still waiting stays.
create or replace procedure bvx_notifications.check_last_notify_results(a_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r record;
  v_state varchar;
begin
  perform bvx_rights.check('notifications_history', 'E');
  for r in
    select h.notification_history_id, h.notification_id, h.notification_start_date, m.process_state, m.process_msg,
           m.queued_dt, m.notification_outbox_id
      from (select distinct on (x.notification_id) x.*
              from notifications_history x
             where x.notification_id = any (a_ids)
             order by x.notification_id, x.notification_history_id desc) h
      left join notification_monitor m on m.notification_outbox_id = h.notification_outbox_id
     where h.notification_state = 'Process'
     order by h.notification_id
  loop
    v_state := case r.process_state when 'sent' then 'Sent' when 'error' then 'Error' end;
    continue when v_state is null;
    update notifications_history
       set notification_state = v_state,
           notify_result = case v_state when 'Sent' then 2 else 1 end,
           notify_error = case when v_state = 'Error' then left(r.process_msg, 512) else notify_error end,
           notify_length = extract(epoch from localtimestamp(0) - coalesce(r.notification_start_date, r.queued_dt))
     where notification_history_id = r.notification_history_id;
    update notifications n
       set notification_state = v_state, sent = case when v_state = 'Sent' then localtimestamp(0) else n.sent end
     where n.notification_id = r.notification_id and n.notification_state = 'Process';
  end loop;
end
$$;
revoke execute on procedure bvx_notifications.check_last_notify_results(bigint[]) from public;
grant execute on procedure bvx_notifications.check_last_notify_results(bigint[]) to brovix_staff;

-- Stops waiting for the sendings of the notifications still "Process": what the SMS queue still
-- holds is withdrawn, the waiting history rows end as "Error" with the reason, and the
-- notifications go back to "Created" so that the next sending may start.
create or replace procedure bvx_notifications.stop_track_notifications(a_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  c_reason constant varchar := 'Отслеживание отправки остановлено';
begin
  perform bvx_rights.check('notifications_history', 'E');
  update notification_outbox o
     set process_state = 'error', process_msg = c_reason
   where o.notification_id = any (a_ids) and o.process_state = 'queued' and o.mail_queue_id is null;
  update notifications_history h
     set notification_state = 'Error', notify_result = 1, notify_error = c_reason
   where h.notification_id = any (a_ids) and h.notification_state = 'Process';
  update notifications n
     set notification_state = 'Created'
   where n.notification_id = any (a_ids) and n.notification_state = 'Process';
end
$$;
revoke execute on procedure bvx_notifications.stop_track_notifications(bigint[]) from public;
grant execute on procedure bvx_notifications.stop_track_notifications(bigint[]) to brovix_staff;

-- Deletes the sending history before a moment: of every notification (a_ids null) or of the
-- notifications given. Protected rows stay; the count of deleted rows comes back.
create or replace function bvx_notifications.delete_notifications_history(a_date_on timestamp, a_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  perform bvx_rights.check('notifications_history', 'D');
  if a_date_on is null then
    perform raise_application_error(-20716, 'Не указана дата, до которой очищается история оповещений');
  end if;
  delete from notifications_history h
   where h.notification_date < a_date_on
     and h.is_protected = 0
     and (a_ids is null or h.notification_id = any (a_ids));
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
revoke execute on function bvx_notifications.delete_notifications_history(timestamp, bigint[]) from public;
grant execute on function bvx_notifications.delete_notifications_history(timestamp, bigint[]) to brovix_staff;
