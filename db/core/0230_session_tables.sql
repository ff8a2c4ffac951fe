-- Session temporary tables the programs fill, and the job catalogue.

-- params_tmp: id lists passed to queries (code separates the lists of one session).
-- cs_list_temp: the names of the program's containers whose tables the login checks.
-- Rows stay until deleted, so a list still serves a query reloaded after a commit.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('params_tmp', 'id bigint, code char(1), beg_dt timestamp(0), end_dt timestamp(0), flags integer',
   'preserve rows'),
  ('cs_list_temp', 'id bigint, name varchar(128), parent_id bigint', 'preserve rows')
on conflict do nothing;

create table if not exists jt_codes (
  jt_code       varchar(16) primary key,
  name          varchar(256) not null,
  table_name    varchar(64),
  remark        varchar(1000),
  period        integer not null default 0 check (period >= 0),
  is_enable     smallint not null default 1 check (is_enable in (0, 1)),
  run_wo_task   smallint not null default 0 check (run_wo_task in (0, 1)),
  query_cnt_sql varchar(4000),
  jt_cat_id     bigint,
  seq           integer
);
-- The routine a job runs is the schema's own (bvx_jobs.job_routines), never a column staff edit.
alter table jt_codes drop column if exists routine_name;
