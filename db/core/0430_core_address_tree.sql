-- The houses of the own address directory, and the search behind the tree of cities and
-- streets: cities nested through their parents with their streets as leaves, found by name,
-- postal index and country, or positioned on one city and street.

create sequence if not exists houses_seq;
-- A house lies on a street, or directly in a city (a settlement without streets).
create table if not exists houses (
  house_id   bigint primary key default nextval('houses_seq'),
  name       varchar(128) not null,
  street_id  bigint references streets,
  city_id    bigint,
  okato_code varchar(32),
  kladr_code varchar(32),
  zip_code   varchar(16),
  check (street_id is not null or city_id is not null)
);
create index if not exists houses_street_idx on houses (street_id);
create index if not exists houses_street_house_idx on houses (street_id, house_id);
create index if not exists houses_city_idx on houses (city_id);
create index if not exists streets_name_trgm on streets using gin (upper(name) gin_trgm_ops);
create index if not exists streets_zip_idx on streets (zip_code varchar_pattern_ops);
create index if not exists houses_zip_idx on houses (zip_code varchar_pattern_ops);

-- A user's text as the start of a LIKE pattern: its own wildcards match themselves.
create or replace function bvx_address.like_text(a_text varchar)
returns varchar
language sql immutable
as $$
  select replace(replace(replace(upper(a_text), '\', '\\'), '%', '\%'), '_', '\_')
$$;
