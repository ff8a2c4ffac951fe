

insert into jt_codes (jt_code, name, table_name, remark)
values ('SEND_BILLS', 'Рассылка счетов', 'jt_send_bills',
        'Ставит в очередь почты письма клиентам с сохранёнными файлами документов')
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('SEND_BILLS', 'bvx_send_bills.send_job')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
