do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'tariff_package_details_period_ck') then
    alter table tariff_package_details add constraint tariff_package_details_period_ck
      check (end_dt is null or begin_dt is null or end_dt >= begin_dt);
  end if;
end
$$;

-- Members of a combined package for periods: a key of their own, so that one member may come
-- back for another period.
create sequence if not exists tariff_package_contents_seq;
alter table tariff_package_contents
  add column if not exists tariff_package_content_id bigint not null default nextval('tariff_package_contents_seq'),
  add column if not exists begin_dt timestamp(0),
  add column if not exists end_dt timestamp(0);
create sequence if not exists tariff_package_allowed_opts_seq;
alter table tariff_package_allowed_opts
  add column if not exists tariff_package_allowed_opt_id bigint not null default nextval('tariff_package_allowed_opts_seq'),
  add column if not exists begin_dt timestamp(0),
  add column if not exists end_dt timestamp(0);
do $$
begin
  if exists (select 1 from pg_constraint where conname = 'tariff_package_contents_pkey'
                and conrelid = 'brovix.tariff_package_contents'::regclass
                and array_length(conkey, 1) = 2) then
    alter table tariff_package_contents drop constraint tariff_package_contents_pkey;
    alter table tariff_package_contents add constraint tariff_package_contents_pkey primary key (tariff_package_content_id);
    alter table tariff_package_contents add constraint tariff_package_contents_period_ck
      check (end_dt is null or begin_dt is null or end_dt >= begin_dt);
  end if;
  if exists (select 1 from pg_constraint where conname = 'tariff_package_allowed_opts_pkey'
                and conrelid = 'brovix.tariff_package_allowed_opts'::regclass
                and array_length(conkey, 1) = 2) then
    alter table tariff_package_allowed_opts drop constraint tariff_package_allowed_opts_pkey;
    alter table tariff_package_allowed_opts add constraint tariff_package_allowed_opts_pkey
      primary key (tariff_package_allowed_opt_id);
    alter table tariff_package_allowed_opts add constraint tariff_package_allowed_opts_period_ck
      check (end_dt is null or begin_dt is null or end_dt >= begin_dt);
  end if;
end
$$;
create index if not exists tariff_package_contents_pkg_ix on tariff_package_contents (tariff_package_id);
create index if not exists tariff_package_allowed_opts_pkg_ix on tariff_package_allowed_opts (tariff_package_id);

-- Subscriptions a package offers: a type for a period, with a coefficient of its own (none: the
-- type's).
create sequence if not exists tariff_package_abons_seq;
create table if not exists tariff_package_abons (
  tariff_package_abon_id bigint primary key default nextval('tariff_package_abons_seq'),
  abonement_type_id      bigint not null references abonement_types,
  tariff_package_id      bigint not null references tariff_packages on delete cascade,
  coeff                  numeric,
  begin_dt               timestamp(0),
  end_dt                 timestamp(0),
  create_dt              timestamp(0) not null default localtimestamp(0),
  owner                  bigint default bvx_current_personal_id(),
  changed                timestamp(0),
  changer                bigint,
  check (end_dt is null or begin_dt is null or end_dt >= begin_dt)
);
create index if not exists tariff_package_abons_pkg_ix on tariff_package_abons (tariff_package_id);
grant usage on sequence tariff_package_contents_seq, tariff_package_allowed_opts_seq, tariff_package_abons_seq
  to brovix_staff;

-- The period of a row as a range: a null start or end is open, both ends are inclusive.
create or replace function bvx_tar_pack.period(a_begin timestamp, a_end timestamp)
returns tsrange
language sql immutable
as $$ select tsrange(a_begin, a_end, '[]') $$;

-- A start after the end is refused in words before the period is compared.
create or replace function bvx_tar_pack.check_period(a_begin timestamp, a_end timestamp)
returns void
language plpgsql immutable
as $$
begin
  if a_end < a_begin then
    perform brovix.raise_application_error(-20914, 'Дата окончания раньше даты начала');
  end if;
end
$$;

-- The crossing checks. Each locks the owner's row first, so that two sessions writing the same
-- key take turns and the second sees the first's rows.
create or replace function bvx_tar_pack.details_check()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v record;
begin
  perform bvx_tar_pack.check_period(new.begin_dt, new.end_dt);
  perform 1 from tariff_packages where tariff_package_id = new.tariff_package_id for update;
  select d.begin_dt, d.end_dt into v
    from tariff_package_details d
   where d.tariff_package_id = new.tariff_package_id
     and d.tariff_package_detail_id <> new.tariff_package_detail_id
     and d.accounting_type is not distinct from new.accounting_type
     and coalesce(d.service_type_id, 0) = coalesce(new.service_type_id, 0)
     and coalesce(d.service_group_type_id, 0) = coalesce(new.service_group_type_id, 0)
     and bvx_tar_pack.period(d.begin_dt, d.end_dt) && bvx_tar_pack.period(new.begin_dt, new.end_dt)
   limit 1;
  if found then
    perform raise_application_error(-20915,
      'Период плана в пакете пересекается с периодом другого плана того же типа расчета и типа услуг ('
      || bvx_fmt.period(v.begin_dt, v.end_dt) || ')');
  end if;
  return new;
end
$$;
drop trigger if exists tariff_package_details_check on tariff_package_details;
create or replace trigger tariff_package_details_check before insert or update on tariff_package_details
  for each row execute function bvx_tar_pack.details_check();

create or replace function bvx_tar_pack.contents_check()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v record;
begin
  perform bvx_tar_pack.check_period(new.begin_dt, new.end_dt);
  perform 1 from tariff_packages where tariff_package_id = new.tariff_package_id for update;
  select c.begin_dt, c.end_dt into v
    from tariff_package_contents c
   where c.tariff_package_id = new.tariff_package_id
     and c.inc_tariff_package_id = new.inc_tariff_package_id
     and c.tariff_package_content_id <> new.tariff_package_content_id
     and bvx_tar_pack.period(c.begin_dt, c.end_dt) && bvx_tar_pack.period(new.begin_dt, new.end_dt)
   limit 1;
  if found then
    perform raise_application_error(-20916,
      'Пакет уже входит в комбинированный пакет в пересекающийся период (' || bvx_fmt.period(v.begin_dt, v.end_dt) || ')');
  end if;
  return new;
end
$$;
drop trigger if exists tariff_package_contents_check on tariff_package_contents;
create or replace trigger tariff_package_contents_check before insert or update on tariff_package_contents
  for each row execute function bvx_tar_pack.contents_check();

create or replace function bvx_tar_pack.allowed_opts_check()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v record;
begin
  perform bvx_tar_pack.check_period(new.begin_dt, new.end_dt);
  perform 1 from tariff_packages where tariff_package_id = new.tariff_package_id for update;
  select o.begin_dt, o.end_dt into v
    from tariff_package_allowed_opts o
   where o.tariff_package_id = new.tariff_package_id
     and o.tariff_package_opt_id = new.tariff_package_opt_id
     and o.tariff_package_allowed_opt_id <> new.tariff_package_allowed_opt_id
     and bvx_tar_pack.period(o.begin_dt, o.end_dt) && bvx_tar_pack.period(new.begin_dt, new.end_dt)
   limit 1;
  if found then
    perform raise_application_error(-20917,
      'Опция уже разрешена в пакете в пересекающийся период (' || bvx_fmt.period(v.begin_dt, v.end_dt) || ')');
  end if;
  return new;
end
$$;
drop trigger if exists tariff_package_allowed_opts_check on tariff_package_allowed_opts;
create or replace trigger tariff_package_allowed_opts_check before insert or update on tariff_package_allowed_opts
  for each row execute function bvx_tar_pack.allowed_opts_check();

do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'tariff_package_details_period_ex') then
    alter table tariff_package_details add constraint tariff_package_details_period_ex
      exclude using gist (tariff_package_id with =, (coalesce(accounting_type, '')) with =,
                          (coalesce(service_type_id, 0)) with =, (coalesce(service_group_type_id, 0)) with =,
                          bvx_tar_pack.period(begin_dt, end_dt) with &&);
  end if;
  if not exists (select 1 from pg_constraint where conname = 'tariff_package_contents_period_ex') then
    alter table tariff_package_contents add constraint tariff_package_contents_period_ex
      exclude using gist (tariff_package_id with =, inc_tariff_package_id with =,
                          bvx_tar_pack.period(begin_dt, end_dt) with &&);
  end if;
  if not exists (select 1 from pg_constraint where conname = 'tariff_package_allowed_opts_period_ex') then
    alter table tariff_package_allowed_opts add constraint tariff_package_allowed_opts_period_ex
      exclude using gist (tariff_package_id with =, tariff_package_opt_id with =,
                          bvx_tar_pack.period(begin_dt, end_dt) with &&);
  end if;
end
$$;

-- The rights of the new tables' containers, after the package catalogue's object.
insert into rights_tables (table_name, obj_code, verbs, when_unset) values
  ('tariff_package_contents', 'tariff_packages', 'CED', 1),
  ('tariff_package_allowed_opts', 'tariff_packages', 'CED', 1),
  ('tariff_package_abons', 'tariff_packages', 'CED', 1),
  ('tariff_package_types', 'tariff_package_types', 'CED', 1)
on conflict do nothing;

-- Where a service takes its plan from at a time, for rating and for every charge alike: the plan
-- group (and plan) it names, else the detail of its service group's package in force (the
-- package's own detail before one of a member of a combined package; one naming the service's
-- type before a general one; the latest begun first; a detail's or member's end holds its whole
-- day). A detail with the subscription discount on takes the coefficient of the subscription
-- whose package the group is on.
create or replace function bvx_tar_pack.plan_source(a_service_group_id bigint, a_service_type_id bigint,
                                                    a_accounting_type char, a_table_id bigint, a_subtable_id bigint,
                                                    a_day timestamp)
returns table (group_id bigint, plan_id bigint, coeff numeric)
language sql stable
as $$
  select a_table_id, a_subtable_id, 1::numeric where coalesce(a_table_id, 0) <> 0
  union all
  select * from (
    select d.table_id, d.subtable_id,
           case when d.apply_discount = 1 then coalesce(nullif(t.coeff, 0), 1) else 1 end::numeric
      from brovix.service_group_packages p
      cross join lateral (
        select p.tariff_package_id as pkg, 0 as lvl
        union all
        select c.inc_tariff_package_id, 1
          from brovix.tariff_package_contents c
         where c.tariff_package_id = p.tariff_package_id
           and (c.begin_dt is null or c.begin_dt <= a_day)
           and (c.end_dt is null or c.end_dt >= date_trunc('day', a_day))) k
      join brovix.tariff_package_details d on d.tariff_package_id = k.pkg
      left join lateral (select a.coeff from brovix.abonement_types a where a.tariff_package_id = p.tariff_package_id
                          order by a.abonement_type_id limit 1) t on true
     where coalesce(a_table_id, 0) = 0 and p.service_group_id = a_service_group_id
       and p.begin_dt <= a_day and (p.end_dt is null or p.end_dt >= a_day)
       and d.accounting_type = a_accounting_type and coalesce(d.table_id, 0) <> 0
       and (coalesce(d.service_type_id, 0) = 0 or d.service_type_id = a_service_type_id)
       and (d.begin_dt is null or d.begin_dt <= a_day) and (d.end_dt is null or d.end_dt >= date_trunc('day', a_day))
     order by k.lvl, coalesce(d.service_type_id, 0) desc, d.begin_dt desc nulls last
     limit 1) x
$$;
revoke execute on function bvx_tar_pack.plan_source(bigint, bigint, char, bigint, bigint, timestamp)
  from public, brovix_staff;
