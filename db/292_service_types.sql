-- The columns of the service type form: display, charging behaviour, the traffic fields and the
-- lock plan; ids of new service types come from service_types_seq, above the fixed ones.

create sequence service_types_seq start with 1000000;

alter table service_types
  add column description         varchar(1000),
  add column call_types          varchar(64),
  add column is_hidden           smallint not null default 0 check (is_hidden in (0, 1)),
  add column value_type          char(1) references value_types,
  add column code                varchar(64),
  add column payment_priority    bigint,
  add column cdr_flag            varchar(64),
  add column phone_prefix        varchar(64),
  add column plan_category_id    bigint references plan_categories,
  add column wire_types          varchar(64),
  add column service_type_no     bigint,
  add column trunk_list          varchar(1000),
  add column auto_locked         smallint not null default 0 check (auto_locked in (0, 1)),
  add column charge_locked       smallint not null default 0 check (charge_locked in (0, 1)),
  add column no_charge_in_debt   smallint not null default 0 check (no_charge_in_debt in (0, 1)),
  add column whole_period        smallint not null default 0 check (whole_period in (0, 1)),
  add column time_start          varchar(4),
  add column time_end            varchar(4),
  add column save_wire           smallint not null default 0 check (save_wire in (0, 1)),
  add column chk_service_type_id bigint references service_types;
