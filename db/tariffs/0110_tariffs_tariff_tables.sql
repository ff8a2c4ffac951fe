-- Tariff plans and their tariff tables: the plan tree, the rows with their time bands, weekday
-- sets, value ranges, destination codes and number masks, the rules that keep two rows of one
-- plan and zone from pricing the same usage, and the rating of usage records from a plan.
--
-- Conventions of the rows (one for every screen and routine):
--   * a row is valid in [start_dt, end_dt), an empty end is open;
--   * a time band is [time_start, time_end) in minutes 0..1440 of the day ("hhmm" or "hh:mm",
--     "2400" the end of the day); a band whose start is after its end wraps midnight and belongs
--     to the weekday on which it starts its day part, i.e. both parts to the row's weekdays;
--   * a day group is a set of weekday bits (bit 0 Sunday ... bit 6 Saturday);
--   * a value range is [value_from, value_to) in the units of value_type; an upper bound of -1,
--     an empty one, or 0 above a positive lower bound is unbounded; a row without value_type or
--     with both bounds 0 applies to every value.
-- The derived tt_* columns hold these readings for the exclusion constraint and the rating; a
-- trigger keeps them, nobody writes them.

create schema if not exists bvx_tariff authorization brovix_owner;
grant usage on schema bvx_tariff to brovix_staff;

-- Plans ----------------------------------------------------------------------------------------

create table if not exists tariff_plan_types (
  tariff_plan_type char(1) primary key,
  name             varchar(256) not null,
  service_class    char(1) references service_classes
);
insert into tariff_plan_types (tariff_plan_type, name) values
  ('T', 'Обычный'), ('B', 'Тариф полосы пропускания')
on conflict do nothing;

create sequence if not exists tariff_plans_seq start 100001;
create sequence if not exists tariff_plan_groups_seq start 100001;
create sequence if not exists tariff_tables_seq start 100001;

alter table tariff_plan_groups
  add column if not exists private_sg_id    bigint references service_groups,
  add column if not exists tariff_plan_type char(1) not null default 'T' references tariff_plan_types,
  add column if not exists remark           varchar(2000);

-- A plan is never its own ancestor: the rating walks the parents.
create or replace function bvx_tariff.tariff_plans_no_cycle()
returns trigger
language plpgsql
as $$
begin
  if new.par_tariff_plan_id is not null and exists (
      with recursive up(id) as (
        select new.par_tariff_plan_id
        union
        select p.par_tariff_plan_id from brovix.tariff_plans p join up on p.tariff_plan_id = up.id
         where p.par_tariff_plan_id is not null)
      select 1 from up where id = new.tariff_plan_id) then
    perform raise_application_error(-20470, 'Циклическая ссылка на родительский тарифный план');
  end if;
  return new;
end
$$;
drop trigger if exists tariff_plans_no_cycle on tariff_plans;

-- A special day (a holiday, a moved working day) belongs to its own day group only, whatever its
-- weekday: the calendar plans tasks by it and rating prices the day's usage by it.
create table if not exists special_days (
  day_date     pg_catalog.date primary key,
  day_group_id bigint not null references day_groups,
  day_name     varchar(32)
);
create index if not exists phone_codes_full_code_ix on phone_codes (full_phone_code);
create index if not exists zones_phone_codes_code_ix on zones_phone_codes (phone_code_id);
create index if not exists zones_phone_codes_zone_ix on zones_phone_codes (zone_id);

-- Value-calculation methods: the operators of a method and the functions they name.
create table if not exists discount_funcs (
  discount_func char(1) primary key,
  name          varchar(256) not null,
  remark        varchar(256)
);
insert into discount_funcs (discount_func, name, remark) values
  ('C', 'Округление вверх', 'до кратного B'),
  ('N', 'Математическое округление', 'до кратного B'),
  ('T', 'Округление вниз', 'до кратного B'),
  ('M', 'Не меньше', 'не меньше B'),
  ('X', 'Не больше', 'не больше B'),
  ('F', 'Фиксированное значение', 'B'),
  ('A', 'Прибавить', 'x + B'),
  ('K', 'Умножить', 'x * B'),
  ('P', 'Скидка в процентах', 'x * (100 - B) / 100')
on conflict do nothing;

create table if not exists discount_details (
  discount_detail_id bigint primary key default nextval('discount_methods_seq'),
  discount_method_id bigint not null references discount_methods on delete cascade,
  discount_func      char(1) not null references discount_funcs,
  value_from         numeric not null,
  value_to           numeric not null,
  b_value            numeric,
  priority           integer not null default 0,
  expression         varchar(2000),
  is_vf_neq          char(1),
  is_vt_neq          char(1)
);
create index if not exists discount_details_method_ix on discount_details (discount_method_id);

create table if not exists discount_ufunc_params (
  discount_method_id bigint not null references discount_methods on delete cascade,
  param_no           integer not null,
  param_name         varchar(256) not null,
  primary key (discount_method_id, param_no)
);

-- The starting methods round to whole units.
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value)
values (4701, 2, 'C', 0, -1, 1), (4702, 3, 'N', 0, -1, 1)
on conflict do nothing;

-- Rows -----------------------------------------------------------------------------------------

create table if not exists tariff_table_phone_masks (
  tariff_table_id bigint not null references tariff_tables on delete cascade,
  phone_mask      varchar(64) not null check (phone_mask ~ '^[0-9]+$'),
  primary key (tariff_table_id, phone_mask)
);
alter table tariff_tables alter column time_start set default '0000';
alter table tariff_tables alter column time_end set default '2400';
create index if not exists tariff_tables_plan_ix on tariff_tables (tariff_plan_id);
create index if not exists tariff_tables_zone_ix on tariff_tables (zone_id, phone_code_id, tariff_plan_id, is_active);
create index if not exists tariff_tables_plan_zone_ix on tariff_tables (tariff_plan_id, zone_id);

-- Minute of the day of a band bound: "hhmm" or "hh:mm", 0..1440 ("2400" and "24:00" = 1440);
-- null for anything else (minutes above 59, hours above 24, other text).
create or replace function bvx_tariff.band_minute(a_time varchar)
returns integer
language sql immutable
as $$
  select case when t ~ '^[0-9]{4}$'
                   and substr(t, 3, 2)::int < 60
                   and (substr(t, 1, 2)::int < 24 or substr(t, 1, 4) = '2400')
              then substr(t, 1, 2)::int * 60 + substr(t, 3, 2)::int end
    from (select replace(coalesce(a_time, ''), ':', '') as t) s
$$;

-- The minutes of the week (day * 1440 + minute, Sunday = day 0) a band covers on the weekdays
-- of a bit set; a wrapping band covers the end and the start of each of its days. Empty for an
-- empty band, null when a bound does not read.
create or replace function bvx_tariff.week_minutes(a_weekdays bigint, a_start bigint, a_end bigint)
returns int4multirange
language sql immutable
as $$
  select case when s is null or e is null then null
              else coalesce((
                select range_agg(r)
                  from generate_series(0, 6) d
                 cross join lateral (
                   select int4range(d * 1440 + s, d * 1440 + e) as r where s < e
                   union all
                   select int4range(d * 1440 + s, d * 1440 + 1440) where s > e
                   union all
                   select int4range(d * 1440, d * 1440 + e) where s > e and e > 0) p
                 where coalesce(a_weekdays, 127)::int & (1 << d) <> 0), '{}'::int4multirange) end
    from (select a_start::int as s, a_end::int as e) b
$$;

-- The value range of a row in base units (see the head of the file); empty when malformed.
create or replace function bvx_tariff.value_range(a_from numeric, a_to numeric, a_value_type char, a_factor numeric)
returns numrange
language sql immutable
as $$
  select case when a_value_type is null or (coalesce(a_from, 0) = 0 and coalesce(a_to, 0) in (0, -1))
              then numrange(null, null)
              else (select case when hi is not null and lo >= hi then 'empty'::numrange else numrange(lo, hi, '[)') end
                      from (select coalesce(a_from, 0) * f as lo,
                                   case when a_to is null or a_to = -1 or a_to >= 1e300 or (a_to = 0 and coalesce(a_from, 0) > 0)
                                        then null else a_to * f end as hi
                              from (select coalesce(nullif(a_factor, 0), 1) as f) ff) b) end
$$;

create or replace function bvx_tariff.value_range(a_from numeric, a_to numeric)
returns numrange
language sql
immutable
as $$
  select numrange(a_from, bvx_tariff.value_upper(a_to), '[)')
$$;

create or replace function bvx_tariff.unit_factor(a_value_type char)
returns numeric
language sql stable
as $$ select coalesce((select nullif(v.base_conv_coeff, 0) from brovix.value_types v where v.value_type = a_value_type), 1) $$;

-- The row with its derived readings worked out; the trigger keeps them, and a reload of this file
-- compares them to find the rows whose readings an older version worked out otherwise.
create or replace function bvx_tariff.tariff_tables_derived(a_row brovix.tariff_tables)
returns brovix.tariff_tables
language plpgsql stable
as $$
declare
  v_weekdays bigint;
  v_factor numeric;
begin
  a_row.tt_period := case when a_row.start_dt is not null and a_row.end_dt is not null and a_row.start_dt >= a_row.end_dt
                        then 'empty'::tsrange else tsrange(a_row.start_dt, a_row.end_dt, '[)') end;
  -- Looked up apart: the readings below are then plain expressions, whose functions keep their
  -- plans from row to row.
  select g.weekdays into v_weekdays from brovix.day_groups g where g.day_group_id = a_row.day_group_id;
  a_row.tt_week_minutes := bvx_tariff.week_minutes(v_weekdays, bvx_tariff.band_minute(coalesce(a_row.time_start, '0000')),
                                                 bvx_tariff.band_minute(coalesce(a_row.time_end, '2400')));
  v_factor := bvx_tariff.unit_factor(a_row.value_type);
  a_row.tt_val_range := bvx_tariff.value_range(a_row.value_from, a_row.value_to, a_row.value_type, v_factor);
  select array_agg(l.phone_code_id order by l.phone_code_id), array_agg(pc.full_phone_code order by l.phone_code_id)
    into a_row.tt_code_ids, a_row.tt_codes
    from brovix.tariff_tables_phone_codes l join brovix.phone_codes pc on pc.phone_code_id = l.phone_code_id
   where l.tariff_table_id = a_row.tariff_table_id;
  if a_row.tt_code_ids is null and a_row.phone_code_id is not null then
    -- A row of the older kind names its one code in phone_code_id.
    a_row.tt_code_ids := array[a_row.phone_code_id];
    a_row.tt_codes := array(select pc.full_phone_code from brovix.phone_codes pc where pc.phone_code_id = a_row.phone_code_id);
  end if;
  if a_row.tt_code_ids is null then
    a_row.tt_code_scope := '{[0,1)}'::int8multirange;
  else
    a_row.tt_code_scope := (select range_agg(int8range(c, c + 1)) from unnest(a_row.tt_code_ids) c);
  end if;
  select array_agg(m.phone_mask order by m.phone_mask) into a_row.tt_masks
    from brovix.tariff_table_phone_masks m where m.tariff_table_id = a_row.tariff_table_id;
  a_row.tt_mask_key := coalesce(array_to_string(a_row.tt_masks, ','), '');
  return a_row;
end
$$;

-- Keeps the derived readings of a row.
create or replace function bvx_tariff.tariff_tables_derive()
returns trigger
language plpgsql
as $$
begin
  new := bvx_tariff.tariff_tables_derived(new);
  return new;
end
$$;
drop trigger if exists tariff_tables_derive on tariff_tables;
create or replace trigger tariff_tables_derive before insert or update on tariff_tables
  for each row execute function bvx_tariff.tariff_tables_derive();

-- Links, masks, weekdays and unit factors change the readings of the rows that use them. The
-- rows are the routines' to write: the touch runs as the owner, whoever changed the link.
create or replace function bvx_tariff.touch_rows_of_links()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if tg_table_name = 'tariff_tables_phone_codes' then
    update brovix.tariff_tables t set changed = t.changed
     where t.tariff_table_id in (select tariff_table_id from changed_rows);
  elsif tg_table_name = 'tariff_table_phone_masks' then
    update brovix.tariff_tables t set changed = t.changed
     where t.tariff_table_id in (select tariff_table_id from changed_rows);
  elsif tg_table_name = 'day_groups' then
    update brovix.tariff_tables t set changed = t.changed
     where t.day_group_id in (select day_group_id from changed_rows);
  elsif tg_table_name = 'value_types' then
    update brovix.tariff_tables t set changed = t.changed
     where t.value_type in (select value_type from changed_rows);
  end if;
  return null;
end
$$;
do $$
declare
  t text;
begin
  foreach t in array array['tariff_tables_phone_codes', 'tariff_table_phone_masks'] loop
    execute format('drop trigger if exists %1$s_ins on %1$s', t);
    execute format('drop trigger if exists %1$s_del on %1$s', t);
    execute format('drop trigger if exists %1$s_upd on %1$s', t);
    execute format('create trigger %1$s_ins after insert on %1$s referencing new table as changed_rows '
                   'for each statement execute function bvx_tariff.touch_rows_of_links()', t);
    execute format('create trigger %1$s_del after delete on %1$s referencing old table as changed_rows '
                   'for each statement execute function bvx_tariff.touch_rows_of_links()', t);
    execute format('create trigger %1$s_upd after update on %1$s referencing new table as changed_rows '
                   'for each statement execute function bvx_tariff.touch_rows_of_links()', t);
  end loop;
end $$;
drop trigger if exists day_groups_touch_rows on day_groups;
create or replace trigger day_groups_touch_rows after update on day_groups referencing new table as changed_rows
  for each statement execute function bvx_tariff.touch_rows_of_links();
drop trigger if exists value_types_touch_rows on value_types;
create or replace trigger value_types_touch_rows after update on value_types referencing new table as changed_rows
  for each statement execute function bvx_tariff.touch_rows_of_links();

-- Only the rows whose readings this version works out otherwise are written again: a reload
-- over an operator's database leaves every other row, its stamps and its change log alone, and
-- the stamps of the rows it does write stay as the staff left them.
do $$
declare
  v_keep text := current_setting('bvx.keep_stamps', true);
begin
  perform set_config('bvx.keep_stamps', 'on', true);
  update brovix.tariff_tables t set changed = t.changed
   where t is distinct from bvx_tariff.tariff_tables_derived(t);
  perform set_config('bvx.keep_stamps', coalesce(v_keep, ''), true);
end
$$;

-- A malformed row is refused from now on (rows kept from before stay and are marked by the
-- tables frame).
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'tariff_tables_period_chk') then
    alter table tariff_tables add constraint tariff_tables_period_chk
      check (start_dt is null or end_dt is null or start_dt < end_dt) not valid;
    alter table tariff_tables add constraint tariff_tables_band_chk
      check ((time_start is null or bvx_tariff.band_minute(time_start) is not null)
         and (time_end is null or bvx_tariff.band_minute(time_end) is not null)
         and (time_start is null or time_end is null
              or bvx_tariff.band_minute(time_start) <> bvx_tariff.band_minute(time_end))) not valid;
    alter table tariff_tables add constraint tariff_tables_value_chk
      check (not isempty(tt_val_range)
         and (value_type is not null or (coalesce(value_from, 0) = 0 and coalesce(value_to, 0) in (0, -1)))) not valid;
  end if;
end $$;

-- Two active rows of one plan and zone never price the same usage: same number masks, a shared
-- destination code (or both without codes), intersecting periods, weekday minutes and value
-- ranges. (A routine that replaces a row's codes keeps the row inactive meanwhile.)
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'tariff_tables_no_overlap') then
    alter table tariff_tables add constraint tariff_tables_no_overlap
      exclude using gist (tariff_plan_id with =, zone_id with =, tt_mask_key with =, tt_code_scope with &&,
                          tt_period with &&, tt_week_minutes with &&, tt_val_range with &&)
      where (is_active = 1);
  end if;
end $$;

-- Rows, links and masks are money data: staff write them through the routines below only.
revoke insert, update, delete on tariff_tables, tariff_tables_phone_codes, tariff_table_phone_masks from brovix_staff;
