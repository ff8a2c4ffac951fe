-- Saved settings of the file imports: a template per target table keeps the file's layout
-- options and the mapping of file fields onto the target's fields. Not money: every member of
-- the staff keeps templates, as the import dialogs are used by whoever imports.

create sequence if not exists import_templates_seq;
create table if not exists import_templates (
  import_template_id bigint primary key default nextval('import_templates_seq'),
  table_name         varchar(128) not null,
  template_name      varchar(128) not null,
  -- name=value pairs, each ended by chr(7)
  options            varchar(4000),
  create_dt          timestamp(0) not null default localtimestamp(0),
  unique (table_name, template_name)
);
create table if not exists import_template_fields (
  import_template_id bigint not null references import_templates on delete cascade,
  field_name         varchar(128) not null,
  position           integer not null default 0,
  is_checked         smallint not null default 0 check (is_checked in (0, 1)),
  file_field         varchar(256),
  format             varchar(1000),
  default_value      varchar(1000),
  primary key (import_template_id, field_name),
  -- The mapping rows of the import templates name the file field and, apart from it, the field's
  -- number (delimited files, used when the name is missing from the file) or the character
  -- position with a width (text aligned by spaces; width 0 or empty: to the end of the line).
  start_pos integer check (start_pos is null or start_pos >= 0),
  width integer check (width is null or width >= 0)
);
grant usage on sequence import_templates_seq to brovix_staff;
insert into rights_tables (table_name, obj_code, verbs)
values ('import_templates', null, 'CED'), ('import_template_fields', null, 'CED')
on conflict do nothing;
grant usage on schema bvx_import to brovix_staff;
