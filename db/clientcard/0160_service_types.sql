-- The columns of the service type form: display, charging behaviour, the traffic fields and the
-- lock plan; ids of new service types come from service_types_seq, above the fixed ones.

create sequence if not exists service_types_seq start with 1000000;

alter table service_types add column if not exists description         varchar(1000),
  add column if not exists call_types          varchar(64),
  add column if not exists is_hidden           smallint not null default 0 check (is_hidden in (0, 1)),
  add column if not exists value_type          char(1) references value_types,
  add column if not exists code                varchar(64),
  add column if not exists payment_priority    bigint,
  add column if not exists cdr_flag            varchar(64),
  add column if not exists phone_prefix        varchar(64),
  add column if not exists plan_category_id    bigint references plan_categories,
  add column if not exists wire_types          varchar(64),
  add column if not exists service_type_no     bigint,
  add column if not exists trunk_list          varchar(1000),
  add column if not exists auto_locked         smallint not null default 0 check (auto_locked in (0, 1)),
  add column if not exists charge_locked       smallint not null default 0 check (charge_locked in (0, 1)),
  add column if not exists no_charge_in_debt   smallint not null default 0 check (no_charge_in_debt in (0, 1)),
  add column if not exists whole_period        smallint not null default 0 check (whole_period in (0, 1)),
  add column if not exists time_start          varchar(4),
  add column if not exists time_end            varchar(4),
  add column if not exists save_wire           smallint not null default 0 check (save_wire in (0, 1)),
  add column if not exists chk_service_type_id bigint references service_types;
