

-- "Обработать": one alarm at once, after the right of the processing job.
create or replace procedure process_system_alarms(a_alarm_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_codes:PRC_SYSTEM_ALARMS', 'C');
  perform bvx_alarms.process(a_alarm_id);
end
$$;
revoke execute on procedure process_system_alarms(bigint) from public;
grant execute on procedure process_system_alarms(bigint) to brovix_staff;

-- The job "Обработка системных событий": every unprocessed alarm whose check date has come, in
-- the order they were raised. The number of alarms processed.
create or replace function j_process_system_alarms()
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
  v_n integer := 0;
begin
  perform bvx_rights.check('jt_codes:PRC_SYSTEM_ALARMS', 'C');
  for v_id in
    select s.system_alarm_id from system_alarms s
     where s.is_processed in (0, 2) and (s.check_dt is null or s.check_dt <= localtimestamp(0))
     order by s.create_dt, s.system_alarm_id
  loop
    perform bvx_alarms.process(v_id);
    if exists (select 1 from system_alarms where system_alarm_id = v_id and is_processed in (1, 3)) then
      v_n := v_n + 1;
    end if;
  end loop;
  return v_n;
end
$$;
revoke execute on function j_process_system_alarms() from public;
grant execute on function j_process_system_alarms() to brovix_staff;
