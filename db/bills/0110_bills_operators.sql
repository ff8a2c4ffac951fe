alter table operators
  add column if not exists client_id          bigint references clients,
  add column if not exists service_group_id   bigint references service_groups on delete set null,
  add column if not exists bill_prefix        varchar(32),
  add column if not exists short_bill_prefix  varchar(32),
  add column if not exists acc_code           varchar(32),
  add column if not exists export_doc_type_id bigint references doc_types,
  add column if not exists oper_format        varchar(32) references oper_formats,
  add column if not exists export_code        varchar(32),
  add column if not exists priority           bigint;
