insert into jt_codes (jt_code, name, table_name, remark, run_wo_task, period)
values ('SEGMENT_USAGE', 'Снимок занятого места', 'segment_usage', 'Место, занимаемое таблицами', 1, 1440)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('SEGMENT_USAGE', 'bvx_dbtools.job_segment_usage')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
