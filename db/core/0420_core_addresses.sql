-- Postal addresses: the directories of countries, regions, cities, streets, kinds of premises
-- and house parts, the normalized address rows that a stored address string names by id, and the
-- routines that find or create such a row and print an address.

create schema if not exists bvx_address;
grant usage on schema bvx_address to brovix_staff;

create table if not exists countries (
  country_id bigint primary key,
  name       varchar(128) not null
);

create table if not exists regions (
  region_id  bigint primary key,
  name       varchar(256) not null,
  country_id bigint references countries
);

create table if not exists city_types (
  city_type_id         bigint primary key,
  name                 varchar(128) not null,
  short_name           varchar(32),
  def_display_position varchar(16),
  socr                 varchar(32),
  levels               varchar(64)
);

create sequence if not exists cities_seq;
-- A city may lie inside another (parent_city_id), never inside itself.
create table if not exists cities (
  city_id                    bigint primary key default nextval('cities_seq'),
  name                       varchar(256) not null,
  country_id                 bigint references countries,
  region_id                  bigint,
  kladr_code                 varchar(32),
  okato_code                 varchar(32),
  zip_code                   varchar(16),
  city_type_id               bigint references city_types,
  city_type_display_position varchar(16),
  parent_city_id             bigint references cities,
  check (parent_city_id is distinct from city_id)
);

create table if not exists street_types (
  street_type_id       bigint primary key,
  name                 varchar(128) not null,
  short_name           varchar(32),
  def_display_position varchar(16),
  socr                 varchar(32)
);

create sequence if not exists streets_seq;
create table if not exists streets (
  street_id                    bigint primary key default nextval('streets_seq'),
  name                         varchar(256) not null,
  city_id                      bigint not null references cities,
  kladr_code                   varchar(32),
  okato_code                   varchar(32),
  zip_code                     varchar(16),
  street_type_id               bigint references street_types,
  street_type_display_position varchar(16)
);
create index if not exists streets_city_idx on streets (city_id);

-- Kinds of premises: flat, office ...
create table if not exists place_types (
  place_id bigint primary key,
  name     varchar(128) not null
);

-- Types of the three house parts: group 1 house, 2 building, 3 letter.
create table if not exists house_types (
  house_type_id bigint primary key,
  name          varchar(64) not null,
  short_name    varchar(32),
  group_id      bigint not null check (group_id in (1, 2, 3))
);

insert into place_types (place_id, name) values
  (1, 'квартира'), (2, 'офис'), (3, 'комната'), (4, 'помещение')
on conflict do nothing;
insert into house_types (house_type_id, name, short_name, group_id) values
  (1, 'Дом', 'д.', 1), (2, 'Владение', 'вл.', 1), (3, 'Корпус', 'корп.', 2), (4, 'Строение', 'стр.', 2),
  (5, 'Литер', 'лит.', 3)
on conflict do nothing;

create sequence if not exists addresses_seq;
-- One postal address. display_name and city_street_name are made when the row is, from the
-- directories of that moment.
create table if not exists addresses (
  address_id       bigint primary key default nextval('addresses_seq'),
  zip_code         varchar(16),
  city_id          bigint references cities,
  street_id        bigint references streets,
  place_id         bigint references place_types,
  house            varchar(256),
  office           varchar(64),
  custom_address   varchar(2000),
  remark           varchar(2000),
  ht1              bigint references house_types,
  hn1              varchar(32),
  ht2              bigint references house_types,
  hn2              varchar(32),
  ht3              bigint references house_types,
  hn3              varchar(32),
  fias_aoguid      varchar(36),
  fias_aoids       varchar(1000),
  fias_houseguid   varchar(36),
  fias_houseid     varchar(36),
  fias_postalcode  varchar(16),
  fias_house       varchar(64),
  fias_ht1         bigint references house_types,
  fias_hn1         varchar(32),
  fias_ht2         bigint references house_types,
  fias_hn2         varchar(32),
  fias_ht3         bigint references house_types,
  fias_hn3         varchar(32),
  display_name     varchar(4000),
  city_street_name varchar(2000)
);
-- Finding an existing row for the same values starts from its street or city.
create index if not exists addresses_street_idx on addresses (street_id, city_id);
create index if not exists addresses_custom_idx on addresses (md5(custom_address)) where custom_address is not null;
-- The client search finds an address kept as an id by its text.
create index if not exists addresses_display_name_trgm on addresses using gin (upper(display_name) gin_trgm_ops);

create or replace view addresses_view as select * from addresses;

-- A city or street name with its type's abbreviation on the side its display position says:
-- the record's own position, else the type's default; 'L' left, 'R' right, anything else none.
create or replace function bvx_address.typed_name(a_name varchar, a_short_name varchar, a_own_position varchar,
                                                  a_def_position varchar)
returns varchar
language sql immutable
as $$
  select case
    when a_short_name is null or coalesce(a_own_position, '') = 'x' then a_name
    when coalesce(nullif(a_own_position, ''), a_def_position) = 'L' then a_short_name || ' ' || a_name
    when coalesce(nullif(a_own_position, ''), a_def_position) = 'R' then a_name || ' ' || a_short_name
    else a_name
  end
$$;

create or replace function bvx_fmt.street_full_name(a_street_id bigint)
returns varchar
language sql stable
as $$
  select bvx_address.typed_name(s.name, t.short_name, s.street_type_display_position, t.def_display_position)
    from streets s left join street_types t on t.street_type_id = s.street_type_id
   where s.street_id = a_street_id
$$;

-- The text of an address on a FIAS object: index, the object's region, city and street as the
-- register names them, house, premises and room, remark.
create or replace function bvx_address.format_fias(a_zip_code varchar, a_city_street_name varchar,
                                                   a_place_id bigint, a_house varchar, a_office varchar,
                                                   a_remark varchar, a_delim varchar, a_skip_zip bigint,
                                                   a_with_remark bigint)
returns varchar
language plpgsql stable
as $$
declare
  v_delim varchar := coalesce(a_delim, ', ');
  v_place varchar;
  v_text  varchar;
begin
  select p.name into v_place from place_types p where p.place_id = a_place_id;
  v_text := concat_ws(v_delim,
                      case when coalesce(a_skip_zip, 0) = 0 then nullif(btrim(a_zip_code), '') end,
                      nullif(replace(btrim(a_city_street_name), ', ', v_delim), ''),
                      nullif(btrim(a_house), ''),
                      nullif(concat_ws(' ', v_place, nullif(btrim(a_office), '')), ''));
  if coalesce(a_with_remark, 0) = 1 and nullif(btrim(a_remark), '') is not null then
    v_text := concat_ws(' ', nullif(v_text, ''), '(' || a_remark || ')');
  end if;
  return nullif(v_text, '');
end
$$;

-- The house text from its three parts, as the address form writes it: each number with its
-- type's name before it, joined by commas. A type stays only beside a number; with no number
-- the text is kept as it was typed. Empty strings are nulls, as Oracle's are.
create or replace procedure bvx_address.sync_house_field(
  inout a_house varchar, inout a_ht1 bigint, inout a_hn1 varchar, inout a_ht2 bigint, inout a_hn2 varchar,
  inout a_ht3 bigint, inout a_hn3 varchar)
language plpgsql
as $$
declare
  v_name  varchar;
  v_names varchar[] := array[null, null, null]::varchar[];
  v_types bigint[];
  v_nums  varchar[];
begin
  a_hn1 := nullif(btrim(a_hn1), '');
  a_hn2 := nullif(btrim(a_hn2), '');
  a_hn3 := nullif(btrim(a_hn3), '');
  a_ht1 := case when a_hn1 is not null then nullif(a_ht1, 0) end;
  a_ht2 := case when a_hn2 is not null then nullif(a_ht2, 0) end;
  a_ht3 := case when a_hn3 is not null then nullif(a_ht3, 0) end;
  if a_hn1 is null and a_hn2 is null and a_hn3 is null then
    a_house := nullif(btrim(a_house), '');
    return;
  end if;
  v_types := array[a_ht1, a_ht2, a_ht3];
  v_nums := array[a_hn1, a_hn2, a_hn3];
  for i in 1 .. 3 loop
    if v_types[i] is not null then
      -- The form offers each part the types of its own group only.
      select t.name into v_name from house_types t where t.house_type_id = v_types[i] and t.group_id = i;
      if not found then
        perform raise_application_error(-20001, 'Тип части дома ' || i || ' не найден: ' || v_types[i]);
      end if;
      v_names[i] := v_name;
    end if;
  end loop;
  a_house := concat_ws(', ',
    case when a_hn1 is not null then concat_ws(' ', v_names[1], a_hn1) end,
    case when a_hn2 is not null then concat_ws(' ', v_names[2], a_hn2) end,
    case when a_hn3 is not null then concat_ws(' ', v_names[3], a_hn3) end);
end
$$;

-- The global parameters the address screens read.
insert into parameter_categories (category_type, name, code)
select 'G', 'Адреса', 'ADDRESSES' where not exists (select 1 from parameter_categories where code = 'ADDRESSES');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'B', '0', v.position, v.remark
  from (values
  ('req.address.house', 'Дом в адресе обязателен', 1, null),
  ('addresses_use_fias_only', 'Адреса только по ФИАС', 2, 'Город и улица выбираются только из ФИАС'),
  ('known_buildings_is_big', 'Много известных зданий', 3,
   'Здание выбирается в окне поиска, а не из полного списка'))
       as v(code, name, position, remark)
  join parameter_categories c on c.code = 'ADDRESSES'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);
