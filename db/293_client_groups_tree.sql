-- Client groups as a tree: the parent link, code, remark, priority and the company a group
-- belongs to. A parent cannot be deleted while it has children (no cascade on the link).

alter table client_groups
  add column par_group_id    bigint references client_groups,
  add column code            varchar(64),
  add column remark          varchar(2000),
  add column priority        bigint,
  add column company_id      bigint references companies,
  add column company_info_id bigint references company_info;

create index client_groups_parent_ix on client_groups (par_group_id);

create sequence if not exists client_groups_seq;
select setval('client_groups_seq', greatest((select coalesce(max(client_group_id), 0) from client_groups), 1));
