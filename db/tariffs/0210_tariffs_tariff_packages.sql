-- The catalogue of tariff packages: their types, the columns the package card edits, the
-- members of combined packages and the options a package allows, who uses a package, the walk
-- of the package-group tree, and the routines that save (and copy) and delete a package, each
-- as one piece of work.

create sequence if not exists tariff_package_types_seq;
create table if not exists tariff_package_types (
  tariff_package_type_id bigint primary key default nextval('tariff_package_types_seq'),
  name                   varchar(256) not null,
  remark                 varchar(1000),
  weight                 bigint not null default 0,
  create_dt              timestamp(0) not null default localtimestamp(0),
  owner                  bigint,
  changed                timestamp(0),
  changer                bigint
);

alter table tariff_packages
  add column if not exists remark                 varchar(1000),
  add column if not exists service_class          char(1) references service_classes,
  add column if not exists is_union               smallint not null default 0 check (is_union in (0, 1)),
  add column if not exists tariff_package_type_id bigint references tariff_package_types,
  add column if not exists start_round_period     varchar(2) check (start_round_period in ('MI', 'HH', 'DD', 'MM')),
  add column if not exists duration               bigint check (duration > 0),
  add column if not exists duration_period        varchar(2) check (duration_period in ('MI', 'HH', 'DD', 'MM')),
  add column if not exists next_tariff_package_id bigint references tariff_packages,
  add column if not exists create_dt              timestamp(0) default localtimestamp(0),
  add column if not exists owner                  bigint,
  add column if not exists changed                timestamp(0),
  add column if not exists changer                bigint,
  add column if not exists company_id             bigint references companies,
  add column if not exists company_info_id        bigint references company_info;

do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'tariff_packages_kind_ck') then
    alter table tariff_packages add constraint tariff_packages_kind_ck check (not (is_union = 1 and is_option = 1));
  end if;
  if not exists (select 1 from pg_constraint where conname = 'tariff_packages_next_ck') then
    alter table tariff_packages add constraint tariff_packages_next_ck
      check (next_tariff_package_id is distinct from tariff_package_id);
  end if;
end $$;
create index if not exists tariff_packages_group_ix on tariff_packages (tariff_package_group_id);
create index if not exists tariff_package_groups_parent_ix on tariff_package_groups (parent_tpg_id);
create index if not exists service_group_packages_pkg_ix on service_group_packages (tariff_package_id);

-- The members of a combined package, and the options a package allows.
create table if not exists tariff_package_contents (
  tariff_package_id     bigint not null references tariff_packages,
  inc_tariff_package_id bigint not null references tariff_packages,
  primary key (tariff_package_id, inc_tariff_package_id),
  check (inc_tariff_package_id <> tariff_package_id)
);
create index if not exists tariff_package_contents_inc_ix on tariff_package_contents (inc_tariff_package_id);
create table if not exists tariff_package_allowed_opts (
  tariff_package_id     bigint not null references tariff_packages,
  tariff_package_opt_id bigint not null references tariff_packages,
  primary key (tariff_package_id, tariff_package_opt_id),
  check (tariff_package_opt_id <> tariff_package_id)
);
create index if not exists tariff_package_allowed_opts_opt_ix on tariff_package_allowed_opts (tariff_package_opt_id);
