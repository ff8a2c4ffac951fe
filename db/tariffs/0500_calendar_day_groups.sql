create sequence if not exists day_groups_seq;
select setval('day_groups_seq', greatest(coalesce((select max(day_group_id) from day_groups), 0), 1000));
alter table day_groups alter column day_group_id set default nextval('day_groups_seq');

-- special_days is made with the tariff rows (rating reads it).

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Календарь'
  from (values ('Группы дней', 'day_groups', 'CBED'),
               ('Специальные дни', 'special_days', 'BE'),
               ('Задания, запускающие процедуры', 'win_srv_queue_script', 'E')) as v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
grant usage on schema bvx_calendar to brovix_staff;

-- Whether a date belongs to the group: a special day belongs to its own group only, any other
-- date to the groups of its weekday. Its names are qualified and it sets no search path, so that
-- the planner inlines it into the planning loops.
create or replace function bvx_calendar.day_in_group(a_day timestamp, a_group bigint)
returns boolean
language sql
stable
as $$
  select coalesce((select s.day_group_id = a_group from brovix.special_days s where s.day_date = a_day::pg_catalog.date),
                  (select (g.weekdays >> extract(dow from a_day::pg_catalog.date)::integer) & 1 = 1
                     from brovix.day_groups g where g.day_group_id = a_group),
                  false)
$$;

create or replace function bvx_calendar.save_day_group(a_id bigint, a_name text, a_weekdays bigint, a_color bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := nullif(a_id, 0);
begin
  perform bvx_rights.check('day_groups', case when v_id is null then 'C' else 'E' end);
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20690, 'Укажите название группы дней');
  end if;
  if a_weekdays is null or a_weekdays not between 0 and 127 then
    perform raise_application_error(-20691, 'Неверный набор дней недели');
  end if;
  if v_id is null then
    insert into day_groups (name, weekdays, color)
    values (btrim(a_name), a_weekdays, coalesce(a_color, 0)) returning day_group_id into v_id;
  else
    update day_groups set name = btrim(a_name), weekdays = a_weekdays, color = coalesce(a_color, 0)
     where day_group_id = v_id;
    if not found then
      perform raise_application_error(-20692, format('Группа дней %s не найдена', v_id));
    end if;
  end if;
  return v_id;
end
$$;

-- Makes the date a special day of the group (a new one gets its name trimmed), or, with no
-- group, an ordinary day again.
create or replace procedure bvx_calendar.set_special_day(a_day timestamp, a_group bigint, a_name text)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('special_days', 'E');
  if a_day is null then
    perform raise_application_error(-20694, 'Не указана дата');
  end if;
  if nullif(a_group, 0) is null then
    delete from special_days where day_date = a_day::pg_catalog.date;
    return;
  end if;
  if length(a_name) > 32 then
    perform raise_application_error(-20695, 'Название особого дня длиннее 32 символов');
  end if;
  insert into special_days (day_date, day_group_id, day_name) values (a_day::pg_catalog.date, a_group, nullif(btrim(a_name), ''))
  on conflict (day_date) do update set day_group_id = excluded.day_group_id, day_name = nullif(a_name, '');
end
$$;

-- A group that tariffs, schedules, special days or any other table refers to stays: every
-- foreign key onto day_groups is asked, so the tables of the modules that need the calendar
-- (the task schedules) are covered without being named here.
create or replace procedure bvx_calendar.delete_day_group(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_tbl regclass;
  v_col name;
  v_used boolean;
begin
  perform bvx_rights.check('day_groups', 'D');
  -- Names from the catalogue only, quoted as identifiers.
  for v_tbl, v_col in select c.conrelid::regclass, a.attname
             from pg_catalog.pg_constraint c
             join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
            where c.contype = 'f' and c.confrelid = 'brovix.day_groups'::regclass and cardinality(c.conkey) = 1 loop
    execute format('select exists (select 1 from %s where %I = $1)', v_tbl, v_col) into v_used using a_id;
    if v_used then
      perform raise_application_error(-20693, 'Группа дней используется и не может быть удалена');
    end if;
  end loop;
  delete from day_groups where day_group_id = a_id;
end
$$;
