-- Zone schemes, tariff zones, destination codes with their tree, the links of codes to zones for
-- periods, and the marks of rated calls that a change of any of them sends back to rating.

create sequence if not exists phone_code_groups_seq start 100000;
create sequence if not exists zone_groups_seq start 100000;
create sequence if not exists zones_seq start 100000;
create sequence if not exists phone_codes_seq start 100000;
create sequence if not exists zones_phone_codes_seq;
create sequence if not exists phone_code_types_seq start 100000;

-- Code grids: a numbering plan that zone schemes and codes belong to.
create table if not exists phone_code_groups (
  phone_code_group_id bigint primary key default nextval('phone_code_groups_seq'),
  service_class       char(1) default 'T' references service_classes,
  name                varchar(256) not null,
  use_pc_tree         smallint not null default 1 check (use_pc_tree in (0, 1))
);

create table if not exists phone_code_types (
  code_type_id bigint primary key default nextval('phone_code_types_seq'),
  name         varchar(256) not null
);

-- Tariff zones of a scheme and destination codes (the modules above add their columns).
create table if not exists zones (
  zone_id       bigint primary key,
  zone_group_id bigint references zone_groups,
  zone_name     varchar(256) not null
);

create table if not exists phone_codes (
  phone_code_id   bigint primary key,
  full_phone_code varchar(64) not null,
  phone_code_name varchar(256)
);

-- A code linked to a zone for a period of whole days (null ends are open), unbound
-- (service_group_id 0) or for one service group. zone_group_id is the zone's scheme, kept here
-- so that the constraint can refuse one code in two zones of a scheme at the same time.
create table if not exists zones_phone_codes (
  zpc_id           bigint primary key default nextval('zones_phone_codes_seq'),
  phone_code_id    bigint not null,
  zone_id          bigint not null,
  service_group_id bigint not null default 0,
  zone_group_id    bigint,
  begin_dt         timestamp(0),
  end_dt           timestamp(0),
  check (end_dt is null or begin_dt is null or begin_dt <= end_dt),
  constraint zones_phone_codes_overlap_ex exclude using gist (
    zone_group_id with =, phone_code_id with =, service_group_id with =,
    tsrange(begin_dt, end_dt, '[]') with &&)
);
-- The links' references, added apart: a database of older files has links made before them.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.zones_phone_codes'::regclass and conname = 'zones_phone_codes_zone_id_fkey') then
    alter table brovix.zones_phone_codes add constraint zones_phone_codes_zone_id_fkey foreign key (zone_id) references zones;
  end if;
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.zones_phone_codes'::regclass and conname = 'zones_phone_codes_phone_code_id_fkey') then
    alter table brovix.zones_phone_codes add constraint zones_phone_codes_phone_code_id_fkey foreign key (phone_code_id) references phone_codes;
  end if;
end
$$;
create index if not exists zones_phone_codes_zone_ix on zones_phone_codes (zone_id);
create index if not exists zones_phone_codes_pc_ix on zones_phone_codes (phone_code_id);
drop trigger if exists zones_phone_codes_scheme_t on zones_phone_codes;

