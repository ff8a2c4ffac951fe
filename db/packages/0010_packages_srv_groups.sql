alter table service_group_types add column if not exists service_class char(1) references service_classes;
alter table zone_groups add column if not exists service_class char(1) references service_classes;

-- A subscription type: applying it links its tariff package to a service group from a date.
create table if not exists abonement_type_duration_periods (
  duration_period varchar(2) primary key,
  name            varchar(64) not null
);
insert into abonement_type_duration_periods (duration_period, name) values
  ('DD', 'День'), ('WW', 'Неделя'), ('MM', 'Месяц'), ('YY', 'Год')
on conflict do nothing;
create sequence if not exists abonement_types_seq;
create table if not exists abonement_types (
  abonement_type_id bigint primary key default nextval('abonement_types_seq'),
  name              varchar(256) not null,
  service_type_id   bigint references service_types,
  coeff             numeric not null default 0,
  periods           bigint not null default 1,
  duration_period   varchar(2) not null default 'MM' references abonement_type_duration_periods,
  remark            varchar(2000),
  tariff_package_id bigint references tariff_packages
);

-- The group's package links running on the date end the day before it (links starting on or after
-- it go), and the type's package is linked from the date on. No commit: the caller commits.
create or replace procedure apply_abon_pkg(p_abonement_type_id bigint, p_service_group_id bigint,
                                           p_date timestamp)
language plpgsql as $$
declare
  pkg bigint;
  d   timestamp(0) := date_trunc('day', p_date);
begin
  if p_abonement_type_id is null or p_service_group_id is null or p_date is null then
    perform raise_application_error(-20310, 'Не указаны тип абонемента, группа услуг или дата');
  end if;
  select tariff_package_id into pkg from abonement_types where abonement_type_id = p_abonement_type_id;
  if not found then
    perform raise_application_error(-20311, 'Тип абонемента ' || p_abonement_type_id || ' не найден');
  end if;
  if pkg is null then
    perform raise_application_error(-20313, 'У типа абонемента ' || p_abonement_type_id || ' нет тарифного пакета');
  end if;
  perform 1 from service_groups where service_group_id = p_service_group_id for update;
  if not found then
    perform raise_application_error(-20312, 'Группа услуг ' || p_service_group_id || ' не найдена');
  end if;
  delete from service_group_packages where service_group_id = p_service_group_id and begin_dt >= d;
  update service_group_packages
     set end_dt = greatest(begin_dt, d - interval '1 day')
   where service_group_id = p_service_group_id and (end_dt is null or end_dt >= d);
  insert into service_group_packages (service_group_id, tariff_package_id, begin_dt)
  values (p_service_group_id, pkg, d);
end;
$$;

-- A group with sub-groups is not deleted through its sub-groups' link: the delete routine refuses
-- it while they exist (db/272), and the link keeps them from being left without their group.
alter table service_groups drop constraint if exists service_groups_inner_par_service_group_id_fkey;
alter table service_groups drop constraint if exists service_groups_inner_par_fk;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'service_groups'::regclass and k.conname = 'service_groups_inner_par_fk') then
    alter table service_groups add constraint service_groups_inner_par_fk foreign key (inner_par_service_group_id) references service_groups;
  end if;
end
$$;

-- A group never becomes its own inner ancestor: the walk up the inner parents from its new
-- parent must not reach it. One change of inner parents at a time, so that two sessions cannot
-- close a cycle between them; the walk also stops at a repeat of a chain stored before.
create or replace function bvx_service_groups_inner_cycle() returns trigger
language plpgsql as $$
begin
  if new.inner_par_service_group_id is null
     or (tg_op = 'UPDATE' and new.inner_par_service_group_id is not distinct from old.inner_par_service_group_id
         and new.service_group_id = old.service_group_id) then
    return new;
  end if;
  perform pg_advisory_xact_lock(hashtext('service_groups.inner_par_service_group_id'));
  if exists (
       with recursive up (id) as (
         select new.inner_par_service_group_id
         union all
         select g.inner_par_service_group_id from service_groups g join up on g.service_group_id = up.id
          where g.inner_par_service_group_id is not null
       ) cycle id set is_cycle using path
       select 1 from up where up.id = new.service_group_id) then
    perform raise_application_error(-20315, 'Нельзя выбрать дочернюю ГУ в качестве родительской');
  end if;
  return new;
end;
$$;

-- An outer parent group of a service group for a period; from_dt and till_dt bound the link row.
create sequence if not exists outer_sgroups_seq;
create table if not exists outer_sgroups (
  outer_sg_id          bigint primary key default nextval('outer_sgroups_seq'),
  service_group_id     bigint not null references service_groups on delete cascade,
  par_service_group_id bigint not null references service_groups on delete cascade,
  begin_dt             timestamp(0) not null,
  end_dt               timestamp(0),
  from_dt              timestamp(0) not null default localtimestamp(0),
  till_dt              timestamp(0),
  changer_name         varchar(128) not null default session_user,
  check (end_dt is null or end_dt >= begin_dt),
  check (par_service_group_id <> service_group_id)
);
create index if not exists outer_sgroups_group_ix on outer_sgroups (service_group_id);

create or replace function bvx_outer_sgroups_changer() returns trigger
language plpgsql as $$
begin
  new.changer_name := session_user;
  return new;
end;
$$;
drop trigger if exists outer_sgroups_changer on outer_sgroups;
create or replace trigger outer_sgroups_changer before insert or update on outer_sgroups
  for each row execute function bvx_outer_sgroups_changer();
