-- The address classifier KLADR: the raw rows of its published files, split into one buffer of
-- objects by level, and the transfer of a region's buffer into the own address directories.
-- The programs hand the rows of a region over as arrays; every step is one statement over the set.

create schema if not exists bvx_kladr;
grant usage on schema bvx_kladr to brovix_staff;

-- The regions offered for import.
create table if not exists kladr_regions_ref (
  code varchar(2) primary key,
  name varchar(256) not null
);

-- The raw classifier rows. The codes of the three files differ in length (13 objects, 17 streets,
-- 19 houses), so one key keeps them apart. lvl: 0 regions, areas, cities and towns; 1 streets;
-- 2 houses.
create table if not exists kladr (
  code   varchar(19) primary key,
  name   varchar(1000),
  socr   varchar(32),
  ind    varchar(6),
  gninmb varchar(4),
  uno    varchar(4),
  ocatd  varchar(11),
  korp   varchar(32),
  status varchar(1),
  lvl    smallint not null default 0 check (lvl in (0, 1, 2)),
  -- after a transfer: '1' inserted, '2' found in the directories, '0' not transferred (error)
  res       varchar(1),
  error     varchar(2000),
  brovix_id bigint
);
create index if not exists kladr_region_idx on kladr (substr(code, 1, 2));
-- The transfer reads a region level by level.
create index if not exists kladr_region_lvl_idx on kladr (substr(code, 1, 2), lvl);

-- The buffer level of a raw row (0 when it is no actual object): settlements by the first part
-- of their code that is not zero, streets and houses by their file; an object with actuality
-- digits other than "00" is a former one.
create or replace function bvx_kladr.object_level(a_code varchar, a_lvl bigint)
returns smallint
language sql immutable
as $$
  select case
    when a_code !~ '^[0-9]+$' or length(a_code) <> case a_lvl when 0 then 13 when 1 then 17 else 19 end then 0
    when a_lvl < 2 and right(a_code, 2) <> '00' then 0
    when a_lvl = 2 then 6
    when a_lvl = 1 then 5
    when substr(a_code, 3, 9) = '000000000' then 1
    when substr(a_code, 6, 6) = '000000' then 2
    when substr(a_code, 9, 3) = '000' then 3
    else 4 end::smallint
$$;

-- The buffer: the actual objects of the raw rows with the parts of their codes, read straight
-- from the raw rows so that a load writes each row once.
-- level: 1 region, 2 area, 3 city, 4 town, 5 street, 6 house.
create or replace view kladr_objects as
select k.code, bvx_kladr.object_level(k.code, k.lvl) as level, substr(k.code, 1, 2) as rgn,
       substr(k.code, 3, 3) as area, substr(k.code, 6, 3) as city, substr(k.code, 9, 3) as town,
       case when k.lvl > 0 then substr(k.code, 12, 4) else '0000' end as street,
       case when k.lvl = 2 then substr(k.code, 16, 4) else '0000' end as house,
       k.name, k.socr, k.ind, k.ocatd, k.korp, k.res, k.error, k.brovix_id
  from kladr k
 where bvx_kladr.object_level(k.code, k.lvl) > 0;

-- The transfer finds what the directories already hold by the classifier code, the lowest id
-- of a code straight from the index (with the code alone, min(id) walks the primary key).
drop index if exists cities_kladr_code_idx;
drop index if exists streets_kladr_code_idx;
drop index if exists houses_kladr_code_idx;
create index if not exists cities_kladr_code_id_idx on cities (kladr_code, city_id);
create index if not exists streets_kladr_code_id_idx on streets (kladr_code, street_id);
create index if not exists houses_kladr_code_id_idx on houses (kladr_code, house_id);

-- The rows of one region read from one file: only the rows of that region are kept, a row whose
-- code the table already holds is skipped. Gives the number of rows skipped.
create or replace function bvx_kladr.load_rows(a_region varchar, a_lvl bigint, a_name varchar[], a_socr varchar[],
                                               a_code varchar[], a_ind varchar[], a_gninmb varchar[],
                                               a_uno varchar[], a_ocatd varchar[], a_korp varchar[],
                                               a_status varchar[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_skipped bigint;
begin
  perform bvx_rights.check('kladr_import', 'C');
  if a_lvl is null or a_lvl not in (0, 1, 2) then
    perform raise_application_error(-20910, 'Неизвестный файл классификатора');
  end if;
  with given as (
    select nullif(r.name, '') as name, nullif(r.socr, '') as socr, trim(r.code) as code, nullif(r.ind, '') as ind,
           nullif(r.gninmb, '') as gninmb, nullif(r.uno, '') as uno, nullif(r.ocatd, '') as ocatd,
           nullif(r.korp, '') as korp, nullif(r.status, '') as status
      from unnest(a_name, a_socr, a_code, a_ind, a_gninmb, a_uno, a_ocatd, a_korp, a_status)
             r(name, socr, code, ind, gninmb, uno, ocatd, korp, status)
     where left(trim(r.code), 2) = a_region
  ), added as (
    insert into kladr (name, socr, code, ind, gninmb, uno, ocatd, korp, status, lvl)
    select g.name, g.socr, g.code, g.ind, g.gninmb, g.uno, g.ocatd, g.korp, g.status, a_lvl from given g
    on conflict (code) do nothing
    returning 1
  )
  select (select count(*) from given) - (select count(*) from added) into v_skipped;
  return v_skipped;
end
$$;

-- The raw rows and the buffer of the regions, before a fresh import of them.
create or replace procedure bvx_kladr.clear_regions(a_regions varchar[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('kladr_import', 'C');
  delete from kladr where substr(code, 1, 2) = any(a_regions);
end
$$;

-- The buffer of the regions as the raw rows give it; with a_clear the marks of an earlier
-- transfer are dropped. Gives the number of objects.
create or replace function bvx_kladr.import_all_objects(a_regions varchar[], a_clear boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_count bigint;
begin
  perform bvx_rights.check('kladr_import', 'C');
  if a_clear then
    update kladr set res = null, error = null, brovix_id = null
     where substr(code, 1, 2) = any(a_regions) and res is not null;
  end if;
  select count(*) into v_count from kladr_objects o where o.rgn = any(a_regions);
  return v_count;
end
$$;

-- Every region the raw rows hold, split again into the buffer. The buffer is read from the raw
-- rows, so this only counts the objects; kept for the whole-classifier window's menu.
create or replace function bvx_kladr.import_all_objects()
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('kladr_import', 'C');
  return (select count(*) from kladr_objects);
end
$$;

-- The code of the object's parent in the buffer: a house's street (or its settlement when it
-- has no street), a street's settlement, a settlement's nearest higher part that is not zero.
create or replace function bvx_kladr.parent_code(a_level bigint, a_rgn varchar, a_area varchar, a_city varchar,
                                                 a_town varchar, a_street varchar)
returns varchar
language sql immutable
as $$
  select case
    when a_level = 6 and a_street <> '0000' then a_rgn || a_area || a_city || a_town || a_street || '00'
    when a_level >= 5 then a_rgn || a_area || a_city || a_town || '00'
    when a_level = 4 and a_city <> '000' then a_rgn || a_area || a_city || '00000'
    when a_level >= 3 and a_area <> '000' then a_rgn || a_area || '00000000'
    when a_level >= 2 then a_rgn || '00000000000'
  end
$$;

-- The buffer of the regions transferred into the directories: regions, areas, cities and towns
-- become nested cities, streets their streets, houses the houses of a street (or of a city for a
-- house without street). An object is found by its classifier code, else by parent, name and
-- type (res "2"), else inserted (res "1"); one whose parent did not transfer stays out with
-- res "0" and the reason. A second run finds everything. Gives the counters per level.
-- Each level is one statement over its set: the objects with their parent's directory row, their
-- match and a new id, the insert of the new ones, and one update of the buffer with every result.
create or replace function bvx_kladr.import_kladr_objects_to_brovix(a_regions varchar[])
returns table (level bigint, found bigint, inserted bigint, failed bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_level int;
  v_found bigint;
  v_inserted bigint;
  v_failed bigint;
  v_country bigint := (select min(country_id) from countries where country_id = 643);
  v_levels bigint[] := '{}';
  v_founds bigint[] := '{}';
  v_inserts bigint[] := '{}';
  v_fails bigint[] := '{}';
begin
  perform bvx_rights.check('kladr_import', 'C');
  -- Statistics taken before the regions' rows came (an empty table, or only rolled-back loads)
  -- make every level look like one row, and the planner then loops over the whole set per row.
  if (select c.reltuples from pg_class c where c.oid = 'kladr'::regclass)
     < (select count(*) from kladr k where substr(k.code, 1, 2) = any(a_regions)) then
    analyze kladr;
  end if;
  update kladr k set res = null, error = null, brovix_id = null
   where substr(k.code, 1, 2) = any(a_regions) and (k.res is not null or k.brovix_id is not null);

  for v_level in 1 .. 6 loop
    -- r: every object of the level with its parent's directory row, its match, and the id it
    -- gets when it is new (drawn here, so that no result has to be joined back to the insert).
    -- The inner select stays a subquery (offset 0), so that each match is looked up once.
    if v_level <= 4 then
      with r as (
        select o.*, case when not o.orphan and not o.unnamed and o.match_id is null then nextval('cities_seq') end as new_id
          from (select k.code, k.name, k.ocatd, k.ind, p.brovix_id as parent_id, ty.id as type_id,
                       pc.country_id as parent_country,
                       (v_level > 1 and p.brovix_id is null) as orphan,
                       coalesce(trim(k.name), '') = '' as unnamed,
                       coalesce((select min(c.city_id) from cities c where c.kladr_code = k.code),
                                (select min(c.city_id) from cities c
                                  where c.kladr_code is null and c.name = k.name
                                    and c.parent_city_id is not distinct from p.brovix_id
                                    and c.city_type_id is not distinct from ty.id)) as match_id
                  from kladr k
                  left join kladr p
                    on v_level > 1
                   and p.code = bvx_kladr.parent_code(v_level, substr(k.code, 1, 2), substr(k.code, 3, 3),
                                                      substr(k.code, 6, 3), substr(k.code, 9, 3), '0000')
                  left join (
                    -- A settlement's type by its abbreviation: the type's own one or its short name
                    -- (with or without the dot); the lowest id wins.
                    select t.key, min(t.id) as id
                      from (select upper(c.socr) as key, c.city_type_id as id from city_types c where c.socr is not null
                            union all
                            select upper(c.short_name), c.city_type_id from city_types c where c.short_name is not null
                            union all
                            select upper(left(c.short_name, -1)), c.city_type_id from city_types c
                             where c.short_name like '%.') t
                     group by t.key) ty on ty.key = upper(k.socr)
                  left join cities pc on pc.city_id = p.brovix_id
                 where substr(k.code, 1, 2) = any(a_regions) and k.lvl = 0
                   and bvx_kladr.object_level(k.code, 0) = v_level
                 offset 0) o
      ), ins as (
        insert into cities (city_id, name, country_id, kladr_code, okato_code, zip_code, city_type_id, parent_city_id)
        select r.new_id, r.name, coalesce(r.parent_country, v_country), r.code, r.ocatd, r.ind, r.type_id, r.parent_id
          from r where r.new_id is not null
      ), upd as (
        update kladr k
           set res = case when r.orphan or r.unnamed then '0' when r.match_id is not null then '2' else '1' end,
               error = case when r.orphan then 'Не перенесён вышестоящий объект'
                            when r.unnamed then 'Пустое наименование' end,
               brovix_id = case when not r.orphan and not r.unnamed then coalesce(r.match_id, r.new_id) end
          from r
         where k.code = r.code
        returning k.res
      )
      select count(*) filter (where u.res = '2'), count(*) filter (where u.res = '1'), count(*) filter (where u.res = '0')
        into v_found, v_inserted, v_failed from upd u;
    elsif v_level = 5 then
      with r as (
        select o.*, case when not o.orphan and not o.unnamed and o.match_id is null then nextval('streets_seq') end as new_id
          from (select k.code, k.name, k.ocatd, k.ind, p.brovix_id as parent_id, ty.id as type_id,
                       p.brovix_id is null as orphan, coalesce(trim(k.name), '') = '' as unnamed,
                       -- Looked up by the index: a join to the directory's rows can turn into a
                       -- scan of them per object when their statistics are stale.
                       coalesce((select min(s.street_id) from streets s where s.kladr_code = k.code),
                                (select min(t.street_id) from streets t
                                  where t.kladr_code is null and t.city_id = p.brovix_id and t.name = k.name
                                    and t.street_type_id is not distinct from ty.id)) as match_id
                  from kladr k
                  left join kladr p on p.code = substr(k.code, 1, 11) || '00'
                  left join (
                    select t.key, min(t.id) as id
                      from (select upper(c.socr) as key, c.street_type_id as id from street_types c where c.socr is not null
                            union all
                            select upper(c.short_name), c.street_type_id from street_types c where c.short_name is not null
                            union all
                            select upper(left(c.short_name, -1)), c.street_type_id from street_types c
                             where c.short_name like '%.') t
                     group by t.key) ty on ty.key = upper(k.socr)
                 where substr(k.code, 1, 2) = any(a_regions) and k.lvl = 1
                   and bvx_kladr.object_level(k.code, 1) = 5
                 offset 0) o
      ), ins as (
        insert into streets (street_id, name, city_id, kladr_code, okato_code, zip_code, street_type_id)
        select r.new_id, r.name, r.parent_id, r.code, r.ocatd, r.ind, r.type_id from r where r.new_id is not null
      ), upd as (
        update kladr k
           set res = case when r.orphan or r.unnamed then '0' when r.match_id is not null then '2' else '1' end,
               error = case when r.orphan then 'Не перенесён населённый пункт улицы'
                            when r.unnamed then 'Пустое наименование' end,
               brovix_id = case when not r.orphan and not r.unnamed then coalesce(r.match_id, r.new_id) end
          from r
         where k.code = r.code
        returning k.res
      )
      select count(*) filter (where u.res = '2'), count(*) filter (where u.res = '1'), count(*) filter (where u.res = '0')
        into v_found, v_inserted, v_failed from upd u;
    else
      with r as (
        select o.*, case when not o.orphan and not o.unnamed and o.match_id is null then nextval('houses_seq') end as new_id
          from (select k.code, k.name, k.ocatd, k.ind, p.brovix_id as parent_id,
                       -- A house hangs on its street, or on its settlement when it has none.
                       substr(k.code, 12, 4) <> '0000' as on_street,
                       p.brovix_id is null as orphan, coalesce(trim(k.name), '') = '' as unnamed,
                       (select min(h.house_id) from houses h where h.kladr_code = k.code) as match_id
                  from kladr k
                  left join kladr p
                    on p.code = case when substr(k.code, 12, 4) <> '0000' then substr(k.code, 1, 15) || '00'
                                     else substr(k.code, 1, 11) || '00' end
                 where substr(k.code, 1, 2) = any(a_regions) and k.lvl = 2
                   and bvx_kladr.object_level(k.code, 2) = 6
                 offset 0) o
      ), ins as (
        insert into houses (house_id, name, street_id, city_id, okato_code, kladr_code, zip_code)
        select r.new_id, left(r.name, 128), case when r.on_street then r.parent_id end,
               case when not r.on_street then r.parent_id end, r.ocatd, r.code, r.ind
          from r where r.new_id is not null
      ), upd as (
        update kladr k
           set res = case when r.orphan or r.unnamed then '0' when r.match_id is not null then '2' else '1' end,
               error = case when r.orphan then 'Не перенесена улица или населённый пункт дома'
                            when r.unnamed then 'Пустое наименование' end,
               brovix_id = case when not r.orphan and not r.unnamed then coalesce(r.match_id, r.new_id) end
          from r
         where k.code = r.code
        returning k.res
      )
      select count(*) filter (where u.res = '2'), count(*) filter (where u.res = '1'), count(*) filter (where u.res = '0')
        into v_found, v_inserted, v_failed from upd u;
    end if;
    if v_found + v_inserted + v_failed > 0 then
      v_levels := v_levels || v_level::bigint;
      v_founds := v_founds || v_found;
      v_inserts := v_inserts || v_inserted;
      v_fails := v_fails || v_failed;
    end if;
  end loop;
  return query select * from unnest(v_levels, v_founds, v_inserts, v_fails);
end
$$;

grant select on kladr_objects to brovix_staff;
-- The buffer object of a full classifier code, given with or without its actuality digits: its
-- row (the raw code, the buffer's key) and its level (0 region, 1 area, 2 city, 3 town, 4 street,
-- 5 house); no row when the buffer holds none. The exact code wins over one completed by "00".
create or replace function bvx_kladr.find_kladr_object_row(a_full_code varchar)
returns table (obj_row_id varchar, obj_type bigint)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with given as (select regexp_replace(coalesce(a_full_code, ''), '\s', '', 'g') as code)
  select o.code::varchar, (o.level - 1)::bigint
    from given g
    join kladr_objects o on o.code = g.code or (length(g.code) in (11, 15) and o.code = g.code || '00')
   where g.code ~ '^[0-9]+$'
   order by o.code = g.code desc
   limit 1
$$;

create or replace procedure bvx_kladr.find_kladr_object(a_full_code varchar, inout a_obj_row_id varchar,
                                                        inout a_obj_type bigint)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  a_obj_row_id := null;
  a_obj_type := null;
  select f.obj_row_id, f.obj_type into a_obj_row_id, a_obj_type from bvx_kladr.find_kladr_object_row(a_full_code) f;
end
$$;

grant execute on function bvx_kladr.load_rows(varchar, bigint, varchar[], varchar[], varchar[], varchar[], varchar[],
                                              varchar[], varchar[], varchar[], varchar[]) to brovix_staff;
grant execute on procedure bvx_kladr.clear_regions(varchar[]) to brovix_staff;
grant execute on function bvx_kladr.import_all_objects(varchar[], boolean) to brovix_staff;
grant execute on function bvx_kladr.object_level(varchar, bigint) to brovix_staff;
grant execute on function bvx_kladr.parent_code(bigint, varchar, varchar, varchar, varchar, varchar) to brovix_staff;
grant execute on function bvx_kladr.import_kladr_objects_to_brovix(varchar[]) to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Справочники'
  from (values ('Импорт КЛАДР', 'kladr_import', 'C'),
               ('Иерархия КЛАДР', 'kladr_hierarhy', 'B')) as v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
grant execute on function bvx_kladr.find_kladr_object_row(varchar) to brovix_staff;
grant execute on procedure bvx_kladr.find_kladr_object(varchar, varchar, bigint) to brovix_staff;
