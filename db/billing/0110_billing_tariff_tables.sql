alter table tariff_plans
  add column if not exists par_tariff_plan_id           bigint references tariff_plans,
  add column if not exists zone_group_id                bigint references zone_groups,
  add column if not exists discount_method_call_types   varchar(64),
  add column if not exists discount_method_id_2         bigint references discount_methods,
  add column if not exists discount_method_call_types_2 varchar(64),
  add column if not exists round_len                    integer not null default -1,
  add column if not exists is_active                    smallint not null default 1,
  add column if not exists remark                       varchar(2000),
  add column if not exists private_sg_id                bigint references service_groups,
  add column if not exists need_tg_stat                 smallint not null default 0,
  add column if not exists val_limit                    numeric,
  add column if not exists dur_limit                    numeric,
  add column if not exists plan_category_id             bigint references plan_categories,
  add column if not exists tariff_plan_type             char(1) not null default 'T' references tariff_plan_types,
  add column if not exists value_type                   char(1) references value_types,
  add column if not exists tech_prefix                  varchar(64),
  add column if not exists create_dt                    timestamp(0) default localtimestamp(0),
  add column if not exists owner                        bigint,
  add column if not exists changed                      timestamp(0),
  add column if not exists changer                      bigint,
  add column if not exists company_id                   bigint,
  add column if not exists company_info_id              bigint;
alter table tariff_plans alter column tariff_units_qty set default 60;
create index if not exists tariff_plans_parent_ix on tariff_plans (par_tariff_plan_id);
create or replace trigger tariff_plans_no_cycle before insert or update of par_tariff_plan_id on tariff_plans
  for each row execute function bvx_tariff.tariff_plans_no_cycle();
