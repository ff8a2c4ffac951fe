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
insert into period_codes (period, name, step, position, for_tasks, for_bonuses) values
  ('DD', 'День', interval '1 day', 1, 1, 1), ('MM', 'Месяц', interval '1 month', 2, 1, 1),
  ('YYYY', 'Год', interval '1 year', 3, 1, 1), ('W', 'Неделя', interval '7 days', 4, 1, 1),
  ('Q', 'Квартал', interval '3 months', 5, 1, 1), ('HH', 'Часы', interval '1 hour', 6, 0, 1),
  ('MI', 'Минуты', interval '1 minute', 7, 0, 1), ('ANY', 'Без периода', null, 8, 1, 0)
on conflict do nothing;
revoke insert, update, delete on period_codes from brovix_staff;
grant select on period_codes to brovix_staff;
