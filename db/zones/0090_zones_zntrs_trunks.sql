-- One customer's VoIP installation: partner operators and their SIP trunks. An operator is a row
-- of operators pointing to its client and service group; a trunk is a resource of type 'T' in
-- that group, with its settings as parameters of the category "ZNTRS_TR" and an ordered codec
-- list. Written only by the routines of the schema zntrs_clnt_wzrd, each without a commit of its
-- own: the wizard and the trunk card run them in one transaction. The installation's data define
-- the wire type 'T' itself (the demo does).

create sequence if not exists codecs_seq;
create table if not exists codecs (
  codec_id         bigint primary key default nextval('codecs_seq'),
  name             varchar(256) not null,
  code             varchar(64),
  priority         bigint,
  uses_compression smallint not null default 0 check (uses_compression in (0, 1)),
  rfc_id           bigint
);

-- 1 is the most preferred codec of a resource.
create table if not exists wire_codecs (
  wire_id  bigint not null references client_wires on delete cascade,
  codec_id bigint not null references codecs,
  priority bigint not null check (priority > 0),
  primary key (wire_id, codec_id)
);
create index if not exists wire_codecs_codec_ix on wire_codecs (codec_id);

-- Trunk pushes waiting for the adapter that sends them to the VoIP equipment.
create sequence if not exists zntrs_trunks_outbox_seq;
create table if not exists zntrs_trunks_outbox (
  outbox_id  bigint primary key default nextval('zntrs_trunks_outbox_seq'),
  wire_ids   bigint[] not null,
  create_dt  timestamp(0) not null default localtimestamp(0),
  personal_id bigint,
  sent_dt    timestamp(0)
);

-- The trunk settings and the global parameters of the trunks.
-- A category type of the resources' table alone, so that these settings show on resources only.
insert into category_types (category_type, name) values ('W', 'Параметры ресурсов') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('W', 'client_wire_params') on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'W', 'Параметры транков', 'ZNTRS_TR' where not exists (select 1 from parameter_categories where code = 'ZNTRS_TR');
insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.position, v.remark
  from (values
  ('TR_DISPLAY_NAME', 'Display Name', 'C', 1, null),
  ('TR_REG_EVER', 'Register Every', 'C', 2, 'Период регистрации, секунд'),
  ('TR_ACCOUNT', 'Account', 'C', 3, null),
  ('TR_HOST', 'Host', 'C', 4, null),
  ('TR_AUTH_NAME', 'Auth Name', 'C', 5, null),
  ('TR_PASSWORD', 'Password', '*', 6, 'Хранится зашифрованным')) as v(code, name, value_type, position, remark)
  join parameter_categories c on c.code = 'ZNTRS_TR'
on conflict (param_code) do nothing;
