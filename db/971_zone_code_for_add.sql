-- Whether a code may be linked to a zone: it has no current link (open, or ending today or
-- later) in the zone's scheme for that service group. The code selector asks it row by row for
-- the codes it shows, so that a zone is offered only the codes it may take.

create or replace function bvx_zpc.phone_code_for_add(a_zone_id bigint, a_phone_code_id bigint,
                                                      a_service_group_id bigint default 0)
returns boolean
language sql stable
as $$
  select not exists (select 1 from brovix.zones_phone_codes l join brovix.zones lz on lz.zone_id = l.zone_id
                       join brovix.zones z on z.zone_id = a_zone_id
                      where l.phone_code_id = a_phone_code_id
                        and l.service_group_id = coalesce(a_service_group_id, 0)
                        and lz.zone_group_id is not distinct from z.zone_group_id
                        and (l.end_dt is null or l.end_dt >= current_date))
$$;
grant execute on function bvx_zpc.phone_code_for_add(bigint, bigint, bigint) to brovix_staff;

-- The place of a code (country, region, city; null: not set), written by the code card in the
-- same piece of work as the code itself.
create or replace procedure bvx_zpc.set_phone_code_place(a_phone_code_id bigint, a_country_id bigint,
                                                         a_region_id bigint, a_city_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('phone_codes', 'E');
  if a_region_id is not null and not exists (select 1 from regions where region_id = a_region_id) then
    perform raise_application_error(-20466, 'Регион не найден');
  end if;
  update phone_codes
     set country_id = a_country_id, region_id = a_region_id, city_id = a_city_id
   where phone_code_id = a_phone_code_id
     and (country_id, region_id, city_id) is distinct from (a_country_id, a_region_id, a_city_id);
end
$$;
revoke execute on procedure bvx_zpc.set_phone_code_place(bigint, bigint, bigint, bigint) from public;
grant execute on procedure bvx_zpc.set_phone_code_place(bigint, bigint, bigint, bigint) to brovix_staff;
