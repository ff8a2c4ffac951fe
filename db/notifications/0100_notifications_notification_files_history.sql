-- Notifications, second part: the files sent with a notification, the history of its sendings,
-- the client groups that narrow the periodic job, and the routines that write them for staff
-- (a schedule copied to many notifications, a transfer to another object, the re-check of one
-- sending). The list's helper functions for the first file and for object names live here too.

-- A notification's id sits only in the column of its object (none while it has no object yet).
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'notifications_object_column_ck') then
    alter table notifications add constraint notifications_object_column_ck check (
      (service_group_id is null or notification_object = 0) and (contract_id is null or notification_object = 1)
      and (client_id is null or notification_object = 2) and (account_id is null or notification_object = 3));
  end if;
end
$$;
create index if not exists notifications_client_ix on notifications (client_id);
create index if not exists notifications_contract_ix on notifications (contract_id);
create index if not exists notifications_account_ix on notifications (account_id);
create index if not exists notifications_sg_ix on notifications (service_group_id);
create index if not exists notifications_phone_codes_ntf_ix on notifications_phone_codes (notification_id);
-- The list reads one parameter of every notification at once.
create index if not exists notification_params_code_ix on notification_params (param_code, notification_id);

-- A window between two offsets on the same side of the period must not be empty: from the
-- start the first offset comes before the second, from the end after it.
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'notification_schedule_window_ck') then
    alter table notification_schedule add constraint notification_schedule_window_ck check (
      in_period = 0 or period_start_offset is null or period_end_offset is null
      or period_start_offset_sign is distinct from period_end_offset_sign
      or (period_start_offset_sign = 0 and period_start_offset < period_end_offset)
      or (period_start_offset_sign = 1 and period_start_offset > period_end_offset));
  end if;
end
$$;

-- The readable text of a schedule row, from the row and the names of its two units: one
-- expression, so that a list calls no function per row for it.
create or replace function bvx_notifications.schedule_text_named(a_type bigint, a_start timestamp, a_each bigint,
                                                                 a_each_name varchar, a_in_period bigint,
                                                                 a_period_name varchar, a_start_offset bigint,
                                                                 a_start_sign bigint, a_end_offset bigint, a_end_sign bigint)
returns varchar
language sql stable
as $$
  select case coalesce(a_type, 0)
    when 0 then '(нет)'
    when 1 then 'один раз: ' || coalesce(to_char(a_start, 'DD.MM.YYYY HH24:MI:SS'), '?')
    else 'с ' || coalesce(to_char(a_start, 'DD.MM.YYYY HH24:MI:SS'), '?') || ' каждые ' || coalesce(a_each, 1) || ' '
         || coalesce(a_each_name, '?')
         || case when a_in_period = 1 then
              ', в пределах периода "' || coalesce(a_period_name, '?')
              || '" от ' || coalesce(a_start_offset, 0) || case when a_start_sign = 1 then ' от конца' else ' от начала' end
              || ' до ' || coalesce(a_end_offset, 0) || case when a_end_sign = 0 then ' от начала' else ' от конца' end
            else '' end
  end
$$;

-- ---------------------------------------------------------------- attached files

create sequence if not exists notification_files_seq;
create table if not exists notification_files (
  notification_file_id  bigint primary key default nextval('notification_files_seq'),
  notification_id       bigint not null references notifications on delete cascade,
  file_name             varchar(256),
  need_to_zip           smallint not null default 0 check (need_to_zip in (0, 1)),
  file_format           varchar(256),
  report_id             bigint,
  is_generated          smallint not null default 0 check (is_generated in (0, 1)),
  file_source           smallint not null default 0 check (file_source in (0, 1)),
  file_path             varchar(1024),
  auto_generate_options smallint not null default 0 check (auto_generate_options between 0 and 3),
  balance_sum           numeric,
  is_regenerated        smallint not null default 0,
  need_regenerate       smallint not null default 0,
  zip_common_name       varchar(256),
  report_params         varchar(4000),
  rawdata               bytea,
  create_dt             timestamp(0) default localtimestamp(0),
  owner                 bigint,
  changed               timestamp(0),
  changer               bigint,
  -- a stored name is a bare file name: no folder, no way out of the folder it is written to
  check (file_name is null or (file_name !~ '[/\\:]' and file_name not in ('.', '..') and file_name <> ''))
);
create index if not exists notification_files_ntf_ix on notification_files (notification_id, notification_file_id);
drop trigger if exists notification_files_stamp on notification_files;
create or replace trigger notification_files_stamp before insert or update on notification_files
  for each row execute function bvx_stamp_history();

insert into bvx_temp_table_defs (table_name, columns) values
  ('notification_files_temp',
   'notification_id bigint, notification_file_id bigint, cause bigint default 0, file_name varchar(256), error varchar(4000)')
on conflict (table_name) do nothing;

-- The first file of a notification (the lowest id), as the list shows it.
create or replace function bvx_notifications.get_file_name(a_notification_id bigint)
returns varchar
language sql stable
as $$
  select f.file_name from brovix.notification_files f
   where f.notification_id = a_notification_id order by f.notification_file_id limit 1
$$;

create or replace function bvx_notifications.get_file_is_generated(a_notification_id bigint)
returns smallint
language sql stable
as $$
  select f.is_generated from brovix.notification_files f
   where f.notification_id = a_notification_id order by f.notification_file_id limit 1
$$;

create or replace function bvx_notifications.get_file_auto_generate_options(a_notification_id bigint)
returns smallint
language sql stable
as $$
  select f.auto_generate_options from brovix.notification_files f
   where f.notification_id = a_notification_id order by f.notification_file_id limit 1
$$;

-- ---------------------------------------------------------------- history of the sendings

create sequence if not exists notifications_history_seq;
create table if not exists notifications_history (
  notification_history_id  bigint primary key default nextval('notifications_history_seq'),
  notification_id          bigint not null references notifications on delete cascade,
  notification_date        timestamp(0) not null default localtimestamp(0),
  notification_start_date  timestamp(0),
  date_on                  date,
  notification_state       varchar(32) default 'Created' references notification_states,
  notification_text        varchar(4000),
  description              varchar(4000),
  notify_length            numeric,
  notify_number            varchar(512),
  notify_result            smallint check (notify_result between 0 and 2),
  notify_error             varchar(512),
  error_type               varchar(32) references notification_error_types,
  notify_success           varchar(512),
  notify_id                varchar(22),
  notify_status_code       varchar(64),
  notification_file_name   varchar(256),
  notify_object_id         bigint,
  notification_object      smallint check (notification_object between 0 and 3),
  notification_schedule_id bigint,
  notification_outbox_id   bigint references notification_outbox on delete set null,
  changer                  bigint,
  is_manual                smallint not null default 0 check (is_manual in (0, 1)),
  is_protected             smallint not null default 0 check (is_protected in (0, 1)),
  changed                  timestamp(0)
);
create index if not exists notifications_history_ntf_ix on notifications_history (notification_id, notification_date);

create or replace function bvx_notifications_history_stamp()
returns trigger
language plpgsql
as $$
begin
  new.changed := localtimestamp(0);
  new.changer := bvx_current_personal_id();
  return new;
end
$$;
drop trigger if exists notifications_history_stamp on notifications_history;
create or replace trigger notifications_history_stamp before insert or update on notifications_history
  for each row execute function bvx_notifications_history_stamp();

-- A protected row stays, whoever deletes it (a notification deleted as a whole takes its rows).
create or replace function bvx_notifications_history_guard()
returns trigger
language plpgsql
as $$
begin
  if old.is_protected = 1 and pg_trigger_depth() = 1
     and exists (select 1 from brovix.notifications n where n.notification_id = old.notification_id) then
    perform raise_application_error(-20711, 'Запись истории оповещения защищена, ее нельзя удалить');
  end if;
  return old;
end
$$;
drop trigger if exists notifications_history_guard on notifications_history;
create or replace trigger notifications_history_guard before delete on notifications_history
  for each row execute function bvx_notifications_history_guard();

-- Every message handed to the outgoing queue starts a history row "Process"; the re-check (or
-- the sender) turns it into "Sent" or "Error". It writes for whoever sends, with or without a
-- right on the history itself.
create or replace function bvx_notification_outbox_history()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  insert into notifications_history (notification_id, notification_date, notification_start_date, notification_state,
                                     notification_text, notify_number, notify_object_id, notification_object,
                                     notification_schedule_id, notification_outbox_id, notification_file_name)
  select n.notification_id, new.queued_dt, new.queued_dt, 'Process', left(new.message, 4000), left(new.addresses, 512),
         coalesce(n.service_group_id, n.contract_id, n.client_id, n.account_id), n.notification_object,
         s.notification_schedule_id, new.notification_outbox_id, bvx_notifications.get_file_name(n.notification_id)
    from notifications n
    left join notification_schedule s on s.notification_id = n.notification_id
   where n.notification_id = new.notification_id;
  return null;
end
$$;
drop trigger if exists notification_outbox_history on notification_outbox;
create or replace trigger notification_outbox_history after insert on notification_outbox
  for each row execute function bvx_notification_outbox_history();

-- The name of the object a notification went to.
create or replace function bvx_notifications.get_notification_object_name(a_object bigint, a_object_id bigint)
returns varchar
language sql stable
as $$
  select case a_object
    when 0 then (select sg.name from brovix.service_groups sg where sg.service_group_id = a_object_id)
    when 1 then (select cc.ident from brovix.client_contracts cc where cc.contract_id = a_object_id)
    when 2 then (select c.code from brovix.clients c where c.client_id = a_object_id)
    when 3 then (select coalesce(a.name, a.remark) from brovix.accounts a where a.account_id = a_object_id)
  end
$$;

-- Asks the outgoing queue what became of one sending and writes it to the history row (and the
-- notification's state): a message the sender took is "Sent", one it refused "Error"; one
-- still waiting stays "Process".
create or replace procedure bvx_notifications.check_notify_result(a_history_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  h record;
  o record;
  v_state varchar;
begin
  perform bvx_rights.check('notifications_history', 'E');
  select * into h from notifications_history where notification_history_id = a_history_id for update;
  if not found then
    perform raise_application_error(-20712, 'Запись истории оповещения не найдена');
  end if;
  select * into o from notification_outbox x
   where x.notification_outbox_id = h.notification_outbox_id
      or (h.notification_outbox_id is null and x.notification_id = h.notification_id)
   order by x.notification_outbox_id = h.notification_outbox_id desc nulls last, x.notification_outbox_id desc
   limit 1;
  if not found then
    return;
  end if;
  v_state := case o.process_state when 'sent' then 'Sent' when 'error' then 'Error' else 'Process' end;
  update notifications_history
     set notification_state = v_state, notification_outbox_id = o.notification_outbox_id,
         notify_result = case v_state when 'Sent' then 2 when 'Error' then 1 else notify_result end,
         notify_error = case when v_state = 'Error' then left(o.process_msg, 512) else notify_error end,
         notify_length = case when v_state <> 'Process'
                              then extract(epoch from localtimestamp(0) - coalesce(notification_start_date, o.queued_dt))
                              else notify_length end
   where notification_history_id = a_history_id;
  update notifications n
     set notification_state = v_state, sent = case when v_state = 'Sent' then localtimestamp(0) else n.sent end
   where n.notification_id = h.notification_id and n.notification_state = 'Process';
end
$$;

-- The client groups whose clients the periodic job reaches (incl_mode 0) or leaves out (1),
-- per object kind.
create table if not exists notification_client_groups (
  client_group_id     bigint not null references client_groups on delete cascade,
  notification_object smallint not null check (notification_object between 0 and 3),
  incl_mode           smallint not null default 0 check (incl_mode in (0, 1)),
  primary key (client_group_id, notification_object)
);

-- ---------------------------------------------------------------- writes for staff

-- The schedule of one notification given to many: each target keeps (or gets) its own row and
-- key; only the settings are copied.
create or replace procedure bvx_notifications.copy_schedule(a_from_notification_id bigint, a_targets bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s record;
begin
  perform bvx_rights.check('notifications_group_schedule', 'E');
  select * into s from notification_schedule where notification_id = a_from_notification_id;
  if not found then
    perform raise_application_error(-20713, 'У оповещения нет расписания');
  end if;
  insert into notification_schedule (notification_id, schedule_type, start_time, repeat_each_quant_type,
                                     repeat_each_quant, last_repeat_time, period_start_offset,
                                     period_start_offset_sign, period_end_offset, period_end_offset_sign,
                                     in_period, period_quant_type)
  select t.id, s.schedule_type, s.start_time, s.repeat_each_quant_type, s.repeat_each_quant, null,
         s.period_start_offset, s.period_start_offset_sign, s.period_end_offset, s.period_end_offset_sign,
         s.in_period, s.period_quant_type
    from (select distinct u.id from unnest(a_targets) u(id)) t
    join notifications n on n.notification_id = t.id
   where t.id <> a_from_notification_id
  on conflict (notification_id) do update
     set schedule_type = excluded.schedule_type, start_time = excluded.start_time,
         repeat_each_quant_type = excluded.repeat_each_quant_type, repeat_each_quant = excluded.repeat_each_quant,
         last_repeat_time = null, period_start_offset = excluded.period_start_offset,
         period_start_offset_sign = excluded.period_start_offset_sign,
         period_end_offset = excluded.period_end_offset, period_end_offset_sign = excluded.period_end_offset_sign,
         in_period = excluded.in_period, period_quant_type = excluded.period_quant_type;
end
$$;

-- Moves the notifications of notifications_temp (cause 0) to one object of their kind. Every
-- row must be of that kind and the object must exist: otherwise nothing moves.
create or replace procedure bvx_notifications.transfer_notifications(a_object bigint, a_target_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_other bigint;
begin
  perform bvx_rights.check('notifications_transfer', 'E');
  if a_object is null or a_object not between 0 and 3 or a_target_id is null then
    perform raise_application_error(-20714, 'Не указан объект, на который переносятся оповещения');
  end if;
  if not exists (select 1 from service_groups where a_object = 0 and service_group_id = a_target_id
                 union all select 1 from client_contracts where a_object = 1 and contract_id = a_target_id
                 union all select 1 from clients where a_object = 2 and client_id = a_target_id
                 union all select 1 from accounts where a_object = 3 and account_id = a_target_id) then
    perform raise_application_error(-20714, 'Объект, на который переносятся оповещения, не найден');
  end if;
  select count(*) into v_other
    from notifications n
   where n.notification_id in (select x.notification_id from notifications_temp x where x.cause = 0)
     and n.notification_object is distinct from a_object;
  if v_other > 0 then
    perform raise_application_error(-20715,
      format('Оповещений другого вида объекта: %s. Переносятся только оповещения одного вида', v_other));
  end if;
  update notifications n
     set service_group_id = case when a_object = 0 then a_target_id end,
         contract_id = case when a_object = 1 then a_target_id end,
         client_id = case when a_object = 2 then a_target_id end,
         account_id = case when a_object = 3 then a_target_id end
   where n.notification_id in (select x.notification_id from notifications_temp x where x.cause = 0);
end
$$;

-- Rights: the routines' own objects, and the new tables after the objects of their names.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Клиенты'
  from (values ('Расписание группы оповещений', 'notifications_group_schedule', 'E'),
               ('Перенос оповещений', 'notifications_transfer', 'E'),
               ('История оповещений', 'notifications_history', 'CBED')) as v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
-- Manual history rows say a notification reached the client: only who is granted them writes.
insert into rights_tables (table_name, obj_code, verbs, when_unset) values
  ('notification_files', 'notification_files', 'CED', 1),
  ('notification_client_groups', 'notification_client_groups', 'CED', 1),
  ('notifications_history', 'notifications_history', 'CED', 0)
on conflict do nothing;
