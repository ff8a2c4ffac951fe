-- Notifications: the standing orders to tell a subscriber something, with their reference
-- lists, sending schedules, destination codes and default message templates. The table and
-- the client-group subscriptions begin in the bulk creation's file; here they get the rest of
-- their columns. The checking and sending run on the server; the programs keep definitions.

create table if not exists notification_types (
  notification_type   varchar(64) primary key, -- the codes in use are longer than 8
  remark              varchar(128),
  notification_object smallint check (notification_object between 0 and 3),
  reply_email         varchar(256)
);

create table if not exists notification_call_types (
  code   varchar(32) primary key,
  name   varchar(32),
  remark varchar(127)
);

create table if not exists notification_states (
  code   varchar(32) primary key,
  name   varchar(32),
  remark varchar(127)
);

create table if not exists notification_severities (
  severity varchar(8) primary key,
  remark   varchar(128)
);

create table if not exists notification_error_types (
  error_type varchar(32) primary key,
  remark     varchar(256)
);

create table if not exists notification_subscribing_types (
  subscribe_type varchar(64) primary key,
  remark         varchar(256)
);

create table if not exists bw_group_types (
  bw_group_type char(1) primary key,
  name          varchar(128) not null
);

create table if not exists qnt_types (
  quant_type bigint primary key,
  name       varchar(64) not null
);

create table if not exists schedule_repeat_qnt_types (
  repeat_each_quant_type bigint primary key,
  name                   varchar(64) not null
);

-- The four units every installation has; codes 0 to 3 are day, hour, minute, second.
insert into schedule_repeat_qnt_types (repeat_each_quant_type, name) values
  (0, 'день'), (1, 'час'), (2, 'минута'), (3, 'секунда')
on conflict do nothing;
insert into qnt_types (quant_type, name) values
  (0, 'день'), (1, 'час'), (2, 'неделя'), (3, 'месяц')
on conflict do nothing;
insert into notification_call_types (code, name, remark) values
  ('Mail', 'E-mail', 'Отсылка по электронной почте'), ('SMS', 'SMS', 'Отсылка SMS-сообщением')
on conflict do nothing;
insert into notification_states (code, name, remark) values
  ('Created', 'Создано', 'Оповещение создано'), ('Process', 'В процессе', 'Отсылка в процессе'),
  ('Sent', 'Отослано', 'Оповещение отослано'), ('Error', 'Ошибка', 'Ошибка отсылки')
on conflict do nothing;
do $$
begin
  if (select pg_catalog.format_type(a.atttypid, a.atttypmod) from pg_catalog.pg_attribute a where a.attrelid = 'notifications'::regclass and a.attname = 'addresses') <> 'character varying(4000)' then
    alter table notifications alter column addresses type varchar(4000);
  end if;
end
$$;

drop trigger if exists notifications_stamp on notifications;
create or replace trigger notifications_stamp before insert or update on notifications
  for each row execute function bvx_stamp_history();

-- A notification's parameters go with it (the parameters table is made before the
-- notifications, so its key is tied here; rows of notifications that are gone are dropped first).
delete from notification_params p
 where not exists (select 1 from notifications n where n.notification_id = p.notification_id);
do $$
begin
  if not exists (select 1 from pg_constraint
                  where conrelid = 'notification_params'::regclass and contype = 'f'
                    and confrelid = 'notifications'::regclass) then
    alter table notification_params add constraint notification_params_notification_fk
      foreign key (notification_id) references notifications on delete cascade;
  end if;
end
$$;

-- One schedule row per notification.
create sequence if not exists notification_schedule_seq;
create table if not exists notification_schedule (
  notification_schedule_id bigint primary key default nextval('notification_schedule_seq'),
  notification_id          bigint not null unique references notifications on delete cascade,
  schedule_type            bigint not null default 0 check (schedule_type between 0 and 2),
  start_time               timestamp(0),
  repeat_each_quant_type   bigint default 0,
  repeat_each_quant        bigint default 1 check (repeat_each_quant between 1 and 86400),
  last_repeat_time         timestamp(0),
  period_start_offset      bigint check (period_start_offset between 0 and 86400),
  period_start_offset_sign bigint default 0,
  period_end_offset        bigint check (period_end_offset between 0 and 86400),
  period_end_offset_sign   bigint default 1,
  in_period                smallint not null default 0,
  period_quant_type        bigint default 0
);

-- The destination codes a notification counts, and at most one mask row.
create table if not exists notifications_phone_codes (
  row_id                 bigserial primary key,
  notification_id        bigint not null references notifications on delete cascade,
  phone_code_id          bigint,
  phone_code_mask        varchar(512),
  by_mask                smallint not null default 0,
  phone_code_mask_client varchar(512),
  check ((by_mask = 1) = (phone_code_id is null))
);
create unique index if not exists notifications_phone_codes_code_uq
  on notifications_phone_codes (notification_id, phone_code_id) where by_mask = 0;
create unique index if not exists notifications_phone_codes_mask_uq
  on notifications_phone_codes (notification_id) where by_mask = 1;

-- The default header, text and settings of new notifications of a type, optionally narrowed to
-- a client group, a service class and a send-by-balance condition.
create sequence if not exists notification_templates_seq;
create table if not exists notification_templates (
  notification_template_id bigint primary key default nextval('notification_templates_seq'),
  notification_type      varchar(64) not null references notification_types on delete cascade,
  client_group_id        bigint references client_groups on delete cascade,
  service_class          char(1),
  send_by_balance        bigint not null default 0,
  notif_header           varchar(256),
  notif_template         varchar(2000),
  notif_vars             varchar(2000),
  threshold              numeric,
  currency               varchar(3),
  notification_call_type varchar(32) default 'Mail',
  value_type             char(1),
  days                   bigint default 2,
  day_group_id           bigint,
  traffic_expense_mode   bigint default 0,
  prc_expense            numeric,
  create_dt              timestamp(0) default localtimestamp(0),
  owner                  bigint,
  changed                timestamp(0),
  changer                bigint
);
-- One row per type, group, class and condition; a null group or class means "any".
create unique index if not exists notification_templates_uq on notification_templates
  (notification_type, coalesce(client_group_id, 0), coalesce(service_class, ' '), send_by_balance);
drop trigger if exists notification_templates_stamp on notification_templates;
create or replace trigger notification_templates_stamp before insert or update on notification_templates
  for each row execute function bvx_stamp_history();

-- Session work tables: a schedule not stored yet, a chosen code list, parameters for many.
insert into bvx_temp_table_defs (table_name, columns) values
  ('notification_schedule_temp',
   'notification_id bigint, cause bigint default 0, notification_schedule_id bigint, schedule_type bigint default 0, '
   || 'start_time timestamp(0), repeat_each_quant_type bigint default 0, repeat_each_quant bigint default 1, '
   || 'last_repeat_time timestamp(0), period_start_offset bigint, period_start_offset_sign bigint default 0, '
   || 'period_end_offset bigint, period_end_offset_sign bigint default 1, in_period smallint default 0, '
   || 'period_quant_type bigint default 0'),
  ('phone_codes_temp', 'phone_code_id bigint, cause bigint'),
  ('notification_params_temp',
   'notification_id bigint, cause bigint default 0, param_code varchar(64), error varchar(4000), '
   || 'group_no bigint default 0, value varchar(4000), begin_date timestamp(0), end_date timestamp(0)')
on conflict (table_name) do nothing;
