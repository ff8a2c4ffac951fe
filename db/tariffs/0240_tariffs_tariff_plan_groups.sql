alter table tariff_plan_groups
  add column if not exists group_func     char(1) check (group_func in ('E', 'S', 'X')),
  add column if not exists mv_free_trafic smallint not null default 0 check (mv_free_trafic in (0, 1)),
  add column if not exists check_wire     smallint not null default 0 check (check_wire in (0, 1)),
  add column if not exists use_srv_cft    smallint not null default 0 check (use_srv_cft between 0 and 3),
  add column if not exists company_id      bigint references companies,
  add column if not exists company_info_id bigint references company_info;

-- The service types whose usage a switchable group counts.
create table if not exists tgroup_service_types (
  tariff_plan_group_id bigint not null references tariff_plan_groups on delete cascade,
  service_type_id      bigint not null references service_types on delete cascade,
  primary key (tariff_plan_group_id, service_type_id)
);

create or replace function bvx_tariff.value_upper(a_to numeric)
returns numeric
language sql
immutable
as $$
  select case when a_to is null or a_to in (-1, 0) or a_to >= 1.7e308 then null else a_to end
$$;

-- One plan in one group for several periods: the key takes the period's start.
do $$
begin
  if exists (select 1 from pg_constraint c where c.conrelid = 'brovix.tariff_groups'::regclass and c.contype = 'p'
                and array_length(c.conkey, 1) = 2) then
    alter table tariff_groups drop constraint tariff_groups_pkey;
    alter table tariff_groups add constraint tariff_groups_pkey primary key (tariff_plan_group_id, tariff_plan_id, begin_dt);
  end if;
  if not exists (select 1 from pg_constraint where conname = 'tariff_groups_period_ex') then
    alter table tariff_groups add constraint tariff_groups_period_ex
      exclude using gist (tariff_plan_group_id with =, tariff_plan_id with =, tsrange(begin_dt, end_dt, '[]') with &&);
  end if;
end
$$;

-- The value ranges of the plans of a switchable group, among the memberships whose periods meet.
-- The group's row is locked first, so that two sessions adding plans to one group take turns.
create or replace function bvx_tariff.tariff_groups_range_check()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_stat char(1);
  v_other varchar;
begin
  select g.stat_type into v_stat from tariff_plan_groups g where g.tariff_plan_group_id = new.tariff_plan_group_id
     for update;
  if v_stat is null then
    return new;
  end if;
  if new.value_from is not null and bvx_tariff.value_upper(new.value_to) is not null
     and new.value_from > new.value_to then
    perform raise_application_error(-20800, 'Значени в поле "От" должно быть меньше значения поля "до"');
  end if;
  select p.name into v_other
    from tariff_groups g join tariff_plans p on p.tariff_plan_id = g.tariff_plan_id
   where g.tariff_plan_group_id = new.tariff_plan_group_id
     and g.tariff_plan_id <> new.tariff_plan_id
     and tsrange(g.begin_dt, g.end_dt, '[]') && tsrange(new.begin_dt, new.end_dt, '[]')
     and bvx_tariff.value_range(g.value_from, g.value_to) && bvx_tariff.value_range(new.value_from, new.value_to)
   order by g.begin_dt, p.name
   limit 1;
  if found then
    perform raise_application_error(-20801,
      format('Указаный диапазон пересекается с диапазоном тарифного плана "%s"', v_other));
  end if;
  return new;
end
$$;
drop trigger if exists tariff_groups_range_t on tariff_groups;
create or replace trigger tariff_groups_range_t before insert or update on tariff_groups
  for each row execute function bvx_tariff.tariff_groups_range_check();

-- Writes a plan's membership in a group: a new one (a_old_begin_dt null) or the one that began
-- at a_old_begin_dt. Empty bounds are open; the open markers of the upper bound are stored
-- empty. Returns nothing; errors say what collides.
create or replace procedure bvx_tariff.save_tariff_group(
  a_tariff_plan_group_id bigint, a_tariff_plan_id bigint, a_old_begin_dt timestamp, a_begin_dt timestamp,
  a_end_dt timestamp, a_value_from numeric, a_value_to numeric, a_priority bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_plan varchar;
begin
  perform bvx_rights.check('tariff_groups', case when a_old_begin_dt is null then 'C' else 'E' end);
  if a_tariff_plan_id is null then
    perform raise_application_error(-20802, 'Укажите "Тарифный план"');
  end if;
  if a_begin_dt is null then
    perform raise_application_error(-20802, 'Укажите "Начало действия"');
  end if;
  if a_end_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20803, 'Конец действия раньше начала');
  end if;
  select p.name into v_plan from tariff_plans p where p.tariff_plan_id = a_tariff_plan_id;
  begin
    if a_old_begin_dt is null then
      insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, end_dt, value_from, value_to, priority)
      values (a_tariff_plan_group_id, a_tariff_plan_id, a_begin_dt, a_end_dt, a_value_from,
              bvx_tariff.value_upper(a_value_to), a_priority);
    else
      update tariff_groups
         set begin_dt = a_begin_dt, end_dt = a_end_dt, value_from = a_value_from,
             value_to = bvx_tariff.value_upper(a_value_to), priority = a_priority
       where tariff_plan_group_id = a_tariff_plan_group_id and tariff_plan_id = a_tariff_plan_id
         and begin_dt = a_old_begin_dt;
      if not found then
        perform raise_application_error(-20804, 'Тарифный план в группе не найден: его уже изменили или удалили');
      end if;
    end if;
  exception
    when exclusion_violation or unique_violation then
      perform raise_application_error(-20805,
        format('Тарифный план "%s" уже входит в группу в пересекающийся период', v_plan));
  end;
end
$$;
revoke all on procedure bvx_tariff.save_tariff_group(bigint, bigint, timestamp, timestamp, timestamp, numeric, numeric, bigint) from public;
grant execute on procedure bvx_tariff.save_tariff_group(bigint, bigint, timestamp, timestamp, timestamp, numeric, numeric, bigint) to brovix_staff;

grant select on tgroup_service_types to brovix_staff;
revoke insert, update, delete on tgroup_service_types from brovix_staff;

-- Tariffing conditions: at one level (class default, service group, service) and for one call
-- type (or all), periods never overlap, or the rating would have two methods to choose from.
-- The trigger names the colliding period; the constraint holds when two sessions meet.
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'service_tariff_methods_period_ex') then
    alter table service_tariff_methods add constraint service_tariff_methods_period_ex
      exclude using gist ((case when service_group_id is null and service_id is null then service_class else '-' end) with =,
                          coalesce(service_group_id, 0) with =,
                          coalesce(service_id, 0) with =, coalesce(call_type, '-') with =,
                          tsrange(begin_dt, end_dt, '[]') with &&);
  end if;
end
$$;

create or replace function bvx_tariff.service_tariff_methods_overlap()
returns trigger
language plpgsql
as $$
declare
  v_begin timestamp;
  v_end timestamp;
begin
  select m.begin_dt, m.end_dt into v_begin, v_end
    from brovix.service_tariff_methods m
   where m.service_tariff_method_id <> new.service_tariff_method_id
     -- The class tells the defaults apart; a group's or service's rows are one level whatever it says.
     and (new.service_group_id is not null or new.service_id is not null
          or m.service_class is not distinct from new.service_class)
     and coalesce(m.service_group_id, 0) = coalesce(new.service_group_id, 0)
     and coalesce(m.service_id, 0) = coalesce(new.service_id, 0)
     and coalesce(m.call_type, '-') = coalesce(new.call_type, '-')
     and tsrange(m.begin_dt, m.end_dt, '[]') && tsrange(new.begin_dt, new.end_dt, '[]')
   order by m.begin_dt
   limit 1;
  if found then
    perform brovix.raise_application_error(-20810,
      format('Период условия тарификации пересекается с условием с %s%s', to_char(v_begin, 'DD.MM.YYYY'),
             case when v_end is null then '' else ' по ' || to_char(v_end, 'DD.MM.YYYY') end));
  end if;
  return new;
end
$$;
drop trigger if exists service_tariff_methods_overlap_t on service_tariff_methods;
create or replace trigger service_tariff_methods_overlap_t before insert or update on service_tariff_methods
  for each row execute function bvx_tariff.service_tariff_methods_overlap();
