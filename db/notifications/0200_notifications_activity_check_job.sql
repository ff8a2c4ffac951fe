-- The daily server job of the atypical-activity alerts, and the installation's switch for them.
-- The job checks the day before its run; it is scheduled for midnight when the schema is first
-- loaded, and later stays as the job list leaves it.

insert into client_side_features (name, version, value, remark)
values ('ALARM', 1, '0', 'Оповещения о нетипичной активности')
on conflict (name) do nothing;

-- The job's step: the alerts raised are the records it counts.
create or replace procedure bvx_activity.job_check_activity(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_n bigint;
begin
  select count(*) into v_n from bvx_activity.check_activity(localtimestamp);
  update brovix.jt_status set total_rec = v_n, processed_rec = v_n, update_dt = localtimestamp(0)
   where jt_code = 'CHECK_ACTIVITY' and company_id = a_company_id;
end
$$;
revoke execute on procedure bvx_activity.job_check_activity(bigint, varchar) from public, brovix_staff;

insert into jt_codes (jt_code, name, table_name, remark, run_wo_task, period)
values ('CHECK_ACTIVITY', 'Анализ нетипичной активности', 'client_activity',
        'Сравнивает трафик групп услуг за прошедшие сутки со средним и рассылает оповещения', 1, 1440)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('CHECK_ACTIVITY', 'bvx_activity.job_check_activity')
on conflict (jt_code) do update set routine_name = excluded.routine_name;

do $$
begin
  if not exists (select 1 from jt_status where jt_code = 'CHECK_ACTIVITY' and company_id = 0) then
    call bvx_jobs.start_job_unchecked('CHECK_ACTIVITY', true, 1440,
                                      (date_trunc('day', localtimestamp) + interval '1 day')::timestamp(0), false, 0);
  end if;
end
$$;
