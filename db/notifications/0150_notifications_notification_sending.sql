-- Sending notifications by hand, the options of the sending and of its SMS gateway, and what the
-- sender reports back.
--
-- Marks for manual sending and the "only the chosen client groups" mode belong to the user who
-- sends: two operators marking at the same time never send each other's choice. The gateway's
-- password and key live in a schema that no staff role may enter; staff write them through a
-- routine and learn only whether they are set. The SMS sender (bxSmsSender) runs as its own
-- role (brovix_sms_sender), takes the due requests with every value URL-encoded, and reports each
-- result back.

-- ------------------------------------------------------------------ options

create table if not exists notification_process_options (
  options_id              smallint primary key default 1 check (options_id = 1),
  process_options         integer not null default 0 check (process_options between 0 and 15),
  login                   varchar(32),
  smpt_server_address     varchar(256),
  port                    varchar(128) default '256',
  short_reply_number      varchar(32) default '2246',
  sms_protocol            smallint not null default 1 check (sms_protocol in (0, 1)),
  sms_time                varchar(64),
  auth_type               varchar(16) not null default 'PLAIN',
  coding                  varchar(32) not null default '8BITMIME',
  enc_channel             varchar(32) not null default 'STARTTLS',
  max_size                integer not null default 480,
  auth_by_app_id          smallint not null default 0 check (auth_by_app_id in (0, 1)),
  send_req_template       varchar(2000),
  state_req_template      varchar(2000),
  stop_track_dur          numeric check (stop_track_dur >= 0),
  stop_track_dur_qnt_type integer not null default 2,
  stop_error_dur          numeric check (stop_error_dur >= 0),
  stop_error_dur_qnt_type integer not null default 2,
  dupl_interval_dur       numeric not null default 60 check (dupl_interval_dur >= 0)
);
insert into notification_process_options (options_id) values (1) on conflict do nothing;

-- How long a state is watched (the monitoring options): one row per state and error type; no
-- error type means every error of that state.
create sequence if not exists notification_monitor_options_seq;
create table if not exists notification_monitor_options (
  monitor_option_id  bigint primary key default nextval('notification_monitor_options_seq'),
  notification_state varchar(32) not null references notification_states,
  error_type         varchar(32) references notification_error_types,
  dur                numeric not null check (dur >= 0),
  dur_qnt_type       integer not null default 2,
  check (error_type is null or notification_state = 'Error'),
  -- How long the sender keeps checking a handed-over notification: one row per monitored state,
  -- way of sending and (for errors only) error type. Staff read the rows and write them only
  -- through the routines below, after the right of the list's own object.
  notification_call_type varchar(32) not null default 'Mail'
  references notification_call_types
);
do $$
begin
  -- A later file replaces it by one that takes the call type too.
  if to_regclass('brovix.notification_monitor_options_ck_uk') is null then
    create unique index if not exists notification_monitor_options_uk
      on notification_monitor_options (notification_state, coalesce(error_type, ''));
  end if;
end
$$;

-- The gateway's secrets: out of reach of every staff role.
create schema if not exists bvx_sms_gateway;
revoke all on schema bvx_sms_gateway from public;
create table if not exists bvx_sms_gateway.secrets (
  options_id smallint primary key default 1 check (options_id = 1),
  password   varchar(128),
  app_id     varchar(256)
);
insert into bvx_sms_gateway.secrets (options_id) values (1) on conflict do nothing;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Клиенты'
  from (values ('Настройки отправки оповещений', 'notification_process_options', 'E'),
               ('Отсылка оповещений вручную', 'notification_send', 'C')) as v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);

-- The options row; a null secret argument keeps the stored one, an empty one clears it.
create or replace procedure bvx_notifications.save_process_options(
  a_process_options bigint, a_login varchar, a_server varchar, a_port varchar, a_short_reply_number varchar,
  a_sms_protocol bigint, a_sms_time varchar, a_auth_by_app_id bigint, a_send_req_template varchar,
  a_state_req_template varchar, a_stop_track_dur numeric, a_stop_track_dur_qnt_type bigint,
  a_stop_error_dur numeric, a_stop_error_dur_qnt_type bigint, a_dupl_interval_dur numeric,
  a_password varchar default null, a_app_id varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('notification_process_options', 'E');
  insert into notification_process_options (options_id) values (1) on conflict do nothing;
  update notification_process_options
     set process_options = a_process_options, login = a_login, smpt_server_address = a_server, port = a_port,
         short_reply_number = a_short_reply_number, sms_protocol = coalesce(a_sms_protocol, 1),
         sms_time = a_sms_time, auth_by_app_id = coalesce(a_auth_by_app_id, 0),
         send_req_template = a_send_req_template, state_req_template = a_state_req_template,
         stop_track_dur = a_stop_track_dur, stop_track_dur_qnt_type = coalesce(a_stop_track_dur_qnt_type, 2),
         stop_error_dur = a_stop_error_dur, stop_error_dur_qnt_type = coalesce(a_stop_error_dur_qnt_type, 2),
         dupl_interval_dur = coalesce(a_dupl_interval_dur, 60)
   where options_id = 1;
  if a_password is not null then
    update bvx_sms_gateway.secrets set password = nullif(a_password, '') where options_id = 1;
  end if;
  if a_app_id is not null then
    update bvx_sms_gateway.secrets set app_id = nullif(a_app_id, '') where options_id = 1;
  end if;
end
$$;

-- Whether the secrets are set: all that the programs may learn of them.
create or replace function bvx_notifications.gateway_secrets_set(out has_password boolean, out has_app_id boolean)
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select s.password is not null, s.app_id is not null from bvx_sms_gateway.secrets s where s.options_id = 1
$$;

-- ------------------------------------------------------------------ marks and manual sending

-- Whose marks: the staff member's; the database's own account (jobs, tools) has one set of its own.
create or replace function bvx_notifications.mark_owner()
returns bigint
language sql
stable
as $$
  select coalesce(bvx_current_personal_id(), 0)
$$;

create table if not exists notification_marks (
  personal_id     bigint not null,
  notification_id bigint not null references notifications on delete cascade,
  primary key (personal_id, notification_id)
);
create index if not exists notification_marks_ntf_ix on notification_marks (notification_id);

-- Marks (a_mark 1) or unmarks (0) notifications for this user's manual sending.
create or replace procedure bvx_notifications.set_marks(a_ids bigint[], a_mark bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_me bigint := bvx_notifications.mark_owner();
begin
  perform bvx_rights.check('notification_send', 'C');
  if coalesce(a_mark, 0) = 1 then
    insert into notification_marks (personal_id, notification_id)
    select v_me, n.notification_id from notifications n where n.notification_id = any (a_ids)
    on conflict do nothing;
  else
    delete from notification_marks m where m.personal_id = v_me and m.notification_id = any (a_ids);
  end if;
end
$$;

-- Hands one notification to the outgoing queue: the mail queue for mail, with the generated
-- attached files, the SMS outbox for the gateway (the outbox's trigger starts the history row of
-- the sending). Returns the outbox row, or null when a sending of it is still under way: two
-- sends at once hand it over once, the second waits for the first on the notification's row.
create or replace function bvx_notifications.queue_notification(a_notification_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r record;
  f record;
  v_message varchar;
  v_mail bigint;
  v_outbox bigint;
begin
  perform bvx_rights.check('notification_send', 'C');
  select n.notification_id, coalesce(n.notification_call_type, 'Mail') as call_type, n.addresses,
         coalesce(n.subject, t.remark) as title, n.notification_state
    into r
    from notifications n left join notification_types t on t.notification_type = n.notification_type
   where n.notification_id = a_notification_id
     for update of n;
  if not found then
    perform raise_application_error(-20713, format('Оповещение %s не найдено', a_notification_id));
  end if;
  if r.notification_state = 'Process'
     and exists (select 1 from notification_outbox o
                  where o.notification_id = r.notification_id and o.process_state = 'queued') then
    return null;
  end if;
  v_message := bvx_notifications.get_result_message(r.notification_id);
  if r.call_type = 'Mail' then
    call bvx_mail_queue.begin_mail(v_mail, row(null, r.addresses, null, r.title, v_message, 0)::bvx_mail_queue.r_mail_data);
    -- only generated files go: the others hold nothing to send yet
    for f in
      select nf.notification_file_id, nf.file_name, nf.rawdata
        from notification_files nf
       where nf.notification_id = r.notification_id and nf.is_generated = 1 and nf.rawdata is not null
       order by nf.notification_file_id
    loop
      call bvx_mail_queue.attach_file(v_mail, coalesce(nullif(f.file_name, ''), 'file' || f.notification_file_id), f.rawdata);
    end loop;
    call bvx_mail_queue.end_mail(v_mail, row(0, null, 0, 'notification ' || r.notification_id)::bvx_mail_queue.r_mail_queue_params);
  end if;
  insert into notification_outbox (notification_id, call_type, addresses, subject, message, mail_queue_id)
  values (r.notification_id, r.call_type, r.addresses, r.title, v_message, v_mail)
  returning notification_outbox_id into v_outbox;
  update notifications set notification_state = 'Process', is_checked = 0 where notification_id = r.notification_id;
  return v_outbox;
end
$$;
revoke execute on function bvx_notifications.queue_notification(bigint) from public;

-- Manual sending. Without a_only_groups: the notifications this user marked; with it: every
-- notification of a client in the chosen groups, marks aside. The list's object (null: any),
-- its parent object (a_parent_object with a_parent_id; none when a_parent_id is null) and, in
-- the list of all notifications, the chosen client groups narrow the choice; a_ids, when
-- given, keeps the marks to those the list shows. A notification
-- without addresses is skipped and named in the result; the others are queued.
create or replace function bvx_notifications.send_notifications(
  a_object bigint, a_parent_object bigint, a_parent_id bigint, a_groups bigint[], a_only_groups boolean,
  a_ids bigint[] default null)
returns table (notification_id bigint, queued boolean, result_text varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_me bigint := bvx_notifications.mark_owner();
  r record;
begin
  perform bvx_rights.check('notification_send', 'C');
  if coalesce(a_only_groups, false) and coalesce(cardinality(a_groups), 0) = 0 then
    perform raise_application_error(-20711, 'Вы не выбрали для оповещения ни одной группы клиентов');
  end if;
  for r in
    select n.notification_id as id, n.addresses
      from notifications n
     where (a_only_groups or (exists (select 1 from notification_marks m
                                       where m.personal_id = v_me and m.notification_id = n.notification_id)
                              and (a_ids is null or n.notification_id = any (a_ids))))
       and (a_object is null or n.notification_object = a_object)
       and (a_parent_id is null
            or (a_parent_object = 0 and n.service_group_id = a_parent_id)
            or (a_parent_object = 1 and n.contract_id = a_parent_id)
            or (a_parent_object = 2 and bvx_notifications.get_client_id(n.notification_id) = a_parent_id)
            or (a_parent_object = 3 and n.account_id = a_parent_id))
       and (coalesce(cardinality(a_groups), 0) = 0
            or exists (select 1 from unnest(a_groups) g(id)
                        where is_client_in_group(bvx_notifications.get_client_id(n.notification_id), g.id) = 1))
     order by n.notification_id
     for update of n
  loop
    notification_id := r.id;
    queued := false;
    if nullif(btrim(r.addresses), '') is null then
      result_text := 'Не указаны адреса рассылки';
    elsif not coalesce(a_only_groups, false)
          and not exists (select 1 from notification_marks m where m.personal_id = v_me and m.notification_id = r.id) then
      -- another session of this user sent it while this one waited for the row
      result_text := 'Уже передано на отправку';
    elsif bvx_notifications.queue_notification(r.id) is null then
      delete from notification_marks m where m.personal_id = v_me and m.notification_id = r.id;
      result_text := 'Уже передано на отправку';
    else
      delete from notification_marks m where m.personal_id = v_me and m.notification_id = r.id;
      queued := true;
      result_text := 'Передано на отправку';
    end if;
    return next;
  end loop;
end
$$;

-- What the mail sender did with a notification's mail is that sending's outcome, at the moment
-- the sender wrote it: the outbox row, its history row and the notification follow at once. A
-- sending whose tracking was stopped keeps what the stop wrote.
create or replace function bvx_notifications.take_mail_outcome()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  o record;
  v_ok boolean := new.process_state = 'sent';
  v_at timestamp(0) := coalesce(new.process_dt, localtimestamp(0));
begin
  for o in
    update notification_outbox x
       set process_state = new.process_state, process_msg = left(new.process_msg, 4000), sent_dt = v_at
     where x.mail_queue_id = new.mail_queue_id and x.process_state = 'queued'
    returning x.notification_outbox_id, x.notification_id, x.queued_dt
  loop
    update notifications_history h
       set notification_state = case when v_ok then 'Sent' else 'Error' end,
           notify_result = case when v_ok then 2 else 1 end,
           notify_error = case when v_ok then h.notify_error else left(new.process_msg, 512) end,
           notify_success = case when v_ok then left(new.process_msg, 512) end,
           notify_length = extract(epoch from v_at - coalesce(h.notification_start_date, o.queued_dt))
     where h.notification_outbox_id = o.notification_outbox_id and h.notification_state = 'Process';
    update notifications n
       set notification_state = case when v_ok then 'Sent' else 'Error' end,
           sent = case when v_ok then v_at else n.sent end
     where n.notification_id = o.notification_id and n.notification_state = 'Process';
    if v_ok then
      -- a regenerated file went out: the next regeneration starts afresh
      update notification_files f set is_regenerated = 0, need_regenerate = 0
       where f.notification_id = o.notification_id and (f.is_regenerated <> 0 or f.need_regenerate <> 0);
    end if;
  end loop;
  return null;
end
$$;
revoke execute on function bvx_notifications.take_mail_outcome() from public;
drop trigger if exists mail_queue_notification_outcome on brovix.mail_queue;
create or replace trigger mail_queue_notification_outcome after update of process_state on brovix.mail_queue
  for each row when (new.process_state in ('sent', 'error') and old.process_state is distinct from new.process_state)
  execute function bvx_notifications.take_mail_outcome();

-- ------------------------------------------------------------------ monitor

-- What was handed over and how far it got; a mail's state is that of its mail in the queue.
create or replace view notification_monitor as
select o.notification_outbox_id, o.notification_id, o.call_type, o.addresses, o.subject, o.message, o.queued_dt,
       case when o.mail_queue_id is null then o.process_state
            when q.process_state in ('sent', 'error') then q.process_state
            else 'queued' end as process_state,
       coalesce(o.process_msg, q.process_msg) as process_msg,
       n.notification_type, t.remark as notification_type_name, n.notification_state,
       c.client_id, c.code as client_code, c.name as client_name
  from notification_outbox o
  join notifications n on n.notification_id = o.notification_id
  left join notification_types t on t.notification_type = n.notification_type
  left join clients c on c.client_id = bvx_notifications.get_client_id(o.notification_id)
  left join mail_queue q on q.mail_queue_id = o.mail_queue_id;
-- When a sender took the row; a claimed row is the sender's until it reports.
alter table notification_outbox add column if not exists claimed_dt timestamp(0);
create index if not exists notification_outbox_sms_ix on notification_outbox (notification_outbox_id)
  where call_type = 'SMS' and process_state = 'queued';

-- The value as one URL component: everything but the unreserved characters percent-encoded.
create or replace function bvx_sms_gateway.url_encode(a_value text)
returns text
language plpgsql
immutable
as $$
declare
  v_bytes bytea := convert_to(coalesce(a_value, ''), 'UTF8');
  v_out text := '';
  v_b integer;
begin
  for i in 0 .. length(v_bytes) - 1 loop
    v_b := get_byte(v_bytes, i);
    if (v_b between 48 and 57) or (v_b between 65 and 90) or (v_b between 97 and 122) or v_b in (45, 46, 95, 126) then
      v_out := v_out || chr(v_b);
    else
      v_out := v_out || '%' || upper(lpad(to_hex(v_b), 2, '0'));
    end if;
  end loop;
  return v_out;
end
$$;

-- The gateway's base: "scheme://host[:port]" of the configured address.
create or replace function bvx_sms_gateway.gateway_base(o notification_process_options)
returns text
language sql
immutable
as $$
  select case when o.smpt_server_address ~* '^https?://' then rtrim(o.smpt_server_address, '/')
              else 'http://' || rtrim(o.smpt_server_address, '/') end
$$;

-- The sending request of one SMS: the template's placeholders filled, each value encoded. The
-- template must lead to the configured gateway and nowhere else.
create or replace function bvx_sms_gateway.send_request(a_template text, o notification_process_options,
                                                        a_password text, a_app_id text, a_dst text, a_text text)
returns text
language plpgsql
stable
as $$
declare
  v_base text := bvx_sms_gateway.gateway_base(o);
  v_url text;
  v_src text;
begin
  if nullif(btrim(o.smpt_server_address), '') is null then
    raise exception 'Не указан адрес шлюза';
  end if;
  if a_template is null or a_template !~ '^%HTTP%%GATEWAY%' then
    raise exception 'Шаблон запроса отправки должен начинаться с %%HTTP%%%%GATEWAY%%';
  end if;
  v_src := o.short_reply_number || coalesce('@' || nullif(get_global_param('NOTIFY_REPLY_DOMAIN'), ''), '');
  v_url := a_template;
  v_url := replace(v_url, '%HTTP%%GATEWAY%', v_base);
  v_url := replace(v_url, '%LOGIN%', bvx_sms_gateway.url_encode(case when o.auth_by_app_id = 1 then '' else o.login end));
  v_url := replace(v_url, '%PASSWORD%', bvx_sms_gateway.url_encode(case when o.auth_by_app_id = 1 then a_app_id else a_password end));
  v_url := replace(v_url, '%APP_ID%', bvx_sms_gateway.url_encode(a_app_id));
  v_url := replace(v_url, '%SRC_ADDRESS%', bvx_sms_gateway.url_encode(v_src));
  v_url := replace(v_url, '%DST_ADDRESS%', bvx_sms_gateway.url_encode(a_dst));
  v_url := replace(v_url, '%SMS_TIME%', bvx_sms_gateway.url_encode(o.sms_time));
  v_url := replace(v_url, '%TEXT%', bvx_sms_gateway.url_encode(left(a_text, o.max_size)));
  return v_url;
end
$$;

-- The due SMS: one request per address of each queued outbox row not yet claimed. The rows
-- handed out are claimed: committed, no other sender gets them again, and the sender reports
-- each row when its gateway answered, in a transaction of its own, so that two senders never
-- wait for each other. A row whose request cannot be made is set to error at once.
create or replace function bvx_sms_gateway.due_requests(a_limit bigint default 100)
returns table (notification_outbox_id bigint, address text, url text)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  o brovix.notification_process_options;
  s bvx_sms_gateway.secrets;
  r record;
  a text;
  v_urls text[];
  v_addrs text[];
  v_failed bigint[] := '{}';
  v_errors text[] := '{}';
begin
  select * into o from brovix.notification_process_options where options_id = 1;
  select * into s from bvx_sms_gateway.secrets where options_id = 1;
  for r in
    select x.notification_outbox_id as id, x.addresses, x.message
      from brovix.notification_outbox x
     where x.call_type = 'SMS' and x.process_state = 'queued' and x.claimed_dt is null
     order by x.notification_outbox_id
     limit a_limit
     for update of x skip locked
  loop
    begin
      v_urls := '{}';
      v_addrs := '{}';
      for a in select btrim(v) from pg_catalog.regexp_split_to_table(r.addresses, '[,;[:space:]]+') v where btrim(v) <> '' loop
        v_addrs := v_addrs || a;
        v_urls := v_urls || bvx_sms_gateway.send_request(o.send_req_template, o, s.password, s.app_id, a, r.message);
      end loop;
    exception when others then
      v_failed := v_failed || r.id;
      v_errors := v_errors || sqlerrm;
      continue;
    end;
    update brovix.notification_outbox x set claimed_dt = localtimestamp(0) where x.notification_outbox_id = r.id;
    for i in 1 .. coalesce(cardinality(v_urls), 0) loop
      notification_outbox_id := r.id;
      address := v_addrs[i];
      url := v_urls[i];
      return next;
    end loop;
  end loop;
  -- the failures in the order of their notifications, as every writer of notifications locks them
  for r in
    select f.id, f.msg
      from unnest(v_failed, v_errors) f(id, msg)
      join brovix.notification_outbox x on x.notification_outbox_id = f.id
     order by x.notification_id, f.id
  loop
    perform bvx_sms_gateway.report(r.id, false, r.msg, null);
  end loop;
end
$$;

-- The sender's answer for one outbox row: sent (with the gateway's id) or an error.
create or replace function bvx_sms_gateway.report(a_outbox_id bigint, a_ok boolean, a_message text, a_gateway_id text)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_ntf bigint;
begin
  update brovix.notification_outbox
     set process_state = case when a_ok then 'sent' else 'error' end, process_msg = left(a_message, 4000),
         gateway_id = left(a_gateway_id, 64), sent_dt = localtimestamp(0)
   where notification_outbox_id = a_outbox_id and process_state = 'queued'
  returning notification_id into v_ntf;
  if v_ntf is null then
    return;
  end if;
  update brovix.notifications
     set notification_state = case when a_ok then 'Sent' else 'Error' end,
         sent = case when a_ok then localtimestamp(0) else sent end
   where notification_id = v_ntf;
  update brovix.notifications_history
     set notification_state = case when a_ok then 'Sent' else 'Error' end,
         notify_result = case when a_ok then 2 else 1 end,
         notify_error = case when a_ok then null else left(a_message, 512) end,
         notify_success = case when a_ok then left(a_message, 512) end,
         notify_id = left(a_gateway_id, 22),
         notify_length = extract(epoch from localtimestamp(0) - coalesce(notification_start_date, localtimestamp(0)))
   where notification_outbox_id = a_outbox_id;
end
$$;

revoke execute on all functions in schema bvx_sms_gateway from public;
-- The request's pieces are the sender's routines' own; staff never call them.
revoke execute on function bvx_sms_gateway.gateway_base(notification_process_options),
  bvx_sms_gateway.url_encode(text),
  bvx_sms_gateway.send_request(text, notification_process_options, text, text, text, text)
  from brovix_staff, brovix_shell_runner, brovix_accounts;
-- The SMS sender's own role takes the due requests and reports them, and does nothing else
-- (db/notifications/0180_sender_roles.sql).

-- ------------------------------------------------------------------ a service group's traffic

-- The rated usage of a service group's services over [a_from, a_to): its volume and its cost,
-- exact. A service type of null or 0 counts every type. The group's services are found first;
-- the sum then runs over the (service_id, call_dt) index.
create schema if not exists bvx_activity;
grant usage on schema bvx_activity to brovix_staff;

create or replace function bvx_activity.get_traffic_by_period(a_service_group_id bigint, a_from timestamp,
                                                              a_to timestamp, a_service_type_id bigint default null)
returns numeric
language sql
stable
as $$
  select coalesce(sum(b.value), 0)
    from billing_calls b
   where b.service_id = any (array(select s.service_id from services s
                                    where s.service_group_id = a_service_group_id
                                      and (coalesce(a_service_type_id, 0) = 0 or s.service_type_id = a_service_type_id)))
     and b.call_dt >= a_from and b.call_dt < a_to
$$;

create or replace function bvx_activity.get_cost_by_period(a_service_group_id bigint, a_from timestamp,
                                                           a_to timestamp, a_service_type_id bigint default null)
returns numeric
language sql
stable
as $$
  select coalesce(sum(b.cost), 0)
    from billing_calls b
   where b.service_id = any (array(select s.service_id from services s
                                    where s.service_group_id = a_service_group_id
                                      and (coalesce(a_service_type_id, 0) = 0 or s.service_type_id = a_service_type_id)))
     and b.call_dt >= a_from and b.call_dt < a_to
$$;

-- The group's cost over the period in one currency: each call's cost in its own currency (the
-- service's when the call names none), converted at the period's last day; a missing rate raises.
-- Without a currency the costs are summed as they stand.
create or replace function bvx_activity.get_cost_by_period(
  a_service_group_id bigint, a_currency varchar, a_begin_dt timestamp, a_end_dt timestamp,
  a_service_type_id bigint default null, a_qnt_type bigint default null, a_on_date timestamp default null,
  a_is_prev_qnt bigint default 0, a_by_phone_codes bigint default 0, a_qnt_units bigint default null)
returns numeric
language plpgsql
stable
as $$
declare
  p record;
  r record;
  v_services bigint[];
  v numeric := 0;
begin
  perform bvx_activity.check_qnt_units(a_qnt_units);
  p := bvx_activity.stat_period(a_begin_dt, a_end_dt, a_qnt_type, a_on_date, coalesce(a_is_prev_qnt, 0) = 1);
  v_services := array(select s.service_id from services s
                       where s.service_group_id = a_service_group_id
                         and (coalesce(a_service_type_id, 0) = 0 or s.service_type_id = a_service_type_id));
  if coalesce(a_by_phone_codes, 0) = 1 then
    for r in select coalesce(b.currency, s.currency) currency, sum(b.cost) cost
               from billing_calls b join services s on s.service_id = b.service_id
              where b.service_id = any (v_services) and b.call_dt >= p.a_from and b.call_dt < p.a_to
                and b.phone_code_id in (select t.phone_code_id from phone_codes_temp t where t.cause = 1)
              group by 1 loop
      v := v + coalesce(bvx_agent_fees.convert(r.cost, r.currency, a_currency, p.a_to - interval '1 second'), 0);
    end loop;
  else
    for r in select coalesce(b.currency, s.currency) currency, sum(b.cost) cost
               from billing_calls b join services s on s.service_id = b.service_id
              where b.service_id = any (v_services) and b.call_dt >= p.a_from and b.call_dt < p.a_to
              group by 1 loop
      v := v + coalesce(bvx_agent_fees.convert(r.cost, r.currency, a_currency, p.a_to - interval '1 second'), 0);
    end loop;
  end if;
  return v;
end
$$;
