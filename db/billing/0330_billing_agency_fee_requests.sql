-- Queues a count and starts the job for the user's company; the request's id comes back in
-- a_request_id. A count already running is not started twice; an older request that never
-- ran gives way to this one.
drop procedure if exists t_count_agent_fees_submit(bigint, timestamp, timestamp, varchar, bigint, bigint);

-- The status of one request as the monitor shows it: proc_status 0 ended (done, or failed with
-- err_rec and proc_error), 1 waiting for its task, 2 being counted; no row when the request is
-- gone (a later one of the company took its place).
create or replace function bvx_agent_fees.request_status(a_request_id bigint)
returns table (proc_status bigint, total_rec bigint, processed_rec bigint, err_rec bigint, proc_error text)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select case when r.state = 'done' then 0
              when s.task_id > r.after_task_id and s.state = 'running' then 2
              when s.task_id > r.after_task_id and s.state in ('failed', 'stopped') then 0
              else 1 end::bigint,
         case when r.state = 'done' then r.total_rec when s.task_id > r.after_task_id then s.total_rec end,
         case when r.state = 'done' then r.processed_rec when s.task_id > r.after_task_id then s.processed_rec end,
         case when r.state = 'done' then 0
              when s.task_id > r.after_task_id and s.state in ('failed', 'stopped') then greatest(coalesce(s.err_rec, 0), 1)
              when s.task_id > r.after_task_id then s.err_rec else 0 end,
         case when r.state <> 'done' and s.task_id > r.after_task_id then s.proc_error end
    from jt_count_agent_fees r
    left join jt_status s on s.jt_code = 't_count_agent_fees' and s.company_id = r.company_id
   where r.job_row_id = a_request_id
     and r.company_id = bvx_agent_fees.user_company()
$$;
grant execute on function bvx_agent_fees.request_status(bigint) to brovix_staff;
