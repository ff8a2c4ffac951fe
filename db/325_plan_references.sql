-- The plan references that have record forms of their own: groups of tariff packages and the
-- moves between them, subscription types, TV packages with their channels, and the free phone
-- numbers of the call types.

create sequence if not exists tariff_package_groups_seq;
create table if not exists tariff_package_groups (
  tariff_package_group_id bigint primary key default nextval('tariff_package_groups_seq'),
  name                    varchar(256) not null,
  parent_tpg_id           bigint references tariff_package_groups,
  period                  bigint,
  company_id              bigint references companies
);

-- The moves a subscriber may make on the web from one group into another.
create table if not exists tariff_package_groups_route (
  tpg_id_from bigint not null references tariff_package_groups on delete cascade,
  tpg_id_to   bigint not null references tariff_package_groups on delete cascade,
  primary key (tpg_id_from, tpg_id_to)
);

-- The path of a group from the top, its names joined by " / "; stops at a repeat.
create or replace function bvx_fmt.tar_pack_gr_path(a_tpg_id bigint)
returns varchar language sql stable as $$
  with recursive up (id, par, name, depth) as (
    select g.tariff_package_group_id, g.parent_tpg_id, g.name, 0
      from tariff_package_groups g where g.tariff_package_group_id = a_tpg_id
    union all
    select g.tariff_package_group_id, g.parent_tpg_id, g.name, up.depth + 1
      from tariff_package_groups g join up on g.tariff_package_group_id = up.par
  ) cycle id set is_cycle using visited
  select string_agg(name, ' / ' order by depth desc) from up where not is_cycle
$$;

create table if not exists abonement_type_duration_periods (
  duration_period varchar(2) primary key,
  name            varchar(64) not null
);
insert into abonement_type_duration_periods (duration_period, name) values
  ('DD', 'День'), ('WW', 'Неделя'), ('MM', 'Месяц'), ('YY', 'Год')
on conflict do nothing;

create sequence if not exists abonement_types_seq;
create table if not exists abonement_types (
  abonement_type_id bigint primary key default nextval('abonement_types_seq'),
  name              varchar(256) not null,
  service_type_id   bigint references service_types,
  coeff             numeric not null default 0,
  periods           bigint not null default 1,
  duration_period   varchar(2) not null default 'MM' references abonement_type_duration_periods,
  remark            varchar(2000)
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

-- The name of a service group with its client and contract, for lists.
create or replace function bvx_fmt.c_cc_sg_name(a_service_group_id bigint)
returns varchar language sql stable as $$
  select c.code || ' / ' || coalesce(cc.ident, '') || ' / ' || coalesce(sg.name, '')
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
   where sg.service_group_id = a_service_group_id
$$;
