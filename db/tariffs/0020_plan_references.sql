-- The plan references that have record forms of their own: groups of tariff packages and the
-- moves between them, subscription types, TV packages with their channels, and the free phone
-- numbers of the call types. The groups of tariff packages, their path, the subscription types
-- and the group name function come with the service group and tariff option files.

-- The moves a subscriber may make on the web from one group into another.
create table if not exists tariff_package_groups_route (
  tpg_id_from bigint not null references tariff_package_groups on delete cascade,
  tpg_id_to   bigint not null references tariff_package_groups on delete cascade,
  primary key (tpg_id_from, tpg_id_to)
);

create sequence if not exists tv_channels_seq;
create table if not exists tv_channels (
  tv_channel_id bigint primary key default nextval('tv_channels_seq'),
  name          varchar(256) not null,
  code          varchar(64)
);

create sequence if not exists tv_packs_seq;
create table if not exists tv_packs (
  tv_pack_id      bigint primary key default nextval('tv_packs_seq'),
  name            varchar(256) not null,
  code            varchar(64),
  service_type_id bigint references service_types,
  create_dt       timestamp(0) not null default localtimestamp(0),
  change_dt       timestamp(0)
);

create sequence if not exists tv_pack_chnls_seq;
create table if not exists tv_pack_chnls (
  tv_pack_chnl_id bigint primary key default nextval('tv_pack_chnls_seq'),
  tv_pack_id      bigint not null references tv_packs on delete cascade,
  tv_channel_id   bigint not null references tv_channels,
  unique (tv_pack_id, tv_channel_id)
);

-- Phone masks of a call type that are not charged, for a period and optionally one service
-- group. The key is a surrogate one.
create sequence if not exists free_phones_seq;
create table if not exists free_phones (
  free_phone_id    bigint primary key default nextval('free_phones_seq'),
  call_type        char(1) not null,
  phone_mask       varchar(64) not null,
  begin_dt         timestamp(0) not null default localtimestamp(0),
  end_dt           timestamp(0),
  service_group_id bigint references service_groups on delete cascade,
  is_exact_search  smallint not null default 0 check (is_exact_search in (0, 1)),
  check (end_dt is null or end_dt >= begin_dt)
);
create index if not exists free_phones_call_type_ix on free_phones (call_type);
