alter table bills add column if not exists payment_plan_id bigint references payment_plans;
