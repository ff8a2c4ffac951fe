-- Reference lists of the client objects: companies, client and contract kinds and
-- states, service classes and types, resource types and states, sources, operators, currencies,
-- accounts' categories and types. Flags are 0/1 numbers, as everywhere in this schema.

create table if not exists companies (
  company_id bigint primary key,
  name       varchar(256) not null
);

-- event_log, defined with db/core/0290_event_log.sql, refers to companies.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.event_log'::regclass and conname = 'event_log_company_id_fkey') then
    alter table brovix.event_log add constraint event_log_company_id_fkey foreign key (company_id) references companies on delete set null;
  end if;
end
$$;

-- sign_docs, defined with db/reports/0030_reports_signers.sql, refers to companies.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.sign_docs'::regclass and conname = 'sign_docs_company_id_fkey') then
    alter table brovix.sign_docs add constraint sign_docs_company_id_fkey foreign key (company_id) references companies;
  end if;
end
$$;

create table if not exists company_info (
  company_info_id bigint primary key,
  company_id      bigint references companies,
  code            varchar(64) not null
);

-- sign_docs, defined with db/reports/0030_reports_signers.sql, refers to company_info.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.sign_docs'::regclass and conname = 'sign_docs_company_info_id_fkey') then
    alter table brovix.sign_docs add constraint sign_docs_company_info_id_fkey foreign key (company_info_id) references company_info;
  end if;
end
$$;

-- company_info_files, defined with db/core/0580_core_company_info_files.sql, refers to company_info.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.company_info_files'::regclass and conname = 'company_info_files_company_info_id_fkey') then
    alter table brovix.company_info_files add constraint company_info_files_company_info_id_fkey foreign key (company_info_id) references company_info on delete cascade;
  end if;
end
$$;

create table if not exists operators (
  oper_code varchar(16) primary key,
  name      varchar(256) not null
);

-- sign_docs, defined with db/reports/0030_reports_signers.sql, refers to operators.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.sign_docs'::regclass and conname = 'sign_docs_oper_code_fkey') then
    alter table brovix.sign_docs add constraint sign_docs_oper_code_fkey foreign key (oper_code) references operators;
  end if;
end
$$;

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
  name                 varchar(256) not null,
  -- The kind of client a legal-form group stands for ("phys", "jur"), and the group of a form.
  code varchar(16)
);

create table if not exists client_forms (
  client_form_id bigint primary key,
  name           varchar(256) not null,
  client_form_group_id bigint references client_form_groups,
  -- A legal form's code ("PH": a private person) and the abbreviation the official name begins with.
  code   varchar(32),
  remark varchar(256)
);

create table if not exists client_groups (
  client_group_id bigint primary key,
  name            varchar(256) not null,
  personal_id     bigint references personal,
  private         smallint not null default 0 check (private in (0, 1))
);

-- sign_docs, defined with db/reports/0030_reports_signers.sql, refers to client_groups.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.sign_docs'::regclass and conname = 'sign_docs_client_group_id_fkey') then
    alter table brovix.sign_docs add constraint sign_docs_client_group_id_fkey foreign key (client_group_id) references client_groups on delete cascade;
  end if;
end
$$;

-- jt_client_status_options, defined with db/core/0620_core_job_options.sql, refers to client_groups.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_client_status_options'::regclass and conname = 'jt_client_status_options_client_group_id_fkey') then
    alter table brovix.jt_client_status_options add constraint jt_client_status_options_client_group_id_fkey foreign key (client_group_id) references client_groups on delete set null;
  end if;
end
$$;

-- jt_transfer_wire_options, defined with db/core/0620_core_job_options.sql, refers to client_groups.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_transfer_wire_options'::regclass and conname = 'jt_transfer_wire_options_client_group_id_fkey') then
    alter table brovix.jt_transfer_wire_options add constraint jt_transfer_wire_options_client_group_id_fkey foreign key (client_group_id) references client_groups on delete set null;
  end if;
end
$$;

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
  name                      varchar(256) not null,
  has_operators_distinct smallint not null default 0 check (has_operators_distinct in (0, 1)),
  has_many_wires         smallint not null default 0 check (has_many_wires in (0, 1)),
  -- Service groups beyond their basic rows: the classes that filter the card's lookups, subscription
  -- types applied to a group, outer (agent) parent groups by period, carrying a group's tariff
  -- packages down to its child groups and services, and the template columns the template choice
  -- shows.
  service_classes varchar(256)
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
  name            varchar(256) not null,
  -- What the clients program's data module reads and calls: value and call types, the plan groups
  -- and plans of the four plan kinds, the operation journal, the one-value lookups of service
  -- groups and client groups, the duplicate-service count and the plan of a service.
  table_name varchar(64),
  -- Charge plans (subscription fees): a plan group fixes the accounting type, currency, period and
  -- charge method; its dated plans give the sum, the traffic included in it per service type, the
  -- bandwidth bands above the base (bandwidth type 'S') and, for conditional charges, the service
  -- types the value is computed over. Staff write them only through bvx_charge; the periodic
  -- charge of services takes each month's sum from the plan in force.
  def_period    varchar(8),
  service_class char(1) references service_classes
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
  name      varchar(256) not null,
  can_no_source        smallint not null default 0 check (can_no_source in (0, 1)),
  can_use_acl_template smallint not null default 0 check (can_use_acl_template in (0, 1)),
  -- can_gen_pincode: resources of the type are PIN cards; search_type: how a typed number finds a
  -- range of the type ('D' digits, 'I' an IPv4 address).
  can_gen_pincode smallint not null default 0 check (can_gen_pincode in (0, 1)),
  search_type char(1) check (search_type in ('D', 'I')),
  -- Client resources: the columns the resource list, search and card read, the histories written
  -- by triggers (so that "free as of a date" holds whatever program changed a row), the creation
  -- log, the clash test and the taking of free resources into a service group.
  wire_name_mask         varchar(256),
  no_check_src_in_unique smallint not null default 0 check (no_check_src_in_unique in (0, 1)),
  wire_type_deps         varchar(64),
  -- search_type_pc 'D': a code of this resource type carries its parents' codes in its full code.
  search_type_pc char(1)
);

create table if not exists wire_subtypes (
  wire_subtype_id bigint primary key,
  wire_type       char(1) references wire_types,
  name            varchar(256) not null,
  wire_name_mask varchar(256),
  -- The VoIP operator's actual resources by state (quarantine, free, to be disabled, disableable,
  -- city and 8800 numbers) and the service numbers of its own service client with the SIP account
  -- that places the calls confirming a caller number. A free resource is in quarantine while it is
  -- hidden (hidden_until in the future); resources to be disabled are marked by the operator's jobs
  -- in zntrs_wires_to_disable; a city or 8800 number in use may be disabled.
  code varchar(32)
);

-- States of resources: is_enable makes the resource active, is_charge keeps its charges running.
create table if not exists wire_type_states (
  state_id  char(1) primary key,
  name      varchar(256) not null,
  code      varchar(32),
  is_enable smallint not null default 1 check (is_enable in (0, 1)),
  is_charge smallint not null default 1 check (is_charge in (0, 1)),
  is_init    smallint not null default 1 check (is_init in (0, 1)),
  wire_types varchar(64),
  -- Resource states: the columns of the state editor and of the state reference beside the four
  -- flags and the resource types.
  link_hrdw     smallint not null default 0 check (link_hrdw in (0, 1)),
  ask_control   smallint not null default 0 check (ask_control in (0, 1)),
  delay_days    integer check (delay_days >= 0),
  action_code   varchar(32),
  email_msg     varchar(4000),
  not_available char(1) not null default '0',
  export_code   varchar(64)
);

create table if not exists wire_operators (
  wire_operator_id bigint primary key,
  name             varchar(256) not null,
  is_show_on_free_wire_list smallint not null default 1
  check (is_show_on_free_wire_list in (0, 1))
);

create table if not exists sources (
  source_id     bigint primary key,
  name          varchar(256) not null,
  service_class char(1) references service_classes
);

-- jt_transfer_wire_options, defined with db/core/0620_core_job_options.sql, refers to sources.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_transfer_wire_options'::regclass and conname = 'jt_transfer_wire_options_source_id_to_fkey') then
    alter table brovix.jt_transfer_wire_options add constraint jt_transfer_wire_options_source_id_to_fkey foreign key (source_id_to) references sources;
  end if;
end
$$;

-- jt_transfer_wire_options, defined with db/core/0620_core_job_options.sql, refers to sources.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_transfer_wire_options'::regclass and conname = 'jt_transfer_wire_options_source_id_from_fkey') then
    alter table brovix.jt_transfer_wire_options add constraint jt_transfer_wire_options_source_id_from_fkey foreign key (source_id_from) references sources;
  end if;
end
$$;

create table if not exists account_cats (
  account_cat char(1) primary key,
  name        varchar(256) not null,
  -- Account categories the cash desk does not show (technical accounts) stay out of the balances.
  is_hidden smallint not null default 0 check (is_hidden in (0, 1))
);

create table if not exists account_types (
  account_type char(1) primary key,
  name         varchar(256) not null
);
