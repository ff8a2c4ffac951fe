alter table tariff_plan_groups
  add column if not exists use_day_offset smallint not null default 0 check (use_day_offset in (0, 1)),
  add column if not exists create_dt      timestamp(0) default localtimestamp(0),
  add column if not exists owner          bigint,
  add column if not exists changed        timestamp(0),
  add column if not exists changer        bigint;
