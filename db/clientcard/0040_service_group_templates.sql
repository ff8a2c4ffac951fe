-- Tariff packages as far as services are made from them, their subscriptions by service groups,
-- service-group templates (a header, its nodes and their service lines) and the statistics types.

create sequence if not exists tariff_packages_seq;
create table if not exists tariff_packages (
  tariff_package_id bigint primary key default nextval('tariff_packages_seq'),
  name              varchar(1000) not null,
  begin_dt          timestamp(0),
  end_dt            timestamp(0),
  check (end_dt is null or begin_dt is null or end_dt >= begin_dt),
  zone_group_id bigint references zone_groups,
  is_option     smallint not null default 0 check (is_option in (0, 1)),
  is_obsolete   smallint not null default 0 check (is_obsolete in (0, 1))
);

-- service_type_id 0 or null: the detail names no service type; table_id is its plan group.
create sequence if not exists tariff_package_details_seq;
create table if not exists tariff_package_details (
  tariff_package_detail_id bigint primary key default nextval('tariff_package_details_seq'),
  tariff_package_id        bigint not null references tariff_packages on delete cascade,
  service_type_id          bigint,
  accounting_type          char(1) references accounting_types,
  table_id                 bigint,
  end_dt                   timestamp(0),
  use_sub_contract         smallint not null default 0 check (use_sub_contract in (0, 1)),
  _currency                varchar(3) references currencies,
  -- What the service card reads besides the services themselves: the period and the plan of the
  -- tariff package details, and whether the packages of a service group give a plan to a service.
  begin_dt timestamp(0),
  subtable_id bigint,
  -- The contents of tariff packages: the plan slots (details), the members of combined packages,
  -- the options a package allows and the subscriptions it offers, each for a period;. Periods of one key never cross: the server refuses them (a
  -- readable message from the checks below, the exclusion constraints behind them for sessions
  -- that write at the same time).
  -- Details: a service-group type of their own and the subscription-discount flag.
  service_group_type_id bigint references service_group_types,
  apply_discount smallint not null default 0 check (apply_discount in (0, 1))
);
create index if not exists tariff_package_details_package_ix on tariff_package_details (tariff_package_id);

create sequence if not exists service_group_packages_seq;
create table if not exists service_group_packages (
  service_group_package_id bigint primary key default nextval('service_group_packages_seq'),
  service_group_id         bigint not null references service_groups on delete cascade,
  tariff_package_id        bigint not null references tariff_packages,
  begin_dt                 timestamp(0) not null,
  end_dt                   timestamp(0),
  check (end_dt is null or end_dt >= begin_dt)
);
create index if not exists service_group_packages_group_ix on service_group_packages (service_group_id);

create sequence if not exists tmpl_headers_seq;
create table if not exists tmpl_headers (
  tmpl_header_id bigint primary key default nextval('tmpl_headers_seq'),
  name           varchar(256) not null,
  note varchar(1000)
);

-- A node of a template: a service group to make, under its parent node (none for a top node).
create sequence if not exists tmpl_sg_names_seq;
create table if not exists tmpl_sg_names (
  tmpl_sg_name_id       bigint primary key default nextval('tmpl_sg_names_seq'),
  tmpl_header_id        bigint not null references tmpl_headers on delete cascade,
  par_tmpl_sg_name_id   bigint references tmpl_sg_names on delete cascade,
  service_class         char(1) references service_classes,
  name                  varchar(256) not null,
  service_group_type_id bigint references service_group_types,
  zone_group_id         bigint references zone_groups,
  tariff_package_id     bigint references tariff_packages,
  tp_begin_dt           timestamp(0),
  tp_end_dt             timestamp(0),
  check (par_tmpl_sg_name_id is distinct from tmpl_sg_name_id),
  check (tp_end_dt is null or tp_begin_dt is null or tp_end_dt >= tp_begin_dt),
  -- Service-input templates: the editor's writes. A group name goes with what hangs below it: its
  -- removal takes its sub-groups and their services along only when asked to, else it is refused,
  -- so that no sub-group is left pointing at a removed parent.
  is_active smallint not null default 1 check (is_active in (0, 1))
);

-- A service line of a node: plan_group_id and subtable_id are the service's plan.
create sequence if not exists tmpl_details_seq;
create table if not exists tmpl_details (
  tmpl_detail_id  bigint primary key default nextval('tmpl_details_seq'),
  tmpl_sg_name_id bigint not null references tmpl_sg_names on delete cascade,
  service_type_id bigint not null references service_types,
  plan_group_id   bigint,
  subtable_id     bigint,
  is_active       smallint not null default 1 check (is_active in (0, 1))
);
-- What a service line carries besides its plan: the value-calculation method with its parameters
-- and precision that the made service gets as its tariffing condition, the cost, and whether the
-- line is made at all when the template is applied. The method's key constraint comes with the
-- packages module: its table belongs to a later module.
alter table tmpl_details add column if not exists discount_method_id bigint;
alter table tmpl_details add column if not exists discount_method_params varchar(256);
alter table tmpl_details add column if not exists round_len integer;
alter table tmpl_details add column if not exists qty_sum numeric;
alter table tmpl_details add column if not exists do_copy smallint not null default 1;
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'tmpl_details_do_copy_chk') then
    alter table tmpl_details add constraint tmpl_details_do_copy_chk check (do_copy in (0, 1));
  end if;
  if not exists (select 1 from pg_constraint where conname = 'tmpl_details_round_len_chk') then
    alter table tmpl_details add constraint tmpl_details_round_len_chk check (round_len between -10 and 10);
  end if;
end $$;

create table if not exists stat_types (
  stat_type        char(1) primary key,
  name             varchar(1000) not null,
  service_classes  varchar(256),
  value_types      varchar(256),
  accounting_types varchar(256)
);
