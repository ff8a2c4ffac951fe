alter table tariff_plans add column if not exists bw_base    numeric check (bw_base >= 0),
  add column if not exists bw_min_cnt numeric check (bw_min_cnt >= 0),
  add column if not exists rc_code    varchar(16) references rc_codes;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'tariff_plans'::regclass and k.conname = 'tariff_plans_limits_chk') then
    alter table tariff_plans add constraint tariff_plans_limits_chk check (coalesce(val_limit, 1) > 0 and coalesce(dur_limit, 1) > 0);
  end if;
end
$$;
