-- The agent plan of the demo prices its destinations through the codes of its own zone scheme,
-- as the tariff rating finds them.
update tariff_plans set zone_group_id = 4301 where tariff_plan_id = 4301 and zone_group_id is null;
insert into zones_phone_codes (phone_code_id, zone_id)
select v.code, v.zone
  from (values (4301, 4301), (4302, 4302)) as v(code, zone)
 where not exists (select 1 from zones_phone_codes z where z.phone_code_id = v.code and z.zone_id = v.zone);
