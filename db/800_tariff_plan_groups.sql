-- Tariff plan groups as their card edits them: the statistics by which the plans of a group
-- switch, the service types counted, the plans of a group for their periods and value ranges,
-- and the tariffing conditions kept free of overlaps.
--
-- A plan may sit in a group for several periods, which never overlap; in a group that collects
-- statistics, the value ranges [from, to) of two plans whose periods meet never overlap either,
-- or two plans would apply to one statistics value. An empty bound is open; the older markers
-- of an open upper bound (-1, 0 and 1.7e308) are read as open.

create extension if not exists btree_gist schema brovix;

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

-- Writes a tariff plan group with the service types it counts, in one unit: a switchable group
-- (a statistics type other than bandwidth) keeps exactly a_service_types, any other group none.
-- A new group passes the id its card drew (a_is_new 1). The statistics type of a group with
-- plans is changed only from none to one, and a switchable group stays switchable.
drop procedure if exists bvx_tariff.save_plan_group(bigint, bigint, varchar, varchar, char, bigint, char, bigint, bigint, bigint, char, char, char, bigint, bigint, bigint, bigint[]);
create or replace procedure bvx_tariff.save_plan_group(
  a_tariff_plan_group_id bigint, a_is_new bigint, a_name varchar, a_currency varchar, a_service_class char,
  a_zone_group_id bigint, a_tariff_plan_type char, a_plan_category_id bigint, a_is_subtable bigint,
  a_private_sg_id bigint, a_stat_type char, a_period char, a_group_func char, a_mv_free_trafic bigint,
  a_check_wire bigint, a_use_srv_cft bigint, a_service_types bigint[], a_company_id bigint, a_company_info_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_old tariff_plan_groups%rowtype;
  v_has_plans boolean;
begin
  perform bvx_rights.check('tariff_plan_groups', case when a_is_new = 1 then 'C' else 'E' end);
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20806, 'Укажите "Название группы"');
  end if;
  if a_service_class is null then
    perform raise_application_error(-20806, 'Укажите "Класс услуги"');
  end if;
  -- A bandwidth group counts its bandwidth by the month, each value or the maximum.
  if a_tariff_plan_type = 'B' then
    if a_group_func is null or a_group_func not in ('E', 'X') then
      perform raise_application_error(-20807, 'Необходимо указать способ расчёта');
    end if;
    a_stat_type := 't';
    a_period := 'M';
    a_mv_free_trafic := 0;
  elsif a_stat_type = 't' then
    perform raise_application_error(-20807, 'Статистика полосы пропускания только у группы полосы пропускания');
  end if;
  if a_stat_type is not null and a_stat_type <> 't' then
    if coalesce(cardinality(a_service_types), 0) = 0 then
      perform raise_application_error(-20807, 'Необходимо указать хотя бы один тип услуг для сбора статистики');
    end if;
    if a_period is null then
      perform raise_application_error(-20807, 'Необходимо указать период сбора статистики');
    end if;
  end if;
  -- A branch of another company is not the group's.
  if a_company_info_id is not null and a_company_id is not null and exists (
      select 1 from company_info i where i.company_info_id = a_company_info_id and i.company_id <> a_company_id) then
    perform raise_application_error(-20807, 'Филиал относится к другой компании');
  end if;
  if a_is_new = 1 then
    insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, zone_group_id,
                                    tariff_plan_type, plan_category_id, is_subtable, private_sg_id, stat_type,
                                    period, group_func, mv_free_trafic, check_wire, use_srv_cft, company_id,
                                    company_info_id)
    values (a_tariff_plan_group_id, btrim(a_name), a_currency, a_service_class, a_zone_group_id,
            coalesce(a_tariff_plan_type, 'T'), a_plan_category_id, coalesce(a_is_subtable, 0), a_private_sg_id,
            a_stat_type, case when a_stat_type is null then null else a_period end,
            case when a_stat_type is null then null else coalesce(a_group_func, 'S') end,
            case when a_stat_type is null then 0 else coalesce(a_mv_free_trafic, 0) end,
            coalesce(a_check_wire, 0), coalesce(a_use_srv_cft, 0), a_company_id, a_company_info_id);
  else
    select * into v_old from tariff_plan_groups where tariff_plan_group_id = a_tariff_plan_group_id for update;
    if not found then
      perform raise_application_error(-20808, format('Группа тарифных планов #%s не найдена', a_tariff_plan_group_id));
    end if;
    v_has_plans := exists (select 1 from tariff_groups g where g.tariff_plan_group_id = a_tariff_plan_group_id);
    if v_old.stat_type is not null and a_stat_type is null then
      perform raise_application_error(-20809, 'Переключаемую группу нельзя сделать обычной');
    end if;
    if v_has_plans and v_old.stat_type is not null and a_stat_type is distinct from v_old.stat_type then
      perform raise_application_error(-20809, 'Тип статистики группы с планами изменить нельзя');
    end if;
    if v_has_plans and v_old.zone_group_id is distinct from a_zone_group_id then
      perform raise_application_error(-20809, 'Схему тарифных зон группы с планами изменить нельзя');
    end if;
    update tariff_plan_groups
       set name = btrim(a_name), currency = a_currency, service_class = a_service_class,
           zone_group_id = a_zone_group_id, tariff_plan_type = coalesce(a_tariff_plan_type, tariff_plan_type),
           plan_category_id = a_plan_category_id, is_subtable = coalesce(a_is_subtable, 0),
           private_sg_id = a_private_sg_id, stat_type = a_stat_type,
           period = case when a_stat_type is null then null else a_period end,
           group_func = case when a_stat_type is null then null else coalesce(a_group_func, 'S') end,
           mv_free_trafic = case when a_stat_type is null then 0 else coalesce(a_mv_free_trafic, 0) end,
           check_wire = coalesce(a_check_wire, 0), use_srv_cft = coalesce(a_use_srv_cft, 0),
           company_id = a_company_id, company_info_id = a_company_info_id
     where tariff_plan_group_id = a_tariff_plan_group_id;
  end if;
  if a_stat_type is null or a_stat_type = 't' then
    delete from tgroup_service_types where tariff_plan_group_id = a_tariff_plan_group_id;
  else
    delete from tgroup_service_types
     where tariff_plan_group_id = a_tariff_plan_group_id and service_type_id <> all (a_service_types);
    insert into tgroup_service_types (tariff_plan_group_id, service_type_id)
    select a_tariff_plan_group_id, t from unnest(a_service_types) t
    on conflict do nothing;
  end if;
end
$$;
revoke all on procedure bvx_tariff.save_plan_group(bigint, bigint, varchar, varchar, char, bigint, char, bigint, bigint, bigint, char, char, char, bigint, bigint, bigint, bigint[], bigint, bigint) from public;
grant execute on procedure bvx_tariff.save_plan_group(bigint, bigint, varchar, varchar, char, bigint, char, bigint, bigint, bigint, char, char, char, bigint, bigint, bigint, bigint[], bigint, bigint) to brovix_staff;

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
