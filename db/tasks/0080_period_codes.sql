-- One set of period codes for every schedule of this system: the task schedules and the bonus
-- and delay periods of actions (and the expiry of PIN runs) name a period by the same code, a
-- year being "YYYY" everywhere. The per-screen lists are views of it, each with the periods its
-- screen offers.

create table if not exists period_codes (
  period      varchar(8) primary key,
  name        varchar(32) not null,
  step        interval,
  position    int not null,
  for_tasks   smallint not null default 0 check (for_tasks in (0, 1)),
  for_bonuses smallint not null default 0 check (for_bonuses in (0, 1))
);

-- ads_actions, defined with db/prepaid/0070_prepaid_ads_actions.sql, refers to period_codes.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.ads_actions'::regclass and conname = 'ads_actions_delay_period_fkey') then
    alter table brovix.ads_actions add constraint ads_actions_delay_period_fkey foreign key (delay_period) references period_codes;
  end if;
end
$$;

-- ads_actions, defined with db/prepaid/0070_prepaid_ads_actions.sql, refers to period_codes.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.ads_actions'::regclass and conname = 'ads_actions_bonus_period_fkey') then
    alter table brovix.ads_actions add constraint ads_actions_bonus_period_fkey foreign key (bonus_period) references period_codes;
  end if;
end
$$;

-- wire_nominals, defined with db/prepaid/0150_prepaid_pin_generation.sql, refers to period_codes.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.wire_nominals'::regclass and conname = 'wire_nominals_expired_period_fkey') then
    alter table brovix.wire_nominals add constraint wire_nominals_expired_period_fkey foreign key (expired_period) references period_codes;
  end if;
end
$$;

-- jt_gen_pincodes, defined with db/prepaid/0150_prepaid_pin_generation.sql, refers to period_codes.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_gen_pincodes'::regclass and conname = 'jt_gen_pincodes_expired_period_fkey') then
    alter table brovix.jt_gen_pincodes add constraint jt_gen_pincodes_expired_period_fkey foreign key (expired_period) references period_codes;
  end if;
end
$$;
insert into period_codes (period, name, step, position, for_tasks, for_bonuses) values
  ('DD', 'День', interval '1 day', 1, 1, 1), ('MM', 'Месяц', interval '1 month', 2, 1, 1),
  ('YYYY', 'Год', interval '1 year', 3, 1, 1), ('W', 'Неделя', interval '7 days', 4, 1, 1),
  ('Q', 'Квартал', interval '3 months', 5, 1, 1), ('HH', 'Часы', interval '1 hour', 6, 0, 1),
  ('MI', 'Минуты', interval '1 minute', 7, 0, 1), ('ANY', 'Без периода', null, 8, 1, 0)
on conflict do nothing;
revoke insert, update, delete on period_codes from brovix_staff;
grant select on period_codes to brovix_staff;
create or replace view ads_period_units as
  select p.period as code, p.name, p.step, p.position from period_codes p where p.for_bonuses = 1;
create or replace view win_srv_queue_periods as
  select p.period, p.name, p.step from period_codes p where p.for_tasks = 1;
grant select on ads_period_units, win_srv_queue_periods to brovix_staff;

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
