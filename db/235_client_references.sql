-- Reference lists of the client objects: companies, countries, client and contract kinds and
-- states, service classes and types, resource types and states, sources, operators, currencies,
-- accounts' categories and types. Flags are 0/1 numbers, as everywhere in this schema.

create table if not exists companies (
  company_id bigint primary key,
  name       varchar(256) not null
);

create table if not exists company_info (
  company_info_id bigint primary key,
  company_id      bigint references companies,
  code            varchar(64) not null
);

create table if not exists countries (
  country_id bigint primary key,
  name       varchar(128) not null
);

create table if not exists city_types (
  city_type_id         bigint primary key,
  name                 varchar(128) not null,
  short_name           varchar(32),
  def_display_position varchar(16),
  socr                 varchar(32),
  levels               varchar(64)
);

create sequence if not exists cities_seq;
-- A city may lie inside another (parent_city_id), never inside itself.
create table if not exists cities (
  city_id                    bigint primary key default nextval('cities_seq'),
  name                       varchar(256) not null,
  country_id                 bigint references countries,
  region_id                  bigint,
  kladr_code                 varchar(32),
  okato_code                 varchar(32),
  zip_code                   varchar(16),
  city_type_id               bigint references city_types,
  city_type_display_position varchar(16),
  parent_city_id             bigint references cities,
  check (parent_city_id is distinct from city_id)
);

create table if not exists operators (
  oper_code varchar(16) primary key,
  name      varchar(256) not null
);

-- Currencies with the names of their units, for amounts written in words.
create table if not exists currencies (
  currency        varchar(3) primary key,
  name            varchar(64) not null,
  num_code        varchar(3),
  minor_unit      integer not null default 2,
  allowed         integer not null default 1,
  export_code     varchar(16),
  master_currency varchar(3) references currencies,
  nds_included    integer not null default 0,
  -- Gender of the unit: 'M' masculine, 'F' feminine, otherwise neuter.
  major_rod       char(1) not null default 'M',
  -- The unit's name after 0 and 5 to 20 (рублей), after 1 (рубль), after 2 to 4 (рубля).
  major_str0      varchar(32),
  major_str1      varchar(32),
  major_str2      varchar(32),
  major_str_short varchar(16),
  minor_rod       char(1) not null default 'F',
  minor_str0      varchar(32),
  minor_str1      varchar(32),
  minor_str2      varchar(32),
  minor_str_short varchar(16)
);

create table if not exists zone_groups (
  zone_group_id bigint primary key,
  name          varchar(256) not null
);

create table if not exists service_group_types (
  service_group_type_id bigint primary key,
  name                  varchar(256) not null
);

create table if not exists known_buildings (
  known_building_id bigint primary key,
  name              varchar(256) not null,
  address           varchar(1000)
);

create table if not exists client_form_groups (
  client_form_group_id bigint primary key,
  name                 varchar(256) not null
);

create table if not exists client_forms (
  client_form_id bigint primary key,
  name           varchar(256) not null
);

create table if not exists client_groups (
  client_group_id bigint primary key,
  name            varchar(256) not null,
  personal_id     bigint references personal,
  private         smallint not null default 0 check (private in (0, 1))
);

create table if not exists client_types (
  client_type_id bigint primary key,
  name           varchar(256) not null,
  color          integer
);

create table if not exists client_state_types (
  client_state_id bigint primary key,
  name            varchar(1000) not null,
  color           integer,
  code            varchar(32),
  is_enable       smallint not null default 1 check (is_enable in (0, 1)),
  remark          varchar(1000)
);

create table if not exists client_activity_types (
  client_activity_type_id bigint primary key,
  name                    varchar(256) not null
);

create table if not exists contract_state_types (
  contract_state_id bigint primary key,
  name              varchar(256) not null,
  code              varchar(32),
  remark            varchar(1000)
);

create table if not exists contract_types (
  contract_type_id bigint primary key,
  name             varchar(256) not null
);

create table if not exists contract_activity_types (
  contract_activity_type_id bigint primary key,
  name                      varchar(256) not null
);

-- A service class; its tables are those of the calls of the class (the billing program's names).
create table if not exists service_classes (
  service_class     char(1) primary key,
  name              varchar(256) not null,
  wire_types        varchar(64),
  value_type        char(1),
  is_sg_zg_required smallint not null default 0 check (is_sg_zg_required in (0, 1)),
  billing_tbl       varchar(64),
  unknown_tbl       varchar(64),
  broken_tbl        varchar(64)
);

create table if not exists accounting_types (
  accounting_type char(1) primary key,
  name            varchar(256) not null
);

create table if not exists service_types (
  service_type_id          bigint primary key,
  name                     varchar(1000) not null,
  accounting_type          char(1) references accounting_types,
  service_class            char(1) references service_classes,
  service_activity_type_id bigint,
  oper_code                varchar(16) references operators,
  use_cost_in              smallint not null default 0 check (use_cost_in in (0, 1))
);

create table if not exists wire_types (
  wire_type char(1) primary key,
  name      varchar(256) not null
);

create table if not exists wire_subtypes (
  wire_subtype_id bigint primary key,
  wire_type       char(1) references wire_types,
  name            varchar(256) not null
);

-- States of resources: is_enable makes the resource active, is_charge keeps its charges running.
create table if not exists wire_type_states (
  state_id  char(1) primary key,
  name      varchar(256) not null,
  code      varchar(32),
  is_enable smallint not null default 1 check (is_enable in (0, 1)),
  is_charge smallint not null default 1 check (is_charge in (0, 1))
);

create table if not exists wire_operators (
  wire_operator_id bigint primary key,
  name             varchar(256) not null
);

create table if not exists sources (
  source_id     bigint primary key,
  name          varchar(256) not null,
  service_class char(1) references service_classes
);

create table if not exists account_cats (
  account_cat char(1) primary key,
  name        varchar(256) not null
);

create table if not exists account_types (
  account_type char(1) primary key,
  name         varchar(256) not null
);
