drop trigger if exists service_groups_inner_tree_ins on service_groups;
create or replace trigger service_groups_inner_tree_ins after insert on service_groups
  referencing new table as new_rows for each statement execute function bvx_service_group_tree_ins();
drop trigger if exists service_groups_inner_tree_upd on service_groups;
create or replace trigger service_groups_inner_tree_upd after update on service_groups
  referencing old table as old_rows new table as new_rows for each statement execute function bvx_service_group_tree_upd();
drop trigger if exists service_groups_inner_tree_del on service_groups;
create or replace trigger service_groups_inner_tree_del after delete on service_groups
  referencing old table as old_rows for each statement execute function bvx_service_group_tree_del();
drop trigger if exists service_groups_inner_tree_truncate on service_groups;
create or replace trigger service_groups_inner_tree_truncate after truncate on service_groups
  for each statement execute function bvx_service_group_tree_truncate();
alter table service_groups enable always trigger service_groups_inner_tree_ins;
alter table service_groups enable always trigger service_groups_inner_tree_upd;
alter table service_groups enable always trigger service_groups_inner_tree_del;
alter table service_groups enable always trigger service_groups_inner_tree_truncate;
