-- The codes of a code's subtree that another code of the same grid, scheme, service class and
-- source duplicates by its full code over an overlapping period; phone_code_ids lists the whole
-- group, the code first.
create or replace function bvx_zpc.check_phone_codes(a_phone_code_id bigint)
returns table (phone_code_id bigint, full_phone_code varchar, phone_code_ids bigint[])
language sql stable
as $$
  select c.phone_code_id, c.full_phone_code,
         array[c.phone_code_id] || array_agg(d.phone_code_id order by d.phone_code_id)
    from bvx_zpc.code_subtree(array[a_phone_code_id]) s
    join brovix.phone_codes c on c.phone_code_id = s.phone_code_id
    join brovix.phone_codes d on d.phone_code_id <> c.phone_code_id
         and upper(d.full_phone_code) = upper(c.full_phone_code)
         and d.phone_code_group_id is not distinct from c.phone_code_group_id
         and d.zone_group_id is not distinct from c.zone_group_id
         and d.service_class is not distinct from c.service_class
         and d.source_id is not distinct from c.source_id
         and tsrange(d.begin_dt, d.end_dt, '[]') && tsrange(c.begin_dt, c.end_dt, '[]')
   group by c.phone_code_id, c.full_phone_code, s.lvl
   order by s.lvl, c.full_phone_code
$$;
