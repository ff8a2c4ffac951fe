-- The code selector's upkeep: which of the codes it shows have duplicates, and the removal of a
-- parent's short code from the start of its sub-codes' own codes.

-- Those of the given codes that another code of the same grid, scheme, service class and source
-- duplicates by its full code over an overlapping period.
create or replace function bvx_zpc.duplicated_codes(a_ids bigint[])
returns setof bigint
language sql stable
as $$
  select c.phone_code_id
    from brovix.phone_codes c
   where c.phone_code_id = any (coalesce(a_ids, '{}'))
     and exists (select 1 from brovix.phone_codes d
                  where d.phone_code_id <> c.phone_code_id
                    and upper(d.full_phone_code) = upper(c.full_phone_code)
                    and d.phone_code_group_id is not distinct from c.phone_code_group_id
                    and d.zone_group_id is not distinct from c.zone_group_id
                    and d.service_class is not distinct from c.service_class
                    and d.source_id is not distinct from c.source_id
                    and tsrange(d.begin_dt, d.end_dt, '[]') && tsrange(c.begin_dt, c.end_dt, '[]'))
$$;
grant execute on function bvx_zpc.duplicated_codes(bigint[]) to brovix_staff;

-- What may be linked: a code sits in one zone of a scheme at a time, so the zones offered for a
-- code are those of the schemes it has no current link in (open, or ending today or later), and
-- the codes offered for a zone are those without a current link in the zone's scheme; links of
-- the same service group only (0: not bound).
create or replace function bvx_zpc.zones_for_add(a_phone_code_id bigint, a_service_group_id bigint default 0)
returns setof bigint
language sql stable
as $$
  select z.zone_id
    from brovix.zones z
   where z.zone_group_id is not null
     and not exists (select 1 from brovix.zones_phone_codes l join brovix.zones lz on lz.zone_id = l.zone_id
                      where l.phone_code_id = a_phone_code_id
                        and l.service_group_id = coalesce(a_service_group_id, 0)
                        and lz.zone_group_id = z.zone_group_id
                        and (l.end_dt is null or l.end_dt >= current_date))
   order by z.zone_group_id, z.zone_id
$$;

create or replace function bvx_zpc.phone_codes_for_add(a_zone_id bigint, a_service_group_id bigint default 0)
returns setof bigint
language sql stable
as $$
  select pc.phone_code_id
    from brovix.phone_codes pc
   where not exists (select 1 from brovix.zones_phone_codes l join brovix.zones lz on lz.zone_id = l.zone_id
                      join brovix.zones z on z.zone_id = a_zone_id
                      where l.phone_code_id = pc.phone_code_id
                        and l.service_group_id = coalesce(a_service_group_id, 0)
                        and lz.zone_group_id is not distinct from z.zone_group_id
                        and (l.end_dt is null or l.end_dt >= current_date))
   order by pc.full_phone_code, pc.phone_code_id
$$;
grant execute on function bvx_zpc.zones_for_add(bigint, bigint), bvx_zpc.phone_codes_for_add(bigint, bigint)
  to brovix_staff;
