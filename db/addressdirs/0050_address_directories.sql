-- The directories of cities and streets as staff edit them: a city never comes to lie inside
-- itself through its parents, and a city or street that something uses is not deleted; the
-- refusal names what uses it.

create or replace function bvx_address_dirs.cities_no_cycle()
returns trigger
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_loop boolean;
begin
  if new.parent_city_id is null then
    return new;
  end if;
  with recursive up(city_id, depth) as (
    select c.parent_city_id, 1 from cities c where c.city_id = new.parent_city_id
    union all
    select c.parent_city_id, up.depth + 1 from up join cities c on c.city_id = up.city_id
     where up.city_id is not null and up.city_id <> new.city_id and up.depth < 1000
  )
  select new.parent_city_id = new.city_id or exists (select 1 from up where up.city_id = new.city_id) into v_loop;
  if v_loop then
    perform raise_application_error(-20912, 'Город не может лежать внутри самого себя: '
                                            || 'выбранный вышестоящий город вложен в него');
  end if;
  return new;
end
$$;

drop trigger if exists cities_no_cycle on cities;
create or replace trigger cities_no_cycle before insert or update of parent_city_id on cities
  for each row execute function bvx_address_dirs.cities_no_cycle();

-- What uses a city or a street, as a text for the refusal; empty when nothing does.
create or replace function bvx_address_dirs.directory_users(a_city_id bigint, a_street_id bigint)
returns varchar
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select string_agg(u.what || ': ' || u.qty, ', ' order by u.n)
    from (select 1 as n, 'вложенных городов' as what, count(*) as qty from cities
           where a_city_id is not null and parent_city_id = a_city_id
          union all
          select 2, 'улиц', count(*) from streets where a_city_id is not null and city_id = a_city_id
          union all
          select 3, 'домов', count(*) from houses
           where (a_city_id is not null and city_id = a_city_id) or (a_street_id is not null and street_id = a_street_id)
          union all
          select 4, 'адресов', count(*) from addresses
           where (a_city_id is not null and city_id = a_city_id) or (a_street_id is not null and street_id = a_street_id)
          union all
          select 5, 'телефонных кодов', count(*) from phone_codes where a_city_id is not null and city_id = a_city_id
         ) u
   where u.qty > 0
$$;

create or replace function bvx_address_dirs.directory_delete_check()
returns trigger
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_users varchar;
begin
  if tg_table_name = 'cities' then
    v_users := bvx_address_dirs.directory_users(old.city_id, null);
    if v_users is not null then
      perform raise_application_error(-20913, 'Город "' || old.name || '" используется (' || v_users
                                              || ') и не может быть удалён');
    end if;
  else
    v_users := bvx_address_dirs.directory_users(null, old.street_id);
    if v_users is not null then
      perform raise_application_error(-20914, 'Улица "' || old.name || '" используется (' || v_users
                                              || ') и не может быть удалена');
    end if;
  end if;
  return old;
end
$$;

drop trigger if exists cities_delete_check on cities;
create or replace trigger cities_delete_check before delete on cities
  for each row execute function bvx_address_dirs.directory_delete_check();
drop trigger if exists streets_delete_check on streets;
create or replace trigger streets_delete_check before delete on streets
  for each row execute function bvx_address_dirs.directory_delete_check();
