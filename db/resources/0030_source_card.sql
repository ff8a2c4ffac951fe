-- The usage-record source card: the rest of a source's columns, its IP address pools and the
-- access-list templates of its equipment.

create sequence if not exists sources_seq start 1000;

alter table sources
  add column if not exists is_active           smallint not null default 1 check (is_active in (0, 1)),
  add column if not exists begin_date          timestamp(0),
  add column if not exists min_period_alert    bigint,
  -- Written by the server's record check, read-only for the programs.
  add column if not exists next_mail_alert_dt  timestamp(0),
  add column if not exists first_mail_alert_dt timestamp(0),
  add column if not exists is_check_ok         smallint check (is_check_ok in (0, 1)),
  add column if not exists max_call_dt         timestamp(0),
  add column if not exists last_tariff_dt      timestamp(0),
  add column if not exists is_virtual          smallint not null default 0 check (is_virtual in (0, 1)),
  add column if not exists company_id          bigint references companies,
  add column if not exists company_info_id     bigint references company_info,
  add column if not exists create_dt           timestamp(0) default localtimestamp(0),
  add column if not exists owner               bigint,
  add column if not exists changed             timestamp(0),
  add column if not exists changer             bigint;

-- The value of a source's additional parameter now (the first row that is in force), else the
-- parameter type's default.
create or replace function get_source_param(a_source_id bigint, a_param_code varchar)
returns varchar
language sql
stable
as $$
  select coalesce(
    (select p.value from brovix.source_params p
      where p.source_id = a_source_id and p.param_code = a_param_code
        and (p.begin_date is null or p.begin_date <= localtimestamp(0))
        and (p.end_date is null or p.end_date >= localtimestamp(0))
      order by p.begin_date nulls first, p.source_param_id
      limit 1),
    (select t.def_value from brovix.parameter_types t where t.param_code = a_param_code))
$$;

create table if not exists ip_pool_types (
  ip_pool_type_id bigint primary key,
  code            varchar(32),
  name            varchar(256) not null
);

create sequence if not exists ip_pool_names_seq;
create table if not exists ip_pool_names (
  ip_pool_name_id   bigint primary key default nextval('ip_pool_names_seq'),
  ip_pool_name      varchar(256) not null,
  router_ip         varchar(15),
  mask              varchar(15),
  dns_ip            varchar(15),
  subnet_ip         varchar(15),
  wire_type         char(1) references wire_types,
  snmp_ifindex      bigint,
  quarantine_period bigint,
  is_active         smallint not null default 1 check (is_active in (0, 1)),
  ip_pool_type_id   bigint references ip_pool_types,
  object_access     varchar(256),
  create_dt         timestamp(0) default localtimestamp(0),
  owner             bigint,
  changed           timestamp(0),
  changer           bigint
);

create table if not exists sources_ip_pool_names (
  source_id       bigint not null references sources on delete cascade,
  ip_pool_name_id bigint not null references ip_pool_names on delete cascade,
  primary key (source_id, ip_pool_name_id)
);

create sequence if not exists acl_templates_seq;
create table if not exists acl_templates (
  acl_template_id bigint primary key default nextval('acl_templates_seq'),
  source_id       bigint not null references sources on delete cascade,
  name            varchar(256) not null,
  data            text
);
