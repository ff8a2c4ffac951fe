-- The addresses over the directory of cities: a city's chain of parents, the text of an address
-- from its parts or from a stored address string, the row of an address for its values and the
-- search of cities and streets by name.
create schema if not exists bvx_city_address;
grant usage on schema bvx_city_address to brovix_staff;

create or replace function bvx_fmt.city_full_name(a_city_id bigint)
returns varchar
language sql stable
as $$
  select bvx_address.typed_name(c.name, t.short_name, c.city_type_display_position, t.def_display_position)
    from cities c left join city_types t on t.city_type_id = c.city_type_id
   where c.city_id = a_city_id
$$;

-- The cities from the outermost down to the given one, each with its type; a loop in the
-- parent links ends the walk.
create or replace function bvx_city_address.city_chain(a_city_id bigint)
returns varchar[]
language sql stable
as $$
  with recursive up (city_id, parent_city_id, depth) as (
    select c.city_id, c.parent_city_id, 0 from cities c where c.city_id = a_city_id
    union all
    select c.city_id, c.parent_city_id, up.depth + 1 from up join cities c on c.city_id = up.parent_city_id
  ) cycle city_id set is_cycle using path
  select coalesce(array_agg(bvx_fmt.city_full_name(up.city_id) order by up.depth desc), '{}')
    from up where not is_cycle
$$;

-- The way to a city or street: the city chain, then the street; with a_skip_current 1 the last
-- element is left out. The street alone gives its city too.
create or replace function bvx_fmt.address_path(a_city_id bigint, a_street_id bigint, a_skip_current bigint,
                                                a_delim varchar)
returns varchar
language plpgsql stable
as $$
declare
  v_city  bigint := a_city_id;
  v_parts varchar[];
begin
  if a_street_id is not null and v_city is null then
    select s.city_id into v_city from streets s where s.street_id = a_street_id;
  end if;
  v_parts := case when v_city is null then '{}'::varchar[] else bvx_city_address.city_chain(v_city) end;
  if a_street_id is not null then
    v_parts := v_parts || bvx_fmt.street_full_name(a_street_id);
  end if;
  if coalesce(a_skip_current, 0) = 1 and cardinality(v_parts) > 0 then
    v_parts := v_parts[1:cardinality(v_parts) - 1];
  end if;
  return nullif(array_to_string(v_parts, coalesce(a_delim, ', ')), '');
end
$$;

-- The text of an address from its parts: index, region, city chain, street, house, premises and
-- room, remark; a free-text address is its text alone.
create or replace function bvx_city_address.format_parts(a_zip_code varchar, a_city_id bigint, a_street_id bigint,
                                                    a_place_id bigint, a_house varchar, a_office varchar,
                                                    a_custom_address varchar, a_remark varchar, a_delim varchar,
                                                    a_skip_zip bigint, a_with_region bigint, a_with_remark bigint)
returns varchar
language plpgsql stable
as $$
declare
  v_delim  varchar := coalesce(a_delim, ', ');
  v_city   bigint := a_city_id;
  v_region varchar;
  v_place  varchar;
  v_room   varchar;
  v_text   varchar;
begin
  if nullif(btrim(a_custom_address), '') is not null then
    return a_custom_address;
  end if;
  if v_city is null and a_street_id is not null then
    select s.city_id into v_city from streets s where s.street_id = a_street_id;
  end if;
  if coalesce(a_with_region, 0) = 1 and v_city is not null then
    -- The region of the nearest city on the way up that names one.
    with recursive up (city_id, parent_city_id, region_id, depth) as (
      select c.city_id, c.parent_city_id, c.region_id, 0 from cities c where c.city_id = v_city
      union all
      select c.city_id, c.parent_city_id, c.region_id, up.depth + 1
        from up join cities c on c.city_id = up.parent_city_id
    ) cycle city_id set is_cycle using path
    select r.name into v_region
      from up join regions r on r.region_id = up.region_id
     where not up.is_cycle order by up.depth limit 1;
  end if;
  select p.name into v_place from place_types p where p.place_id = a_place_id;
  v_room := nullif(concat_ws(' ', v_place, nullif(btrim(a_office), '')), '');
  v_text := concat_ws(v_delim,
                      case when coalesce(a_skip_zip, 0) = 0 then nullif(btrim(a_zip_code), '') end,
                      v_region,
                      bvx_fmt.address_path(v_city, a_street_id, 0, v_delim),
                      nullif(btrim(a_house), ''),
                      v_room);
  if coalesce(a_with_remark, 0) = 1 and nullif(btrim(a_remark), '') is not null then
    v_text := concat_ws(' ', nullif(v_text, ''), '(' || a_remark || ')');
  end if;
  return nullif(v_text, '');
end
$$;

-- The row of the addresses table for these values: an equal row when there is one, else a new
-- one. Oracle's empty string is null here too, so '' and null name the same value. The house
-- parts keep a type only beside a number.
create or replace procedure bvx_city_address.get_address_id(
  out a_address_id bigint, a_zip_code varchar, a_city_id bigint, a_street_id bigint, a_place_id bigint,
  a_house varchar, a_office varchar, a_custom_address varchar, a_remark varchar,
  a_ht1 bigint, a_hn1 varchar, a_ht2 bigint, a_hn2 varchar, a_ht3 bigint, a_hn3 varchar)
language plpgsql
as $$
declare
  v_zip    varchar := nullif(btrim(a_zip_code), '');
  v_house  varchar := nullif(a_house, '');
  v_office varchar := nullif(a_office, '');
  v_custom varchar := nullif(a_custom_address, '');
  v_remark varchar := nullif(a_remark, '');
  v_hn1    varchar := nullif(a_hn1, '');
  v_hn2    varchar := nullif(a_hn2, '');
  v_hn3    varchar := nullif(a_hn3, '');
  v_ht1    bigint := case when nullif(a_hn1, '') is not null then nullif(a_ht1, 0) end;
  v_ht2    bigint := case when nullif(a_hn2, '') is not null then nullif(a_ht2, 0) end;
  v_ht3    bigint := case when nullif(a_hn3, '') is not null then nullif(a_ht3, 0) end;
  v_city   bigint := nullif(a_city_id, 0);
  v_street bigint := nullif(a_street_id, 0);
  v_place  bigint := nullif(a_place_id, 0);
begin
  if v_custom is not null then
    -- A free-text address is its text only.
    v_zip := null; v_city := null; v_street := null; v_place := null; v_house := null; v_office := null;
    v_remark := null; v_ht1 := null; v_hn1 := null; v_ht2 := null; v_hn2 := null; v_ht3 := null; v_hn3 := null;
  elsif v_zip is null and v_city is null and v_street is null and v_place is null and v_house is null
        and v_office is null and v_remark is null and v_hn1 is null and v_hn2 is null and v_hn3 is null then
    perform raise_application_error(-20001, 'Пустой адрес не сохраняется');
  end if;
  if v_street is not null then
    -- The street decides the city.
    select s.city_id into v_city from streets s where s.street_id = v_street;
    if not found then
      perform raise_application_error(-20001, 'Несуществующая улица: ' || v_street);
    end if;
  end if;

  -- Two sessions storing the same new address get one row.
  perform pg_advisory_xact_lock(hashtext('bvx_city_address.get_address_id'),
                                hashtext(concat_ws(chr(7), v_city, v_street, v_house, v_office, v_custom)));
  select a.address_id into a_address_id
    from addresses a
   where a.city_id is not distinct from v_city and a.street_id is not distinct from v_street
     and a.zip_code is not distinct from v_zip and a.place_id is not distinct from v_place
     and a.house is not distinct from v_house and a.office is not distinct from v_office
     and a.custom_address is not distinct from v_custom and a.remark is not distinct from v_remark
     and a.ht1 is not distinct from v_ht1 and a.hn1 is not distinct from v_hn1
     and a.ht2 is not distinct from v_ht2 and a.hn2 is not distinct from v_hn2
     and a.ht3 is not distinct from v_ht3 and a.hn3 is not distinct from v_hn3
     and a.fias_aoguid is null
   order by a.address_id
   limit 1;
  if a_address_id is not null then
    return;
  end if;

  insert into addresses (zip_code, city_id, street_id, place_id, house, office, custom_address, remark,
                         ht1, hn1, ht2, hn2, ht3, hn3, display_name, city_street_name)
  values (v_zip, v_city, v_street, v_place, v_house, v_office, v_custom, v_remark,
          v_ht1, v_hn1, v_ht2, v_hn2, v_ht3, v_hn3,
          bvx_city_address.format_parts(v_zip, v_city, v_street, v_place, v_house, v_office, v_custom, v_remark,
                                   ', ', 0, 1, 1),
          bvx_fmt.address_path(v_city, v_street, 0, ', '))
  returning address_id into a_address_id;
end
$$;

-- The cities and streets that a search by name (or by id) finds, as rows of one tree: every
-- city on the way up from the cities that qualify, flagged is_fnd where it matches the city
-- text, and the found streets under their cities. A city text matches names that begin with
-- it or hold it right after a blank; without a street text or id no streets are returned (the
-- chooser loads a city's streets when it is opened).
create or replace function bvx_city_address.cities_streets(a_city varchar, a_street varchar, a_city_id bigint,
                                                      a_street_id bigint)
returns table (tree_id varchar, tree_pid varchar, obj_type_level bigint, obj_id bigint, full_name varchar,
               zip_code varchar, is_fnd bigint)
language sql stable
as $$
  with recursive
  found_streets as (
    select s.street_id, s.city_id, s.zip_code from streets s
     where (a_street_id is not null and s.street_id = a_street_id)
        or (a_street_id is null and nullif(a_street, '') is not null
            and (upper(s.name) like upper(a_street) || '%' or upper(s.name) like '% ' || upper(a_street) || '%'))
  ),
  starts as (
    select c.city_id from cities c
     where (a_street_id is null and nullif(a_street, '') is null)
        or c.city_id in (select f.city_id from found_streets f)
  ),
  walk (start_id, city_id, parent_city_id) as (
    select c.city_id, c.city_id, c.parent_city_id from cities c join starts s on s.city_id = c.city_id
    union all
    select w.start_id, c.city_id, c.parent_city_id from walk w join cities c on c.city_id = w.parent_city_id
  ) cycle city_id set is_cycle using path,
  matching as (
    select c.city_id from cities c
     where (a_city_id is not null and c.city_id = a_city_id)
        or (a_city_id is null and (nullif(a_city, '') is null or upper(c.name) like upper(a_city) || '%'
                                   or upper(c.name) like '% ' || upper(a_city) || '%'))
  ),
  qualified as (
    select distinct w.start_id from walk w join matching m on m.city_id = w.city_id where not w.is_cycle
  ),
  shown as (
    select distinct w.city_id from walk w join qualified q on q.start_id = w.start_id where not w.is_cycle
  )
  select 'C' || c.city_id, 'C' || coalesce(c.parent_city_id::varchar, ''), 0::bigint, c.city_id,
         bvx_fmt.city_full_name(c.city_id), c.zip_code,
         case when (a_city_id is not null or nullif(a_city, '') is not null)
                   and c.city_id in (select m.city_id from matching m) then 1 else 0 end::bigint
    from cities c join shown on shown.city_id = c.city_id
  union all
  select 'S' || f.street_id, 'C' || f.city_id, 1::bigint, f.street_id, bvx_fmt.street_full_name(f.street_id),
         f.zip_code, 1::bigint
    from found_streets f where f.city_id in (select q.start_id from qualified q)
  order by 3, 5
$$;

-- An address string as shown: the stored text with its runs of blanks and commas tidied.
create or replace function bvx_fmt.address(a_address_str varchar)
returns varchar
language sql immutable
as $$
  select nullif(btrim(regexp_replace(regexp_replace(a_address_str, '\s+', ' ', 'g'), '\s*,\s*(,\s*)*', ', ', 'g'),
                      ' ,'), '')
$$;

-- The database's text of a stored address string: the row of an id, the fields of the legacy
-- form (eight fields between seven BEL characters), any other text tidied as it stands.
-- a_delim joins the parts (null: ", "); a_skip_zip 1 leaves the index out; a_with_region 1 adds
-- the region; a_with_remark 1 adds the remark in brackets.
create or replace function bvx_fmt.address(a_address_str varchar, a_delim varchar, a_skip_zip bigint,
                                           a_with_region bigint, a_with_remark bigint)
returns varchar
language plpgsql stable
as $$
declare
  v_f varchar[];
  a   addresses%rowtype;
begin
  if nullif(a_address_str, '') is null then
    return null;
  end if;
  if a_address_str ~ '^[+-]?[0-9]{1,18}$' then
    select * into a from addresses where address_id = a_address_str::bigint;
    if not found then
      return null;
    end if;
    if a.fias_aoguid is not null then
      return bvx_address.format_fias(coalesce(nullif(a.zip_code, ''), a.fias_postalcode), a.city_street_name,
                                     a.place_id, coalesce(nullif(a.house, ''), a.fias_house), a.office, a.remark,
                                     a_delim, a_skip_zip, a_with_remark);
    end if;
    return bvx_city_address.format_parts(coalesce(nullif(a.zip_code, ''), a.fias_postalcode), a.city_id, a.street_id,
                                    a.place_id, coalesce(nullif(a.house, ''), a.fias_house), a.office,
                                    a.custom_address, a.remark, a_delim, a_skip_zip, a_with_region, a_with_remark);
  end if;
  v_f := string_to_array(a_address_str, chr(7));
  if cardinality(v_f) >= 8 then
    return bvx_city_address.format_parts(v_f[1], case when v_f[2] ~ '^[0-9]{1,18}$' then v_f[2]::bigint end,
                                    case when v_f[3] ~ '^[0-9]{1,18}$' then v_f[3]::bigint end,
                                    case when v_f[4] ~ '^[0-9]{1,18}$' then v_f[4]::bigint end,
                                    v_f[5], v_f[6], v_f[7], v_f[8], a_delim, a_skip_zip, a_with_region, a_with_remark);
  end if;
  return bvx_fmt.address(a_address_str);
end
$$;
