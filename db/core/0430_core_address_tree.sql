-- The houses of the own address directory, and the search behind the tree of cities and
-- streets: cities nested through their parents with their streets as leaves, found by name,
-- postal index and country, or positioned on one city and street.

create sequence if not exists houses_seq;
-- A house lies on a street, or directly in a city (a settlement without streets).
create table if not exists houses (
  house_id   bigint primary key default nextval('houses_seq'),
  name       varchar(128) not null,
  street_id  bigint references streets,
  city_id    bigint references cities,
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

-- The tree search: names are found by their start or by a word inside them, and walked up and
-- down through the parent links.
create index if not exists cities_parent_idx on cities (parent_city_id);
create index if not exists cities_name_trgm on cities using gin (upper(name) gin_trgm_ops);

-- The country of a city: its own, else its region's, else that of the nearest parent city that
-- has one. A loop in the parent links ends the walk.
create or replace function bvx_city_address.country_of_city(a_city_id bigint)
returns bigint
language sql stable
as $$
  with recursive up (city_id, parent_city_id, country_id, depth) as (
    select c.city_id, c.parent_city_id, coalesce(c.country_id, r.country_id), 0
      from cities c left join regions r on r.region_id = c.region_id
     where c.city_id = a_city_id
    union all
    select c.city_id, c.parent_city_id, coalesce(c.country_id, r.country_id), up.depth + 1
      from up join cities c on c.city_id = up.parent_city_id
      left join regions r on r.region_id = c.region_id
     where up.country_id is null
  ) cycle city_id set is_cycle using path
  select up.country_id from up where up.country_id is not null and not up.is_cycle order by up.depth limit 1
$$;

-- The rows of the tree. By name (a_by_id false): streets whose name begins with a_street or
-- holds it right after a blank (every street when it is empty), with a_zip_code also their index
-- or that of one of their houses beginning with it; cities matching a_city the same way and of
-- the country a_country_id. By id (a_by_id true): the street a_street_id (every street when
-- null) and the city a_city_id. A start city qualifies when a matching city lies on its way up;
-- the cities on the ways up from the qualifying ones are returned, with the found streets of the
-- qualifying ones. Without a_show_empty (or when a street is asked for) only cities holding a
-- found street start. is_fnd flags the rows that the search matched.
create or replace function bvx_city_address.cities_streets_tree(a_city varchar, a_street varchar, a_zip_code varchar,
                                                           a_country_id bigint, a_city_id bigint,
                                                           a_street_id bigint, a_by_id boolean,
                                                           a_show_empty boolean)
returns table (tree_id varchar, tree_pid varchar, obj_type_level bigint, obj_id bigint, name varchar,
               full_name varchar, obj_type varchar, zip_code varchar, okato_code varchar, kladr_code varchar,
               is_fnd bigint)
language plpgsql stable
as $$
declare
  v_by_id       boolean := coalesce(a_by_id, false);
  v_city        varchar := nullif(trim(coalesce(a_city, '')), '');
  v_street      varchar := nullif(trim(coalesce(a_street, '')), '');
  v_zip         varchar := nullif(trim(coalesce(a_zip_code, '')), '');
  v_city_like   varchar;
  v_street_like varchar;
  v_zip_like    varchar;
  v_restrict    boolean;
  v_all_streets boolean;
  v_streets     bigint[];
  v_matching    bigint[];
  v_qualified   bigint[];
begin
  if v_by_id then
    v_city := null;
    v_street := null;
    v_zip := null;
  end if;
  v_city_like := bvx_address.like_text(v_city);
  v_street_like := bvx_address.like_text(v_street);
  v_zip_like := bvx_address.like_text(v_zip) || '%';
  v_restrict := not coalesce(a_show_empty, false)
                or (v_by_id and a_street_id is not null) or (not v_by_id and v_street is not null);
  -- Every street is found: a city's streets are asked for by its index instead of being listed.
  v_all_streets := (v_by_id and a_street_id is null) or (not v_by_id and v_street is null and v_zip is null);

  if v_by_id and a_street_id is not null then
    v_streets := array(select s.street_id from streets s where s.street_id = a_street_id);
  elsif not v_all_streets then
    v_streets := array(
      select s.street_id from streets s
       where (v_street_like is null
              or upper(s.name) like v_street_like || '%' or upper(s.name) like '% ' || v_street_like || '%')
         and (v_zip is null or s.zip_code like v_zip_like
              or exists (select 1 from houses h where h.street_id = s.street_id and h.zip_code like v_zip_like)));
  end if;

  -- The matching cities; none to look for when every city matches.
  if (v_by_id and a_city_id is not null) or (not v_by_id and v_city is not null) or a_country_id is not null then
    v_matching := array(
      select c.city_id from cities c
       where (case when v_by_id then a_city_id is null or c.city_id = a_city_id
                   else v_city_like is null or upper(c.name) like v_city_like || '%'
                        or upper(c.name) like '% ' || v_city_like || '%'
              end)
         and (a_country_id is null or bvx_city_address.country_of_city(c.city_id) = a_country_id));
    -- The start cities are the matching ones and every city inside them.
    v_qualified := array(
      with recursive down (city_id) as (
        select unnest(v_matching)
        union
        select c.city_id from down d join cities c on c.parent_city_id = d.city_id
      )
      select d.city_id from down d
       where not v_restrict
          or (v_all_streets and exists (select 1 from streets s where s.city_id = d.city_id))
          or (not v_all_streets and exists (select 1 from streets s
                                             where s.city_id = d.city_id and s.street_id = any(v_streets))));
  elsif not v_restrict then
    v_qualified := array(select c.city_id from cities c);
  elsif v_all_streets then
    v_qualified := array(select distinct s.city_id from streets s);
  else
    v_qualified := array(select distinct s.city_id from streets s where s.street_id = any(v_streets));
  end if;

  return query
  with recursive up (city_id, parent_city_id) as (
    select c.city_id, c.parent_city_id from cities c where c.city_id = any(v_qualified)
    union
    select c.city_id, c.parent_city_id from up join cities c on c.city_id = up.parent_city_id
  )
  select ('C' || c.city_id)::varchar, ('C' || coalesce(c.parent_city_id::varchar, ''))::varchar, 0::bigint,
         c.city_id, c.name, bvx_fmt.city_full_name(c.city_id), t.name, c.zip_code, c.okato_code, c.kladr_code,
         case when v_by_id and a_city_id is null then 0
              when (v_by_id or v_city is not null) and c.city_id = any(v_matching) then 1
              when v_by_id then null
              else 0 end::bigint
    from cities c join (select distinct up.city_id from up) w on w.city_id = c.city_id
    left join city_types t on t.city_type_id = c.city_type_id
  union all
  select ('S' || s.street_id)::varchar, ('C' || s.city_id)::varchar, 1::bigint, s.street_id, s.name,
         bvx_fmt.street_full_name(s.street_id), t.name, s.zip_code, s.okato_code, s.kladr_code,
         case when (v_by_id and a_street_id is not null) or (not v_by_id and v_street is not null) then 1
              else 0 end::bigint
    from streets s
    left join street_types t on t.street_type_id = s.street_type_id
   where s.city_id = any(v_qualified)
     and (v_all_streets or s.street_id = any(v_streets))
  order by 3, 6, 4;
end
$$;
