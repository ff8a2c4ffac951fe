-- The cities a staff member is bound to. Written only through bvx_staff_place.set_personal_cities,
-- which checks the staff right first.
create table if not exists brovix.personal_cities (
  personal_id bigint not null references brovix.personal on delete cascade,
  city_id     bigint not null references brovix.cities on delete cascade,
  primary key (personal_id, city_id)
);
create index if not exists personal_cities_city_idx on brovix.personal_cities (city_id);
revoke insert, update, delete on brovix.personal_cities from brovix_staff;

-- The staff card's writes of where a staff member works.
create schema if not exists bvx_staff_place;
grant usage on schema bvx_staff_place to brovix_staff;

-- Exactly these cities for a staff member; an unknown city or person is an error, not a skip.
create or replace procedure bvx_staff_place.set_personal_cities(a_personal_id bigint, a_city_ids bigint[])
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('personal', 'E');
  if not exists (select 1 from brovix.personal p where p.personal_id = a_personal_id) then
    perform brovix.raise_application_error(-20111, 'Сотрудник с кодом ' || a_personal_id || ' не найден');
  end if;
  delete from brovix.personal_cities pc
   where pc.personal_id = a_personal_id
     and pc.city_id <> all (coalesce(a_city_ids, array[]::bigint[]));
  insert into brovix.personal_cities (personal_id, city_id)
  select distinct a_personal_id, c from unnest(a_city_ids) c where c is not null
  on conflict do nothing;
end
$$;
revoke execute on procedure bvx_staff_place.set_personal_cities(bigint, bigint[]) from public, brovix_staff;
grant execute on procedure bvx_staff_place.set_personal_cities(bigint, bigint[]) to brovix_staff;
