-- Types of known buildings and objects, and what a known building holds besides its name.

create table if not exists building_types (
  building_type varchar(32) primary key,
  name          varchar(256) not null
);
insert into building_types (building_type, name) values
  ('object', 'Объект'), ('house', 'Жилой дом'), ('office', 'Офисное здание')
on conflict do nothing;

create sequence if not exists known_buildings_seq start with 1000;
alter table known_buildings alter column known_building_id set default nextval('known_buildings_seq');

alter table known_buildings
  add column if not exists building_type varchar(32) not null default 'object' references building_types,
  add column if not exists short_name    varchar(128),
  add column if not exists address2      varchar(1000),
  add column if not exists floors_cnt    bigint check (floors_cnt >= 0),
  add column if not exists entrances_cnt bigint check (entrances_cnt >= 0);
