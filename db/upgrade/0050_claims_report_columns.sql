-- The claims of all clients are read by bvx_pos_reports.claims, whose columns grew (the contracts
-- and the last reply): its earlier form and the former report function go. Applied once.
drop function if exists bvx_pos_reports.claims(date, date, bigint, bigint, bigint);
drop function if exists bvx_claims.all_claims(date, date, bigint, bigint, bigint);
