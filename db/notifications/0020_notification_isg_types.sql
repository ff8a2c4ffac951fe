-- Notification types with the handlers each runs, and the services of the network access
-- gateway with their dated reply attributes.

create sequence if not exists ntfctn_types_seq;
create table if not exists ntfctn_types (
  ntfctn_type_id      bigint primary key default nextval('ntfctn_types_seq'),
  code                varchar(64) not null unique,
  name                varchar(256) not null,
  message             varchar(4000),
  is_sub_required     smallint not null default 1 check (is_sub_required in (0, 1)),
  sms_check_user_time smallint not null default 1 check (sms_check_user_time in (0, 1)),
  remark              varchar(2000),
  display_position    bigint not null default 1,
  flags               varchar(256)
);

create sequence if not exists ntfctn_hndlrs_seq;
create table if not exists ntfctn_hndlrs (
  ntfctn_hndlr_id bigint primary key default nextval('ntfctn_hndlrs_seq'),
  code            varchar(64) not null unique,
  name            varchar(256)
);

create sequence if not exists ntfctn_type_hndlrs_seq;
create table if not exists ntfctn_type_hndlrs (
  ntfctn_type_hndlr_id bigint primary key default nextval('ntfctn_type_hndlrs_seq'),
  ntfctn_type_id       bigint not null references ntfctn_types on delete cascade,
  ntfctn_hndlr_id      bigint not null references ntfctn_hndlrs,
  p_before             varchar(256),
  p_after              varchar(256),
  is_sub_required      smallint check (is_sub_required in (0, 1))
);

-- The password is the one the gateway asks the service for, kept as the gateway reads it;
-- the programs never select it: the service form writes a new one (or a copy's source one)
-- after the row, in the same transaction, so the row starts with an empty one.
create sequence if not exists isg_services_seq;
create table if not exists isg_services (
  isg_service_id bigint primary key default nextval('isg_services_seq'),
  name           varchar(256) not null,
  passwd         varchar(256) not null default '',
  note           varchar(2000)
);

create sequence if not exists isg_service_dets_seq;
create table if not exists isg_service_dets (
  isg_service_det_id bigint primary key default nextval('isg_service_dets_seq'),
  isg_service_id     bigint not null references isg_services on delete cascade,
  rad_reply          varchar(1000),
  begin_dt           timestamp(0) not null,
  end_dt             timestamp(0),
  seq                bigint,
  check (end_dt is null or end_dt >= begin_dt)
);
