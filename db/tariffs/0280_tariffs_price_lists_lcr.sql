-- The name of the longest code of the grid that the code starts with, current on the date;
-- grid 0 (none chosen) names nothing.
create or replace function bvx_opc.find_phone_code_name(a_code varchar, a_pcg_id bigint, a_on_date timestamp)
returns varchar
language sql stable
as $$
  select p.phone_code_name from brovix.phone_codes p
   where coalesce(a_pcg_id, 0) > 0 and p.phone_code_group_id = a_pcg_id
     and p.full_phone_code = any (bvx_opc.code_prefixes(a_code))
     and (p.begin_dt is null or p.begin_dt <= coalesce(a_on_date, localtimestamp))
     and (p.end_dt is null or p.end_dt >= date_trunc('day', coalesce(a_on_date, localtimestamp)))
   order by length(p.full_phone_code) desc, p.phone_code_id
   limit 1
$$;

-- The zone of the scheme that the longest linked code the code starts with is in on the date.
create or replace function bvx_opc.find_zone_name(a_code varchar, a_zg_id bigint, a_on_date timestamp)
returns varchar
language sql stable
as $$
  select z.zone_name from brovix.phone_codes p
    join brovix.zones_phone_codes l on l.phone_code_id = p.phone_code_id and l.service_group_id = 0
    join brovix.zones z on z.zone_id = l.zone_id and z.zone_group_id = a_zg_id
   where coalesce(a_zg_id, 0) > 0 and p.zone_group_id = a_zg_id
     and p.full_phone_code = any (bvx_opc.code_prefixes(a_code))
     and (l.begin_dt is null or l.begin_dt <= coalesce(a_on_date, localtimestamp))
     and (l.end_dt is null or l.end_dt >= date_trunc('day', coalesce(a_on_date, localtimestamp)))
   order by length(p.full_phone_code) desc, l.zpc_id
   limit 1
$$;
grant execute on function bvx_opc.code_prefixes(varchar), bvx_opc.find_phone_code_name(varchar, bigint, timestamp),
  bvx_opc.find_zone_name(varchar, bigint, timestamp), bvx_opc.mask_matches(varchar, varchar[]),
  bvx_opc.save_price_list(bigint, date, varchar, varchar, varchar, bigint, jsonb),
  bvx_lcr.save_lcr_table(bigint, bigint, varchar, date, varchar, varchar, varchar, varchar, bigint, bigint, bigint, jsonb)
  to brovix_staff;
