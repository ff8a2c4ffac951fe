drop trigger if exists service_groups_inner_cycle on service_groups;
create or replace trigger service_groups_inner_cycle before insert or update of inner_par_service_group_id, service_group_id
  on service_groups for each row execute function bvx_service_groups_inner_cycle();
