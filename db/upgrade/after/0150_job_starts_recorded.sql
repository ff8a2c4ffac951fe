-- A job's row records who asked for it (db/core/0320_server_jobs.sql), and its background run works
-- only for a recorded start whose staff member still holds the job's right. Rows made before carry
-- no start: the schema's own nightly jobs, which the load starts without arguments, are recorded
-- here as the schema's start (by this upgrade's login); any other job's next run records that it
-- must be started again, since who asked for it, with what arguments, was a row staff could write.
-- It runs after the module files (db/upgrade/after/): the rows it reads need the columns they make.
alter table brovix.jt_status add column if not exists start_login varchar(63);
alter table brovix.jt_status add column if not exists start_personal_id bigint;
alter table brovix.jt_status add column if not exists start_application_id bigint;
alter table brovix.jt_status add column if not exists start_asked_dt timestamp(0);
alter table brovix.jt_status add column if not exists stop_login varchar(63);
alter table brovix.jt_status add column if not exists stop_asked_dt timestamp(0);
update brovix.jt_status
   set start_login = left(session_user::text, 63), start_asked_dt = localtimestamp(0)
 where start_login is null and aux_args is null and company_id = 0
   and jt_code in ('PERIODIC_CHARGES', 'MONTH_CHARGES', 'CHECK_ACTIVITY');
