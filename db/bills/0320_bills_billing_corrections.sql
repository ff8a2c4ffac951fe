

-- Starts a new log reference for this session's next run.
create or replace procedure bvx_bill.new_log_ref()
language plpgsql
as $$
begin
  call brovix.bvx_create_temp_tables();
  delete from bills_log_tmp;
  perform bvx_bill.log_job();
end
$$;
