-- The accounts of the CGP server and of the system side by side, by the parameters row; the
-- trunks of both sides.
create or replace view zntrs_cmpr_wide as
select r.* from zntrs_cmpr_params() p, zntrs_cmpr_wide_rows(p.begin_dt, p.end_dt, p.skip_free, p.skip_rejected) r;
