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
