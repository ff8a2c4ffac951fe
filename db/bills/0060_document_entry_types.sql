create table if not exists bill_entry_type_cats (
  bill_entry_type_cat_id bigint primary key,
  name                   varchar(256) not null
);

create sequence if not exists bill_entry_types_seq;
create table if not exists bill_entry_types (
  bill_entry_type_id     bigint primary key default nextval('bill_entry_types_seq'),
  name                   varchar(256) not null,
  code                   varchar(16),
  sign                   smallint not null default 1 check (sign in (-1, 1)),
  export_code            varchar(32),
  company_id             bigint references companies,
  bind_order             bigint,
  bill_entry_type_cat_id bigint references bill_entry_type_cats,
  field_stats            varchar(32),
  value_type             char(1) references value_types,
  value_name             varchar(32),
  -- The accounting program's export of payment documents: whether a line type exports its own
  -- quantity, the parameters of the export, and the chosen documents for installations' own views.
  export_value_sum smallint not null default 0 check (export_value_sum in (0, 1))
);
