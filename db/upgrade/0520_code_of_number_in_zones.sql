-- The code that serves a number is the zones' bvx_zpc.find_phone_code now, beside the codes it
-- reads; the statistics' former function goes. Applied once.
drop function if exists bvx_stat.find_phone_code(varchar, char, timestamp);
