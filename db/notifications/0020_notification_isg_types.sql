-- Notification types with the handlers each runs.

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
