-- Tariff options: tariff packages attached to single resources for a period, the groups the
-- packages are filed under, and the routine that attaches an option.

create sequence if not exists tariff_package_groups_seq;
create table if not exists tariff_package_groups (
  tariff_package_group_id bigint primary key default nextval('tariff_package_groups_seq'),
  name                    varchar(256) not null,
  parent_tpg_id           bigint references tariff_package_groups,
  period                  bigint,
  company_id              bigint references companies
);
alter table tariff_packages add column if not exists tariff_package_group_id bigint references tariff_package_groups;

create table if not exists client_wire_opt_packages (
  wire_id           bigint not null references client_wires on delete cascade,
  tariff_package_id bigint not null references tariff_packages,
  begin_dt          timestamp(0) not null,
  end_dt            timestamp(0),
  create_dt         timestamp(0) not null default localtimestamp(0),
  owner             bigint,
  changed           timestamp(0),
  changer           bigint,
  primary key (wire_id, tariff_package_id, begin_dt),
  check (end_dt is null or end_dt >= begin_dt)
);
create index if not exists client_wire_opt_packages_pkg_ix on client_wire_opt_packages (tariff_package_id);

create schema if not exists bvx_tariff_opt;
grant usage on schema bvx_tariff_opt to brovix_staff;

-- The texts of the tariffs' rows as lists show them.
create schema if not exists bvx_tariff_fmt;
grant usage on schema bvx_tariff_fmt to brovix_staff;

-- The path of a package group from the top ("Интернет / Опции"); a loop in the parents ends it.
create or replace function bvx_tariff_fmt.tar_pack_gr_path(a_tpg_id bigint)
returns varchar
language sql stable
as $$
  with recursive up (id, par, name, depth) as (
    select g.tariff_package_group_id, g.parent_tpg_id, g.name, 0
      from tariff_package_groups g where g.tariff_package_group_id = a_tpg_id
    union all
    select g.tariff_package_group_id, g.parent_tpg_id, g.name, u.depth + 1
      from tariff_package_groups g join up u on g.tariff_package_group_id = u.par
  ) cycle id set is_cycle using path
  select string_agg(name, ' / ' order by depth desc) from up where not is_cycle
$$;

-- Attaches the option to the resource from a_begin_dt (today when empty) to a_end_dt. Refused
-- when the resource or the package is unknown, the period is reversed, or the option already
-- covers a part of the period at this resource. The dates written come back.
create or replace procedure bvx_tariff_opt.add_tariff_opt(a_wire_id bigint, a_tariff_package_id bigint,
                                                          inout a_begin_dt timestamp, inout a_end_dt timestamp)
language plpgsql
as $$
begin
  a_begin_dt := coalesce(a_begin_dt, date_trunc('day', localtimestamp(0)));
  if not exists (select 1 from client_wires where wire_id = a_wire_id) then
    perform raise_application_error(-20001, 'Ресурс не найден');
  end if;
  if not exists (select 1 from tariff_packages where tariff_package_id = a_tariff_package_id) then
    perform raise_application_error(-20001, 'Тарифная опция не найдена');
  end if;
  if a_end_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20001, 'Дата окончания опции раньше даты начала');
  end if;
  if exists (select 1 from client_wire_opt_packages o
              where o.wire_id = a_wire_id and o.tariff_package_id = a_tariff_package_id
                and o.begin_dt <= coalesce(a_end_dt, 'infinity'::timestamp)
                and coalesce(o.end_dt, 'infinity'::timestamp) >= a_begin_dt) then
    perform raise_application_error(-20001, 'Тарифная опция уже подключена к ресурсу в этом периоде');
  end if;
  insert into client_wire_opt_packages (wire_id, tariff_package_id, begin_dt, end_dt, owner)
  values (a_wire_id, a_tariff_package_id, a_begin_dt, a_end_dt,
          (select personal_id from personal where user_login = upper(session_user) limit 1));
end
$$;
