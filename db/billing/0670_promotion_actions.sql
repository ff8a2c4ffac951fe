-- The actions' parameter table, made before the actions as the parameter tables are (its key to them comes
-- with the other parameter tables' keys, db/prepaid/0180_param_and_link_keys.sql).
call brovix.bvx_make_param_table('ads_action_params', 'ads_action_id', 'date', 'ads_action_param_id', 'ads_actions');

-- Advertising actions: a dated offer of bonus units to the subscribers of some service types
-- (optionally of one client group), and the protocol of the bonuses granted to services.
-- Definitions and grants are written by the routines below only, each as one piece of work.

create sequence if not exists ads_action_types_seq;
create table if not exists ads_action_types (
  ads_action_type_id bigint primary key default nextval('ads_action_types_seq'),
  name               varchar(256) not null,
  code               varchar(32) not null unique
);

create table if not exists bonus_types (
  bonus_type char(1) primary key,
  name       varchar(64) not null,
  use_fields varchar(256)
);

-- The bonus types an action type allows.
create table if not exists ads_action_types_bonus_types (
  action_code varchar(32) not null references ads_action_types (code) on update cascade on delete cascade,
  bonus_type  char(1) not null references bonus_types on delete cascade,
  primary key (action_code, bonus_type)
);

create sequence if not exists ads_actions_seq;
create table if not exists ads_actions (
  ads_action_id                 bigint primary key default nextval('ads_actions_seq'),
  name                          varchar(256) not null,
  begin_dt                      date not null,
  end_dt                        date not null,
  ads_action_type_id            bigint references ads_action_types,
  bonus_period                  varchar(8),
  bonus_period_qty              bigint check (bonus_period_qty between 0 and 1000),
  bonus_type                    char(1) references bonus_types,
  bonus_qty_units               numeric check (bonus_qty_units between 0 and 1000),
  on_payment_more_than_chrg_qty numeric,
  bonus_currency                varchar(3) references currencies,
  delay_qty                     bigint check (delay_qty between 0 and 1000),
  delay_period                  varchar(8),
  bonus_service_type_id         bigint references service_types,
  bonus_table_id                bigint,
  bonus_subtable_id             bigint,
  check (end_dt >= begin_dt)
);
create index if not exists ads_actions_dates_ix on ads_actions (begin_dt, end_dt);

create sequence if not exists ads_action_subscribers_seq;
create table if not exists ads_action_subscribers (
  ads_action_subscriber_id bigint primary key default nextval('ads_action_subscribers_seq'),
  ads_action_id            bigint not null references ads_actions on delete cascade,
  service_type_id          bigint not null references service_types,
  client_group_id          bigint references client_groups
);
create unique index if not exists ads_action_subscribers_uk
  on ads_action_subscribers (ads_action_id, service_type_id, coalesce(client_group_id, 0));

create sequence if not exists service_bonus_seq;
create table if not exists service_bonuses (
  service_bonus_id bigint primary key default nextval('service_bonus_seq'),
  service_id       bigint not null references services on delete cascade,
  ads_action_id    bigint not null references ads_actions,
  qty_units        numeric not null,
  rest_units       numeric not null,
  begin_dt         timestamp(0) not null,
  expire_dt        timestamp(0),
  create_dt        timestamp(0) not null default localtimestamp(0),
  unique (service_id, ads_action_id)
);
create index if not exists service_bonuses_action_ix on service_bonuses (ads_action_id);
