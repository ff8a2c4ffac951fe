-- The task schedules' periods (the codes are the core's period_codes).
create or replace view win_srv_queue_periods as
  select p.period, p.name, p.step from period_codes p where p.for_tasks = 1;
grant select on win_srv_queue_periods to brovix_staff;

-- The step of a task period as one case expression of the codes, which the planner puts into
-- the planning select of the tasks (a lookup there is a subquery per schedule row). Made from
-- the table here and made again whenever the table changes.
create or replace procedure bvx_win_srv_queue.make_period_step()
language plpgsql
as $$
declare
  v_cases text;
begin
  select string_agg(format('when %L then %L::interval', p.period, p.step), ' ' order by p.period)
    into v_cases
    from brovix.period_codes p where p.for_tasks = 1 and p.step is not null;
  execute format('create or replace function bvx_win_srv_queue.period_step(a_period varchar) returns interval '
                 'language sql stable as %L',
                 case when v_cases is null then 'select null::interval'
                      else 'select case a_period ' || v_cases || ' end' end);
end
$$;
revoke execute on procedure bvx_win_srv_queue.make_period_step() from public;

create or replace function bvx_win_srv_queue.period_codes_changed()
returns trigger
language plpgsql
as $$
begin
  call bvx_win_srv_queue.make_period_step();
  return null;
end
$$;
drop trigger if exists period_codes_step_t on period_codes;
create or replace trigger period_codes_step_t after insert or update or delete or truncate on period_codes
  for each statement execute function bvx_win_srv_queue.period_codes_changed();
call bvx_win_srv_queue.make_period_step();
