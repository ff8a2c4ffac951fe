-- The federal address register FIAS as loaded from its published files: the address objects
-- and houses of the loaded regions, and the search over them. The search reads one flat table of
-- streets (or settlements) and houses with their whole text, found by trigrams of that text.

create table if not exists fias_addrobj (
  aoid       varchar(36) primary key,
  aoguid     varchar(36) not null,
  parentguid varchar(36),
  regioncode varchar(2),
  postalcode varchar(6),
  okato      varchar(11),
  oktmo      varchar(11),
  formalname varchar(256) not null,
  shortname  varchar(32),
  aolevel    smallint not null,
  actstatus  smallint not null default 1
);
create index if not exists fias_addrobj_guid_idx on fias_addrobj (aoguid) where actstatus = 1;
create index if not exists fias_addrobj_parent_idx on fias_addrobj (parentguid) where actstatus = 1;

create table if not exists fias_house (
  houseid    varchar(36) primary key,
  houseguid  varchar(36) not null,
  aoguid     varchar(36) not null,
  housenum   varchar(32),
  buildnum   varchar(16),
  strucnum   varchar(16),
  postalcode varchar(6),
  okato      varchar(11),
  oktmo      varchar(11)
);
create index if not exists fias_house_ao_idx on fias_house (aoguid);

-- Districts by their OKATO code (the first five digits).
create table if not exists okato_districts (
  okato varchar(11) primary key,
  name  varchar(256) not null
);

-- One row per searchable street or settlement (houseguid empty) and per house.
create table if not exists fias_search_rows (
  fias_search_row_id bigserial primary key,
  aoguid       varchar(36) not null,
  aoids        varchar(1000),
  houseguid    varchar(36),
  houseid      varchar(36),
  regioncode   varchar(2),
  postalcode   varchar(6),
  okato        varchar(11),
  oktmo        varchar(11),
  region_name  varchar(300),
  city_name    varchar(1000),
  street_name  varchar(300),
  house_name   varchar(100),
  display_name varchar(2000),
  search_name  varchar(2000) not null,
  ht1 bigint, hn1 varchar(32), ht2 bigint, hn2 varchar(32), ht3 bigint, hn3 varchar(32),
  house_no     bigint -- the leading number of the house, for the order 2 before 10
);
create index if not exists fias_search_rows_trgm on fias_search_rows using gin (search_name gin_trgm_ops);
create index if not exists fias_search_rows_postal_idx on fias_search_rows (postalcode varchar_pattern_ops);

create or replace function bvx_fias.okato_name(a_okato varchar)
returns varchar
language sql stable
as $$
  select d.name from okato_districts d where d.okato = left(a_okato, 5)
$$;

-- A house of the register as the three parts of an address, each part of its own group (1 house,
-- 2 building, 3 letter) as the address editor shows them: the building part is the corps, else
-- the structure; a structure beside a corps takes the third part as a structure, never as a letter.
insert into house_types (house_type_id, name, short_name, group_id) values (6, 'Строение', 'стр.', 3)
on conflict do nothing;

create or replace function bvx_fias.fias_house_parts(a_housenum varchar, a_buildnum varchar, a_strucnum varchar,
  out ht1 bigint, out hn1 varchar, out ht2 bigint, out hn2 varchar, out ht3 bigint, out hn3 varchar)
language sql immutable
as $$
  select case when nullif(a_housenum, '') is not null then 1 end, nullif(a_housenum, ''),
         case when nullif(a_buildnum, '') is not null then 3 when nullif(a_strucnum, '') is not null then 4 end,
         coalesce(nullif(a_buildnum, ''), nullif(a_strucnum, '')),
         case when nullif(a_buildnum, '') is not null and nullif(a_strucnum, '') is not null then 6 end,
         case when nullif(a_buildnum, '') is not null then nullif(a_strucnum, '') end
$$;

-- Rows built before put a structure in the letter's part: a lone one moves to the building's
-- part, in the search rows and in the register's copy of the addresses made from them.
update fias_search_rows set ht2 = 4, hn2 = hn3, ht3 = null, hn3 = null
 where ht3 = 4 and hn2 is null;
update fias_search_rows set ht3 = 6 where ht3 = 4 and ht2 = 3;
update addresses a set fias_ht2 = 4, fias_hn2 = fias_hn3, fias_ht3 = null, fias_hn3 = null
 where a.fias_ht3 = 4 and a.fias_hn2 is null;
update addresses a set fias_ht3 = 6 where a.fias_ht3 = 4 and a.fias_ht2 = 3;

-- The flat search rows made again from the loaded register: the loader of the register's files
-- (the schema's owner) calls it after a load; the staff only read, and may not call it.
create or replace procedure bvx_fias.fias_rebuild_search()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  truncate fias_search_rows;
  -- The chain of each actual object up to its region: levels 1 region, 2-6 areas, cities and
  -- settlements, 7 and over streets. The objects' rows then give the houses their chains.
  insert into fias_search_rows (aoguid, aoids, regioncode, postalcode, okato, oktmo, region_name, city_name,
                                street_name, display_name, search_name)
  with recursive up as (
    select a.aoguid as start_guid, a.parentguid, a.aolevel, a.formalname, a.shortname, a.aoid, 1 as depth
      from fias_addrobj a where a.actstatus = 1 and a.aolevel >= 4
    union all
    select up.start_guid, p.parentguid, p.aolevel, p.formalname, p.shortname, p.aoid, up.depth + 1
      from up join fias_addrobj p on p.aoguid = up.parentguid and p.actstatus = 1
     where up.depth < 12
  ),
  chain as (
    select u.start_guid,
           string_agg(u.aoid, ',' order by u.depth desc) as aoids,
           min(u.shortname || ' ' || u.formalname) filter (where u.aolevel = 1) as region_name,
           string_agg(u.shortname || ' ' || u.formalname, ', ' order by u.depth desc)
             filter (where u.aolevel between 2 and 6) as towns,
           -- A city that is a region of its own (Moscow) is its streets' city.
           min(u.shortname || ' ' || u.formalname) filter (where u.aolevel = 1 and u.shortname = 'г') as region_city
      from up u group by u.start_guid
  ),
  objs as (
    select o.aoguid, o.regioncode, o.postalcode, o.okato, o.oktmo, ch.aoids, ch.region_name,
           coalesce(ch.towns, ch.region_city) as city_name,
           case when o.aolevel >= 7 then o.shortname || ' ' || o.formalname end as street_name
      from fias_addrobj o join chain ch on ch.start_guid = o.aoguid
     where o.actstatus = 1 and o.aolevel >= 4
  )
  select c.aoguid, c.aoids, c.regioncode, c.postalcode, c.okato, c.oktmo, c.region_name, c.city_name,
         c.street_name, concat_ws(', ', c.city_name, c.street_name),
         upper(concat_ws(' ', c.region_name, c.city_name, c.street_name))
    from objs c;
  analyze fias_search_rows;

  insert into fias_search_rows (aoguid, aoids, houseguid, houseid, regioncode, postalcode, okato, oktmo,
                                region_name, city_name, street_name, house_name, display_name, search_name,
                                ht1, hn1, ht2, hn2, ht3, hn3, house_no)
  select c.aoguid, c.aoids, h.houseguid, h.houseid, c.regioncode, coalesce(h.postalcode, c.postalcode),
         coalesce(h.okato, c.okato), coalesce(h.oktmo, c.oktmo), c.region_name, c.city_name, c.street_name,
         x.house_name, concat_ws(', ', c.city_name, c.street_name, x.house_name),
         upper(concat_ws(' ', c.region_name, c.city_name, c.street_name, x.house_name)),
         p.ht1, p.hn1, p.ht2, p.hn2, p.ht3, p.hn3,
         nullif(substring(h.housenum from '^[0-9]{1,15}'), '')::bigint
    from fias_house h
    join fias_search_rows c on c.aoguid = h.aoguid and c.houseguid is null
   cross join lateral (
     select concat_ws(' ', 'д. ' || nullif(h.housenum, ''), 'корп. ' || nullif(h.buildnum, ''),
                      'стр. ' || nullif(h.strucnum, '')) as house_name) x
   cross join lateral bvx_fias.fias_house_parts(h.housenum, h.buildnum, h.strucnum) p;
  analyze fias_search_rows;
end
$$;
revoke execute on procedure bvx_fias.fias_rebuild_search() from public, brovix_staff;

-- The words of a search text, upper case; blanks, commas and dots part them.
create or replace function bvx_fias.fias_words(a_text varchar)
returns varchar[]
language sql immutable
as $$
  select coalesce(array_agg(w), '{}'::varchar[])
    from regexp_split_to_table(upper(trim(coalesce(a_text, ''))), '[[:space:],.]+') w
   where w <> ''
$$;

-- A word as a LIKE pattern that finds it anywhere: its own wildcards are plain characters.
create or replace function bvx_fias.fias_like(a_word varchar)
returns varchar
language sql immutable
as $$
  select '%' || replace(replace(replace(a_word, '\', '\\'), '%', '\%'), '_', '\_') || '%'
$$;

-- The matches of a search: a simple search text (every word somewhere in the whole text), or
-- the extended fields (index from the start, city, street and house words in their own parts).
-- Only searches that name something are run; the rows come ordered by their text, a_limit at most.
create or replace function bvx_fias.addr_fias_search(a_search_str varchar, a_postalcode varchar, a_city varchar,
                                                        a_street varchar, a_house varchar, a_limit bigint)
returns table (aoguid varchar, aoids varchar, houseguid varchar, houseid varchar, search_name varchar,
               regioncode varchar, postalcode varchar, okato varchar, oktmo varchar, okato_name varchar,
               region_name varchar, city_name varchar, street_name varchar, house_name varchar,
               display_name varchar, ht1 bigint, hn1 varchar, ht2 bigint, hn2 varchar, ht3 bigint, hn3 varchar)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_words varchar[] := bvx_fias.fias_words(a_search_str);
  v_city  varchar[] := bvx_fias.fias_words(a_city);
  v_street varchar[] := bvx_fias.fias_words(a_street);
  v_house varchar[] := bvx_fias.fias_words(a_house);
  v_zip   varchar := nullif(trim(coalesce(a_postalcode, '')), '');
  v_where varchar := '';
  v_w     varchar;
begin
  if cardinality(v_words) + cardinality(v_city) + cardinality(v_street) + cardinality(v_house) = 0
     and v_zip is null then
    return;
  end if;
  -- Each word is its own condition, so that the trigram index serves all of them together.
  -- A word of six digits is a postal index; every other word is part of the text.
  foreach v_w in array v_words loop
    if v_w ~ '^[0-9]{6}$' then
      v_where := v_where || format(' and r.postalcode = %L', v_w);
    else
      v_where := v_where || format(' and r.search_name like %L', bvx_fias.fias_like(v_w));
      -- A number is found at the start of a word: "12" is house 12 or 120, never 112.
      if v_w ~ '^[0-9]' then
        v_where := v_where || format(' and ('' '' || r.search_name) like %L', '% ' || substr(bvx_fias.fias_like(v_w), 2));
      end if;
    end if;
  end loop;
  foreach v_w in array v_city loop
    v_where := v_where || format(' and upper(r.city_name) like %L and r.search_name like %1$L',
                                 bvx_fias.fias_like(v_w));
  end loop;
  foreach v_w in array v_street loop
    v_where := v_where || format(' and upper(r.street_name) like %L and r.search_name like %1$L',
                                 bvx_fias.fias_like(v_w));
  end loop;
  foreach v_w in array v_house loop
    v_where := v_where || format(' and upper(r.house_name) like %L and r.search_name like %1$L',
                                 bvx_fias.fias_like(v_w))
               || format(' and ('' '' || upper(r.house_name)) like %L', '% ' || substr(bvx_fias.fias_like(v_w), 2));
  end loop;
  if v_zip is not null then
    v_where := v_where || format(' and r.postalcode like %L',
                                 replace(replace(replace(v_zip, '\', '\\'), '%', '\%'), '_', '\_') || '%');
  end if;
  return query execute
    'select r.aoguid, r.aoids, r.houseguid, r.houseid, r.search_name, r.regioncode, r.postalcode, r.okato,'
    || ' r.oktmo, bvx_fias.okato_name(r.okato), r.region_name, r.city_name, r.street_name, r.house_name,'
    || ' r.display_name, r.ht1, r.hn1, r.ht2, r.hn2, r.ht3, r.hn3'
    || ' from fias_search_rows r where true' || v_where
    || ' order by r.city_name, r.street_name nulls first, r.houseguid is not null, r.house_no nulls first,'
    || ' r.house_name, r.fias_search_row_id limit ' || greatest(coalesce(a_limit, 500), 1)::bigint;
end
$$;

-- The row of the addresses table for an address on a FIAS object (and house): an equal row when
-- there is one, else a new one. The register gives the index, the house and the texts; what the
-- caller sends beside them (index, house parts) is what the user typed over the register's.
-- An object or house that the loaded register does not hold is refused.
create or replace procedure bvx_fias.get_address_id_fias(
  out a_address_id bigint, a_fias_aoguid varchar, a_fias_aoids varchar, a_fias_houseguid varchar,
  a_fias_houseid varchar, a_zip_code varchar, a_house varchar, a_place_id bigint, a_office varchar,
  a_remark varchar, a_ht1 bigint, a_hn1 varchar, a_ht2 bigint, a_hn2 varchar, a_ht3 bigint, a_hn3 varchar)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_guid   varchar := nullif(btrim(a_fias_aoguid), '');
  v_hguid  varchar := nullif(btrim(a_fias_houseguid), '');
  v_zip    varchar := nullif(btrim(a_zip_code), '');
  v_house  varchar := nullif(a_house, '');
  v_office varchar := nullif(a_office, '');
  v_remark varchar := nullif(a_remark, '');
  v_place  bigint := nullif(a_place_id, 0);
  v_hn1    varchar := nullif(a_hn1, '');
  v_hn2    varchar := nullif(a_hn2, '');
  v_hn3    varchar := nullif(a_hn3, '');
  v_ht1    bigint := case when nullif(a_hn1, '') is not null then nullif(a_ht1, 0) end;
  v_ht2    bigint := case when nullif(a_hn2, '') is not null then nullif(a_ht2, 0) end;
  v_ht3    bigint := case when nullif(a_hn3, '') is not null then nullif(a_ht3, 0) end;
  o        fias_search_rows%rowtype;
  h        fias_search_rows%rowtype;
  v_postal varchar;
  v_names  varchar;
begin
  if v_guid is null then
    perform raise_application_error(-20001, 'Не указан объект ФИАС');
  end if;
  select * into o from fias_search_rows r where r.aoguid = v_guid and r.houseguid is null
   order by r.fias_search_row_id limit 1;
  if not found then
    perform raise_application_error(-20001, 'Несуществующий объект ФИАС: ' || v_guid);
  end if;
  if v_hguid is not null then
    select * into h from fias_search_rows r where r.aoguid = v_guid and r.houseguid = v_hguid
     order by r.fias_search_row_id limit 1;
    if not found then
      perform raise_application_error(-20001, 'Несуществующий дом ФИАС: ' || v_hguid);
    end if;
  end if;
  v_postal := coalesce(h.postalcode, o.postalcode);
  if v_zip is not distinct from v_postal then
    v_zip := null; -- the register's index applies
  end if;
  -- A city that is a region of its own (Moscow) is named once.
  v_names := concat_ws(', ', o.region_name, case when o.city_name is distinct from o.region_name then o.city_name end,
                       o.street_name);

  perform pg_advisory_xact_lock(hashtext('bvx_fias.get_address_id_fias'),
                                hashtext(concat_ws(chr(7), v_guid, v_hguid, v_house, v_office)));
  select a.address_id into a_address_id
    from addresses a
   where a.fias_aoguid = v_guid and a.fias_houseguid is not distinct from v_hguid
     and a.zip_code is not distinct from v_zip and a.place_id is not distinct from v_place
     and a.house is not distinct from v_house and a.office is not distinct from v_office
     and a.remark is not distinct from v_remark
     and a.ht1 is not distinct from v_ht1 and a.hn1 is not distinct from v_hn1
     and a.ht2 is not distinct from v_ht2 and a.hn2 is not distinct from v_hn2
     and a.ht3 is not distinct from v_ht3 and a.hn3 is not distinct from v_hn3
     and a.custom_address is null
   order by a.address_id
   limit 1;
  if a_address_id is not null then
    return;
  end if;

  insert into addresses (zip_code, place_id, house, office, remark, ht1, hn1, ht2, hn2, ht3, hn3,
                         fias_aoguid, fias_aoids, fias_houseguid, fias_houseid, fias_postalcode, fias_house,
                         fias_ht1, fias_hn1, fias_ht2, fias_hn2, fias_ht3, fias_hn3, display_name, city_street_name)
  values (v_zip, v_place, v_house, v_office, v_remark, v_ht1, v_hn1, v_ht2, v_hn2, v_ht3, v_hn3,
          v_guid, coalesce(o.aoids, nullif(a_fias_aoids, '')), v_hguid, h.houseid, v_postal, h.house_name,
          h.ht1, h.hn1, h.ht2, h.hn2, h.ht3, h.hn3,
          bvx_address.format_fias(coalesce(v_zip, v_postal), v_names, v_place, coalesce(v_house, h.house_name),
                                  v_office, v_remark, ', ', 0, 1),
          v_names)
  returning address_id into a_address_id;
end
$$;

grant execute on function bvx_fias.okato_name(varchar) to brovix_staff;
grant execute on function bvx_fias.fias_words(varchar) to brovix_staff;
grant execute on function bvx_fias.addr_fias_search(varchar, varchar, varchar, varchar, varchar, bigint)
  to brovix_staff;
