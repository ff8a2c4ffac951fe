alter table zone_groups
  alter column zone_group_id set default nextval('zone_groups_seq'),
  add column if not exists phone_code_group_id bigint references phone_code_groups,
  add column if not exists oper_code           varchar(16) references operators,
  add column if not exists company_id          bigint references companies;
