-- Units of measured values; base_conv_coeff converts one unit into the next smaller one.
create table if not exists value_types (
  value_type      char(1) primary key,
  name            varchar(256) not null,
  base_conv_coeff numeric,
  -- Types of document entries (the lines of a document) and the unit names they are measured in.
  short_name varchar(32),
  -- A unit of values may belong to one service class (null = every class).
  service_class char(1) references service_classes
);

create table if not exists call_types (
  service_class char(1) not null references service_classes,
  call_type     char(1) not null,
  name          varchar(256) not null,
  primary key (service_class, call_type)
);

-- Plan categories: a category of one accounting type, or common to all (accounting_type null).
create table if not exists plan_categories (
  plan_category_id bigint primary key,
  accounting_type  char(1) references accounting_types,
  name             varchar(256) not null
);

create table if not exists tariff_plan_groups (
  tariff_plan_group_id bigint primary key,
  name                 varchar(256) not null,
  currency             varchar(3) references currencies,
  service_class        char(1) references service_classes,
  plan_category_id     bigint references plan_categories,
  is_subtable          smallint not null default 0 check (is_subtable in (0, 1))
);
create table if not exists tariff_plans (
  tariff_plan_id bigint primary key,
  name           varchar(256) not null,
  currency       varchar(3) references currencies,
  service_class  char(1) references service_classes
);
-- The plans of a tariff plan group, each for its period.
create table if not exists tariff_groups (
  tariff_plan_group_id bigint not null references tariff_plan_groups,
  tariff_plan_id       bigint not null references tariff_plans,
  begin_dt             timestamp(0) not null,
  end_dt               timestamp(0),
  primary key (tariff_plan_group_id, tariff_plan_id),
  check (end_dt is null or end_dt >= begin_dt),
  -- The bounds of the statistics value within which a plan of a switchable group applies.
  value_from numeric,
  value_to   numeric,
  priority bigint,
  -- The columns the containers of plans, plan groups and memberships show that the tables still
  -- lacked: the subscription fee of a membership with its service type, the period boundary rule of
  -- a group and who made and changed a group.
  qty_sum         numeric check (qty_sum is null or qty_sum >= 0),
  service_type_id bigint references service_types
);

create table if not exists charge_plan_groups (
  charge_plan_group_id bigint primary key,
  name                 varchar(256) not null,
  currency             varchar(3) references currencies,
  service_class        char(1) references service_classes,
  plan_category_id     bigint references plan_categories,
  private_sg_id          bigint references service_groups on delete set null,
  stat_type              char(1),
  accounting_type        char(1) references accounting_types,
  period                 varchar(8) not null default 'MM'
  check (period in ('DD', 'MM', 'YYYY', 'W', 'Q', 'ANY')),
  is_subtable            smallint not null default 0 check (is_subtable in (0, 1)),
  is_auto                smallint not null default 0 check (is_auto in (0, 1)),
  -- A day of month 1..31, or a charge type: 0 service creation day, -1/-2 daily, -3 resource creation day.
  calc_day               bigint not null default 1 check (calc_day between -3 and 31),
  auto_date_calc_type    bigint check (auto_date_calc_type between -3 and 3),
  use_wires              smallint not null default 0 check (use_wires in (0, 1)),
  wire_type_list         varchar(64),
  wire_subtype_list      varchar(1000),
  lock_srv_wire_for_prev smallint not null default 0 check (lock_srv_wire_for_prev in (0, 1)),
  is_obsolete            smallint not null default 0 check (is_obsolete in (0, 1)),
  create_dt              timestamp(0) default localtimestamp(0),
  owner                  bigint,
  changed                timestamp(0),
  changer                bigint,
  company_id             bigint,
  company_info_id        bigint
);
create table if not exists charge_plans (
  charge_plan_id       bigint primary key,
  charge_plan_group_id bigint not null references charge_plan_groups,
  begin_dt             timestamp(0) not null,
  end_dt               timestamp(0),
  qty_sum              numeric,
  currency             varchar(3) references currencies,
  note                 varchar(1000),
  check (end_dt is null or end_dt >= begin_dt)
);

create table if not exists discount_plan_groups (
  discount_plan_group_id bigint primary key,
  name                   varchar(256) not null,
  currency               varchar(3) references currencies,
  plan_category_id       bigint references plan_categories,
  private_sg_id       bigint references service_groups on delete set null,
  stat_type           char(1),
  period              varchar(8) not null default 'MM'
  check (period in ('DD', 'MM', 'YYYY', 'W', 'Q', 'ANY')),
  use_wires           smallint not null default 0 check (use_wires in (0, 1)),
  wire_type_list      varchar(64),
  is_auto             smallint not null default 0 check (is_auto in (0, 1)),
  -- A day of month 1..31, or by job a charge type: 0 service creation day, -1/-2 daily.
  calc_day            bigint not null default 1 check (calc_day between -2 and 31),
  auto_date_calc_type bigint check (auto_date_calc_type between -3 and 3),
  create_dt           timestamp(0) default localtimestamp(0),
  owner               bigint,
  changed             timestamp(0),
  changer             bigint,
  company_id          bigint,
  company_info_id     bigint
);
create table if not exists discount_plans (
  discount_plan_id       bigint primary key,
  discount_plan_group_id bigint not null references discount_plan_groups,
  begin_dt               timestamp(0) not null,
  end_dt                 timestamp(0),
  check (end_dt is null or end_dt >= begin_dt)
);

create table if not exists minpaymt_plan_groups (
  minpaymt_plan_group_id bigint primary key,
  name                   varchar(256) not null,
  currency               varchar(3) references currencies,
  plan_category_id       bigint references plan_categories,
  is_subtable            smallint not null default 0 check (is_subtable in (0, 1)),
  private_sg_id      bigint references service_groups on delete set null,
  stat_type          char(1) not null default 'S',
  period             varchar(8) not null default 'MM'
  check (period in ('DD', 'MM', 'YYYY', 'W', 'Q', 'ANY')),
  is_auto            smallint not null default 0 check (is_auto in (0, 1)),
  -- 'M': the difference up to the minimum; 'F': the full sum with a discount.
  charge_type        char(1) not null default 'M' check (charge_type in ('M', 'F')),
  calc_day           bigint not null default 1 check (calc_day between 1 and 31),
  use_wires          smallint not null default 0 check (use_wires in (0, 1)),
  wire_type_list     varchar(64),
  use_wires_separate smallint not null default 0 check (use_wires_separate in (0, 1)),
  create_dt          timestamp(0) default localtimestamp(0),
  owner              bigint,
  changed            timestamp(0),
  changer            bigint,
  company_id         bigint,
  company_info_id    bigint
);
create table if not exists minpaymt_plans (
  minpaymt_plan_id       bigint primary key,
  minpaymt_plan_group_id bigint not null references minpaymt_plan_groups,
  begin_dt               timestamp(0) not null,
  end_dt                 timestamp(0),
  check (end_dt is null or end_dt >= begin_dt),
  note       varchar(1000),
  qty_sum    numeric not null default 0 check (qty_sum >= 0),
  group_func char(1) not null default 'S' check (group_func in ('S', 'M', 'N')),
  create_dt  timestamp(0) default localtimestamp(0),
  owner      bigint,
  changed    timestamp(0),
  changer    bigint
);

-- The operation journal of balance accounts: a payment or a bill moved money.
create sequence if not exists joper_seq;
create table if not exists joper (
  joper_id       bigint primary key default nextval('joper_seq'),
  -- Deferrable for the payment, which has its row checked only once it holds the account's
  -- lock (db/payments/0030_payments.sql); everyone else has it checked at once.
  account_id     bigint not null references accounts deferrable,
  oper_dt        timestamp(0) not null default localtimestamp(0),
  amount         numeric not null,
  payment_doc_id bigint,
  bill_id        bigint,
  -- Payments entered on a resource's account, and the account balance following the operation
  -- journal: every journal row moves the balance of its account, whichever program wrote it.
  -- A journal row as the payment windows write it: the sum, the kind of operation, what it refers
  -- to and the basis typed by the operator. amount stays the column the rest of the system reads.
  qty_sum   numeric,
  oper_type char(1),
  ref_id    bigint,
  remark    varchar(1000),
  oper_subtype char(1),
  wire_id      bigint,
  create_dt    timestamp(0) default localtimestamp(0),
  owner        bigint
);
create index if not exists joper_account_ix on joper (account_id);

create or replace function get_client_by_group(a_service_group_id bigint)
returns bigint
language sql stable
as $$
  select cc.client_id
    from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
   where sg.service_group_id = a_service_group_id
$$;

create or replace function get_contract_by_srv_group(a_service_group_id bigint)
returns bigint
language sql stable
as $$
  select contract_id from service_groups where service_group_id = a_service_group_id
$$;

-- The client group of a client at a priority: the groups of its service groups (then its own
-- group) ordered by id; priority 1 is the first. Null when there is none at that place.
create or replace function get_client_group_by_priority(a_client_id bigint, a_priority bigint)
returns bigint
language sql stable
as $$
  select client_group_id
    from (select distinct g.client_group_id
            from (select sg.client_group_id
                    from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
                   where cc.client_id = a_client_id
                  union
                  select c.client_group_id from clients c where c.client_id = a_client_id) g
           where g.client_group_id is not null) d
   order by client_group_id
   offset greatest(coalesce(a_priority, 1), 1) - 1 limit 1
$$;

-- The texts of the client card's rows as lists and printed forms show them.
create schema if not exists bvx_client_fmt;
grant usage on schema bvx_client_fmt to brovix_staff;

-- The names of a client's groups (its own and those of its service groups), joined by ", ".
create or replace function bvx_client_fmt.client_group_names_by_client(a_client_id bigint)
returns varchar
language sql stable
as $$
  select string_agg(name, ', ' order by name)
    from client_groups
   where client_group_id in (select sg.client_group_id
                               from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
                              where cc.client_id = a_client_id
                             union
                             select c.client_group_id from clients c where c.client_id = a_client_id)
$$;

-- Services of a group of the same type and plan (null plans compare equal) whose period is
-- open; the service being edited is not yet in the table, so every row found is a duplicate.
create or replace function has_duplicate_services(a_service_group_id bigint, a_service_type_id bigint,
                                       a_table_id bigint, a_subtable_id bigint)
returns bigint
language sql stable
as $$
  select count(*)
    from services s
   where s.service_group_id = a_service_group_id
     and s.service_type_id = a_service_type_id
     and s.table_id is not distinct from nullif(a_table_id, 0)
     and s.subtable_id is not distinct from nullif(a_subtable_id, 0)
     and (s.end_dt is null or s.end_dt >= current_date)
$$;

-- The plan a service of this type and group uses: the plan group and the plan inside it, as two
-- values (the latest service that names one). No row when none does.
create or replace function get_table_id(a_accounting_type varchar, a_service_type_id bigint, a_service_group_id bigint)
returns table (table_id bigint, subtable_id bigint)
language sql stable
as $$
  select s.table_id, coalesce(s.subtable_id, 0)
    from services s join service_types st on st.service_type_id = s.service_type_id
   where s.service_group_id = a_service_group_id
     and s.service_type_id = a_service_type_id
     and (a_accounting_type is null or st.accounting_type = a_accounting_type)
     and s.table_id is not null
   order by s.begin_dt desc, s.service_id desc
   limit 1
$$;
