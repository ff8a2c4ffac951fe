-- Document templates: text bodies kept in the database, in a tree of groups, with their file
-- extension, remark and an optional report template; and the parameter codes bodies use.
-- The body is kept as the bytes of its file (UTF-8, UTF-16 or the ANSI code page).

create sequence if not exists doc_template_groups_seq;
create table if not exists doc_template_groups (
  doc_template_group_id bigint primary key default nextval('doc_template_groups_seq'),
  parent_id             bigint references doc_template_groups on delete cascade,
  name                  varchar(256) not null,
  check (parent_id is null or parent_id <> doc_template_group_id)
);
comment on table doc_template_groups is 'Группы шаблонов документов';

create table if not exists template_params (
  templ_param_code   varchar(64) primary key,
  db_table           varchar(64),
  db_field           varchar(64),
  format             varchar(64),
  options            varchar(256),
  prefix             varchar(64),
  suffix             varchar(64),
  remark             varchar(256),
  linked_doc_type_id bigint,
  description        varchar(1000)
);
comment on table template_params is 'Параметры документов';

create table if not exists doc_template_params (
  templ_param_code varchar(64) not null references template_params on delete cascade,
  doc_template_id  bigint,
  doc_print_code   varchar(16)
);
comment on table doc_template_params is 'Соотв. полей шаблонам';
