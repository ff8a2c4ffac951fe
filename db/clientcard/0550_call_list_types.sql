-- The kinds of listings: the programs' listings, the listing tasks and the statistics' mailings
-- choose among them, so every program reads them.
create table if not exists call_list_types (
  list_type      varchar(32) primary key,
  name           varchar(128) not null,
  service_class  char(1),
  doc_print_code varchar(16)
);
insert into rights_tables (table_name, obj_code, verbs, when_unset)
values ('call_list_types', 'call_list_types', 'CED', 1)
on conflict do nothing;
grant select on call_list_types to brovix_staff;
