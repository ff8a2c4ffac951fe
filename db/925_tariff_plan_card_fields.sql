-- The rest of what the tariff plan card edits: the second rounding method and the call types of
-- both, the month limits of PIN-card plans, the bandwidth count, the roaming code and the company
-- and branch. The card writes the whole plan through bvx_tariff.save_plan, which now takes them.

create table if not exists rc_codes (
  rc_code varchar(16) primary key,
  name    varchar(256) not null
);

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

-- Plans with month limits (PIN cards).
insert into tariff_plan_types (tariff_plan_type, name) values ('L', 'С ограничениями на месяц')
on conflict do nothing;

drop function if exists bvx_tariff.save_plan(bigint, varchar, varchar, char, bigint, bigint, numeric, bigint,
                                             timestamp, timestamp, bigint, varchar, bigint, bigint, char, boolean);
