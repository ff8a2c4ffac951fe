-- The work date of a program's session: the date the user works on instead of today. The
-- program sends it; routines read it through bvx_session.work_date(). sysdate and
-- localtimestamp stay the real time.
create or replace procedure bvx_session.set_work_date(a_work_date timestamp)
language sql
as $$
  select set_config('bvx_session.work_date', coalesce(to_char(a_work_date, 'YYYY-MM-DD HH24:MI:SS'), ''), false)
$$;
grant execute on procedure bvx_session.set_work_date(timestamp) to brovix_staff;

-- The work date set for this session, or the current date and time when none is set.
create or replace function bvx_session.work_date()
returns timestamp(0)
language sql stable
as $$
  select coalesce(nullif(current_setting('bvx_session.work_date', true), '')::timestamp(0), localtimestamp(0))
$$;
grant execute on function bvx_session.work_date() to brovix_staff;
