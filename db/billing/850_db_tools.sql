insert into jt_codes (jt_code, name, table_name, remark, routine_name, run_wo_task, period)
values ('SEGMENT_USAGE', 'Снимок занятого места', 'segment_usage', 'Место, занимаемое таблицами',
        'bvx_dbtools.job_segment_usage', 1, 1440)
on conflict (jt_code) do update set routine_name = excluded.routine_name, table_name = excluded.table_name;
