-- The tariff plan group page of the HTML client card: the group's zone scheme and, for a group
-- of switchable plans, its statistics type and collection period; the rate tables of the plans
-- over the zones and destination codes, with day groups and calculation methods; and the procedure
-- that lists the rates of one group at a date into a temporary table for the page's select.
-- Other areas keep the full editors of these tables: every object is made only when missing.

create table if not exists stat_periods (
  period char(1) primary key,
  name   varchar(256) not null
);
insert into stat_periods (period, name) values
  ('D', 'День'), ('W', 'Неделя'), ('M', 'Месяц')
on conflict do nothing;

alter table tariff_plan_groups
  add column if not exists zone_group_id bigint references zone_groups,
  add column if not exists period        char(1) references stat_periods,
  add column if not exists stat_type     char(1) references stat_types;

create table if not exists discount_methods (
  discount_method_id bigint primary key,
  name               varchar(256) not null,
  discount_type char(1) not null default 'V',
  ufunc_name    varchar(128),
  service_class char(1) references service_classes,
  value_type    char(1) references value_types
);

alter table tariff_plans
  add column if not exists begin_dt           timestamp(0),
  add column if not exists end_dt             timestamp(0),
  add column if not exists discount_method_id bigint references discount_methods;

create table if not exists day_groups (
  day_group_id bigint primary key,
  name         varchar(256) not null,
  -- Reference data the rows read -----------------------------------------------------------------
  weekdays integer not null default 127 check (weekdays between 0 and 127),
  -- Day groups, the special days of the calendar, and the planned background tasks: their
  -- schedules, the script tasks, and the package calls the programs make on a task (update_task,
  -- start_task, stop_task, force_exec_task, delete_task).
  --
  -- Dates: a day is the half-open range [day, day + 1); a year [1 Jan, 1 Jan of the next year).
  -- A schedule's stop date is its last day, so a run may start before the day after it.
  -- Day groups ----------------------------------------------------------------------------------
  -- Weekdays are the bits of extract(dow): bit 0 Sunday, 1..5 Monday to Friday, 6 Saturday.
  color integer not null default 0
);

create table if not exists tariff_tables (
  tariff_table_id bigint primary key,
  tariff_plan_id  bigint not null references tariff_plans on delete cascade,
  zone_id              bigint references zones,
  day_group_id         bigint references day_groups,
  time_start           varchar(5),
  time_end             varchar(5),
  qty_units            numeric,
  value_type           char(1) references value_types,
  value_from           numeric,
  value_to             numeric,
  v_discount_method_id bigint references discount_methods,
  q_discount_method_id bigint references discount_methods,
  round_len            bigint,
  start_dt             timestamp(0),
  end_dt               timestamp(0),
  -- The speed limits a tariff table gives its resources (bytes a second).
  speed_limit_in  numeric,
  speed_limit_out numeric,
  phone_code_id bigint references phone_codes,
  is_active     smallint not null default 1,
  no_tariff     smallint not null default 0,
  is_flex         smallint not null default 0,
  no_stat         smallint not null default 0,
  use_tariff_4_b  smallint not null default 0,
  rad_attr_list   varchar(2000),
  access_group    bigint,
  isg_service_id  bigint,
  create_dt       timestamp(0) default localtimestamp(0),
  owner           bigint,
  changed         timestamp(0),
  changer         bigint,
  tt_period       tsrange,
  tt_week_minutes int4multirange,
  tt_val_range    numrange,
  tt_code_ids     bigint[],
  tt_codes        varchar[],
  tt_code_scope   int8multirange,
  tt_masks        varchar[],
  tt_mask_key     varchar
);

-- tgroup_stats, defined with db/zones/0040_zones_tgroup_stats.sql, refers to tariff_tables.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.tgroup_stats'::regclass and conname = 'tgroup_stats_tariff_table_id_fkey') then
    alter table brovix.tgroup_stats add constraint tgroup_stats_tariff_table_id_fkey foreign key (tariff_table_id) references tariff_tables on delete set null;
  end if;
end
$$;

create table if not exists tariff_tables_phone_codes (
  tariff_table_id bigint not null references tariff_tables on delete cascade,
  phone_code_id   bigint not null references phone_codes,
  primary key (tariff_table_id, phone_code_id)
);

insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('tariff_plan_info_temp',
   'tariff_plan_group_id bigint, tariff_plan_id bigint, tariff_table_id bigint, zone_id bigint, phone_code_id bigint',
   'preserve rows')
on conflict do nothing;

-- The later and the earlier of two dates; a null is an open bound and yields the other.
create or replace function get_max_dt(a_dt1 timestamp, a_dt2 timestamp)
returns timestamp
language sql immutable
as $$ select case when a_dt1 is null then a_dt2 when a_dt2 is null then a_dt1 else greatest(a_dt1, a_dt2) end $$;

create or replace function get_min_dt(a_dt1 timestamp, a_dt2 timestamp)
returns timestamp
language sql immutable
as $$ select case when a_dt1 is null then a_dt2 when a_dt2 is null then a_dt1 else least(a_dt1, a_dt2) end $$;

create or replace function g_discount_method_name(a_discount_method_id bigint)
returns varchar
language sql stable
as $$ select m.name from brovix.discount_methods m where m.discount_method_id = a_discount_method_id $$;

-- The calculation method by value that applies to a service of a service group at the work date,
-- as the rating picks it for usage of any call type: the service's tariffing condition, its
-- group's, the method the rate or plan names (with the rounding length of the rate when it has
-- one), the class's default unless the rate rounds to a step of its own; a condition's with its
-- precision.
create or replace function get_def_dm_info(a_service_group_id bigint, a_service_id bigint, a_service_class varchar,
                                           a_workdate timestamp, a_discount_method_id bigint, a_round_len bigint)
returns varchar
language sql stable
as $$
  select case when c.lvl < 2 or (c.lvl = 2 and a_discount_method_id is null and coalesce(a_round_len, 0) <= 0)
              then m2.name || ' (точность ' || c.round_len || ')'
              when a_round_len is null then m.name
              else m.name || ' (округление ' || a_round_len || ')' end
    from (select 1) one
    left join brovix.discount_methods m on m.discount_method_id = a_discount_method_id
    left join lateral (
      select case when t.service_id is not null then 0 when t.service_group_id is not null then 1 else 2 end as lvl,
             t.discount_method_id, t.round_len
        from brovix.service_tariff_methods t
       where t.call_type is null
         and t.begin_dt <= a_workdate
         and (t.end_dt is null or a_workdate < date_trunc('day', t.end_dt) + interval '1 day')
         and (t.service_id = a_service_id
              or (t.service_id is null and t.service_group_id = a_service_group_id)
              or (t.service_id is null and t.service_group_id is null and t.service_class = a_service_class))
       order by 1
       limit 1) c on true
    left join brovix.discount_methods m2 on m2.discount_method_id = c.discount_method_id
   where m.discount_method_id is not null or c.lvl is not null
$$;

-- The rates of the plans of a tariff plan group that are in force at a date: one row per plan,
-- rate table and zone (the page's select adds the destination codes of each table). The table
-- is the session's temporary one, hence plpgsql: its name resolves when the procedure runs.
create or replace procedure count_tariff_plan_info(a_tariff_plan_group_id bigint, a_workdate timestamp)
language plpgsql
as $$
begin
  insert into tariff_plan_info_temp (tariff_plan_group_id, tariff_plan_id, tariff_table_id, zone_id, phone_code_id)
  select tg.tariff_plan_group_id, tg.tariff_plan_id, tt.tariff_table_id, tt.zone_id, null
    from brovix.tariff_groups tg
    join brovix.tariff_tables tt on tt.tariff_plan_id = tg.tariff_plan_id
   where tg.tariff_plan_group_id = a_tariff_plan_group_id
     and tg.begin_dt <= a_workdate and (tg.end_dt is null or tg.end_dt > a_workdate)
     and (tt.start_dt is null or tt.start_dt <= a_workdate)
     and (tt.end_dt is null or tt.end_dt > a_workdate);
end
$$;

-- The service group, service and work date the page's select computes the calculation
-- methods for, kept as session settings so that the select reads them without binds.
create or replace procedure set_tariff_group_info_args(a_service_group_id bigint, a_service_id bigint,
                                                       a_workdate timestamp)
language sql
as $$
  select set_config('bvx_tariff_info.service_group_id', coalesce(a_service_group_id::text, ''), false),
         set_config('bvx_tariff_info.service_id', coalesce(a_service_id::text, ''), false),
         set_config('bvx_tariff_info.workdate', coalesce(to_char(a_workdate, 'YYYY-MM-DD HH24:MI:SS'), ''), false)
$$;

create or replace function tariff_group_info_arg(a_name varchar)
returns varchar
language sql stable
as $$ select nullif(current_setting('bvx_tariff_info.' || a_name, true), '') $$;
