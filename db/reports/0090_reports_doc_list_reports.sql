-- The rows of the runs; each session sees and replaces only its own through lists_report_tmp.
create table if not exists lists_report_rows (
  backend_pid integer not null default pg_backend_pid(),
  seq         bigint generated always as identity,
  sg_id       bigint not null,
  report_id   bigint not null,
  primary key (backend_pid, seq)
);
create or replace view lists_report_tmp as
  select sg_id, report_id, seq from lists_report_rows where backend_pid = pg_backend_pid();
grant select on lists_report_tmp to brovix_staff;
