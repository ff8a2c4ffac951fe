-- Manual sending of notifications. The programs mark notifications and ask the database to
-- send them; the database fills each message and hands it to the outgoing queue (mail through
-- the mail queue, SMS to the gateway's outbox). A handed-over notification is "Process" (in
-- progress) until the sender reports back: nothing here says a message went out.

insert into bvx_temp_table_defs (table_name, columns) values
  ('notifications_temp', 'notification_id bigint, cause bigint default 0, object_id bigint')
on conflict (table_name) do nothing;

-- What was handed over, for the sender and for the history of the notification.
create sequence if not exists notification_outbox_seq;
create table if not exists notification_outbox (
  notification_outbox_id bigint primary key default nextval('notification_outbox_seq'),
  notification_id        bigint not null references notifications on delete cascade,
  call_type              varchar(32),
  addresses              varchar(4000),
  subject                varchar(512),
  message                varchar(4000),
  mail_queue_id          bigint,
  queued_dt              timestamp(0) not null default localtimestamp(0),
  process_state          varchar(10) not null default 'queued'
                         check (process_state in ('queued', 'sent', 'error')),
  process_msg            varchar(4000),
  -- ------------------------------------------------------------------ the SMS sender
  gateway_id varchar(64),
  sent_dt timestamp(0)
);
create index if not exists notification_outbox_ntf_ix on notification_outbox (notification_id);

-- The batch form kept for the server's jobs: a notification without addresses is skipped, the
-- others go on.
create or replace procedure bvx_notifications.process_notifications(a_force boolean, a_manual bigint,
                                                                    a_object bigint default null)
language plpgsql
as $$
declare
  r record;
begin
  for r in
    select n.notification_id
      from brovix.notifications n
     where n.notification_id in (select x.notification_id from notifications_temp x where x.cause = 0)
       and (a_object is null or n.notification_object = a_object)
       and (coalesce(a_force, false) or coalesce(n.is_enabled, 1) = 1 or coalesce(a_manual, 0) = 1)
       and nullif(btrim(n.addresses), '') is not null
     order by n.notification_id
  loop
    perform bvx_notifications.queue_notification(r.notification_id);
  end loop;
end
$$;

-- The notification may be sent again: its sent mark and date go.
create or replace procedure bvx_notifications.reset_notification_sent_flag(a_notification_id bigint)
language sql
as $$
  update brovix.notifications set notification_state = 'Created', sent = null
   where notification_id = a_notification_id
$$;
