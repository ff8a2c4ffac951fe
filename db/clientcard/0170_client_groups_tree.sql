-- Client groups as a tree: the parent link, code, remark, priority and the company a group
-- belongs to. A parent cannot be deleted while it has children (no cascade on the link).

alter table client_groups add column if not exists par_group_id    bigint references client_groups,
  add column if not exists code            varchar(64),
  add column if not exists remark          varchar(2000),
  add column if not exists priority        bigint,
  add column if not exists company_id      bigint references companies,
  add column if not exists company_info_id bigint references company_info;

create index if not exists client_groups_parent_ix on client_groups (par_group_id);

create sequence if not exists client_groups_seq;
select setval('client_groups_seq', greatest((select coalesce(max(client_group_id), 0) from client_groups), 1));
