-- The classifier buffer by level: one view per level (regions, areas, cities, towns, streets,
-- houses) over the buffer, each with its own code and the codes of every higher level, keyed by
-- the raw code (row_id). New houses of the buffer are written through bvx_kladr.save_house.

-- The lists of the linked browser read a level by its higher codes.
create index if not exists kladr_level_codes_idx
  on kladr (substr(code, 1, 2), substr(code, 3, 3), substr(code, 6, 3), substr(code, 9, 3), lvl);

create or replace view kladr_regions as
select o.code as row_id, o.rgn as code, o.rgn as rgn_code, o.name, o.socr, o.ind, o.ocatd, o.code as full_code,
       o.res, o.error, c.all_recs, c.success_recs, c.error_recs
  from kladr_objects o
  left join lateral (
    -- The counters of the region's last transfer; none before one.
    select nullif(count(*) filter (where k.res is not null), 0) as all_recs,
           case when count(k.res) > 0 then count(*) filter (where k.res in ('1', '2')) end as success_recs,
           case when count(k.res) > 0 then count(*) filter (where k.res = '0') end as error_recs
      from kladr k where substr(k.code, 1, 2) = o.rgn) c on true
 where o.level = 1;

create or replace view kladr_areas as
select o.code as row_id, o.area as code, o.rgn as rgn_code, o.name, o.socr, o.ind, o.ocatd, o.code as full_code,
       o.res, o.error
  from kladr_objects o where o.level = 2;

create or replace view kladr_cities as
select o.code as row_id, o.city as code, o.rgn as rgn_code, o.area as area_code, o.name, o.socr, o.ind, o.ocatd,
       o.code as full_code, o.res, o.error
  from kladr_objects o where o.level = 3;

create or replace view kladr_towns as
select o.code as row_id, o.town as code, o.rgn as rgn_code, o.area as area_code, o.city as city_code, o.name,
       o.socr, o.ind, o.ocatd, o.code as full_code, o.res, o.error
  from kladr_objects o where o.level = 4;

create or replace view kladr_streets as
select o.code as row_id, o.street as code, o.rgn as rgn_code, o.area as area_code, o.city as city_code,
       o.town as town_code, o.name, o.socr, o.ind, o.ocatd, o.code as full_code, o.res, o.error
  from kladr_objects o where o.level = 5;

create or replace view kladr_houses as
select o.code as row_id, o.house as code, o.rgn as rgn_code, o.area as area_code, o.city as city_code,
       o.town as town_code, o.street as street_code, o.name, o.socr, o.korp, o.ind, o.ocatd, o.code as full_code,
       o.res, o.error
  from kladr_objects o where o.level = 6;

grant select on kladr_regions, kladr_areas, kladr_cities, kladr_towns, kladr_streets, kladr_houses to brovix_staff;
grant execute on function bvx_kladr.import_all_objects() to brovix_staff;

-- A house of the buffer: a new one (a_row_id null) under the given codes with its own four-digit
-- code, or the data of an existing one (its codes stay). Gives the row id.
create or replace function bvx_kladr.save_house(a_row_id varchar, a_rgn varchar, a_area varchar, a_city varchar,
                                                a_town varchar, a_street varchar, a_code varchar, a_name varchar,
                                                a_socr varchar, a_korp varchar, a_ind varchar, a_ocatd varchar)
returns varchar
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_code varchar;
begin
  perform bvx_rights.check('kladr_import', 'C');
  if coalesce(trim(a_name), '') = '' then
    perform raise_application_error(-20929, 'Укажите наименование дома');
  end if;
  if a_row_id is not null then
    update kladr set name = trim(a_name), socr = nullif(trim(a_socr), ''), korp = nullif(trim(a_korp), ''),
                     ind = nullif(trim(a_ind), ''), ocatd = nullif(trim(a_ocatd), '')
     where code = a_row_id and lvl = 2;
    if not found then
      perform raise_application_error(-20929, format('Дом "%s" не найден в буфере КЛАДР', a_row_id));
    end if;
    return a_row_id;
  end if;
  if coalesce(a_code, '') !~ '^[0-9]{1,4}$' then
    perform raise_application_error(-20929, 'Код дома - от одной до четырёх цифр');
  end if;
  v_code := coalesce(a_rgn, '') || coalesce(a_area, '') || coalesce(a_city, '') || coalesce(a_town, '')
            || coalesce(a_street, '') || lpad(a_code, 4, '0');
  if v_code !~ '^[0-9]{19}$' then
    perform raise_application_error(-20929, 'Неполный код вышестоящего объекта дома');
  end if;
  if exists (select 1 from kladr where code = v_code) then
    perform raise_application_error(-20929, format('Дом с кодом %s уже есть в буфере КЛАДР', v_code));
  end if;
  insert into kladr (code, name, socr, korp, ind, ocatd, lvl)
  values (v_code, trim(a_name), nullif(trim(a_socr), ''), nullif(trim(a_korp), ''), nullif(trim(a_ind), ''),
          nullif(trim(a_ocatd), ''), 2);
  return v_code;
end
$$;
grant execute on function bvx_kladr.save_house(varchar, varchar, varchar, varchar, varchar, varchar, varchar,
                                               varchar, varchar, varchar, varchar, varchar) to brovix_staff;
