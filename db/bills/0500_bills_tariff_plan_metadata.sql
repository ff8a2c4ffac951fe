drop trigger if exists tariff_plan_groups_stamp on tariff_plan_groups;
create or replace trigger tariff_plan_groups_stamp before insert or update on tariff_plan_groups
  for each row execute function bvx_stamp_history();
