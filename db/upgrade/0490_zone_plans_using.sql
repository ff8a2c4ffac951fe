-- The plans that use zones or codes are read by brovix.zone_plans_using now (the tariff rows are
-- not the zones' schema's); the former function goes. Applied once.
drop function if exists bvx_zpc.plans_using(bigint[], bigint[]);
