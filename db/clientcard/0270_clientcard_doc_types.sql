-- Groups of payment documents and the properties of a document type.

create table if not exists doc_groups (
  doc_group_id bigint primary key,
  name         varchar(256) not null
);

create sequence if not exists doc_types_seq start with 1000;
