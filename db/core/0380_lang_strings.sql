-- Localisable strings of the programs: a text is found by a group code (the section of the form or
-- frame that asks, optionally prefixed by the program's name and a backslash) and an object code
-- (the text's key), with one value per language of langs.
create sequence if not exists lang_obj_groups_seq;
create sequence if not exists lang_objs_seq;
create sequence if not exists lang_obj_values_seq;

create table if not exists lang_obj_groups (
  lang_obj_group_id bigint primary key default nextval('lang_obj_groups_seq'),
  code              varchar(128) not null unique
);

create table if not exists lang_objs (
  lang_obj_id       bigint primary key default nextval('lang_objs_seq'),
  lang_obj_group_id bigint not null references lang_obj_groups,
  code              varchar(128) not null,
  unique (lang_obj_group_id, code)
);

create table if not exists lang_obj_values (
  lang_obj_value_id bigint primary key default nextval('lang_obj_values_seq'),
  lang_obj_id       bigint not null references lang_objs on delete cascade,
  lang_id           bigint not null references langs,
  value             text,
  unique (lang_obj_id, lang_id)
);
