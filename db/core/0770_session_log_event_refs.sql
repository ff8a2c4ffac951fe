-- The two corrections started from the billing program: of documents that no longer agree with
-- their charges, and of a month's periodic charges. Each is one unit of work of the caller and
-- writes its protocol into event_log_bills under a fresh log reference of the session, which
-- bvx_session.get_log_event_ref() gives back for the screens to read.

-- The log reference of this session's last document run; null when it made none.
create or replace function bvx_session.get_log_event_ref()
returns bigint
language plpgsql
stable
as $$
declare
  v_ref bigint;
begin
  if to_regclass('pg_temp.bills_log_tmp') is null then
    return null;
  end if;
  execute 'select max(job_id) from pg_temp.bills_log_tmp' into v_ref;
  return v_ref;
end
$$;

grant execute on function bvx_session.get_log_event_ref() to brovix_staff;
