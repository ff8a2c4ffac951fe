-- ads_actions, defined with db/prepaid/0070_prepaid_ads_actions.sql, refers to period_codes.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.ads_actions'::regclass and conname = 'ads_actions_delay_period_fkey') then
    alter table brovix.ads_actions add constraint ads_actions_delay_period_fkey foreign key (delay_period) references period_codes;
  end if;
end
$$;

-- ads_actions, defined with db/prepaid/0070_prepaid_ads_actions.sql, refers to period_codes.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.ads_actions'::regclass and conname = 'ads_actions_bonus_period_fkey') then
    alter table brovix.ads_actions add constraint ads_actions_bonus_period_fkey foreign key (bonus_period) references period_codes;
  end if;
end
$$;

create or replace view ads_period_units as
  select p.period as code, p.name, p.step, p.position from period_codes p where p.for_bonuses = 1;
grant select on ads_period_units to brovix_staff;
