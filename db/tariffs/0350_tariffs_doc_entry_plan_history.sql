drop trigger if exists payment_plans_lg on payment_plans;
create or replace trigger payment_plans_lg after insert or update or delete on payment_plans
  for each row execute function bvx_lg_track('payment_plan_id');
