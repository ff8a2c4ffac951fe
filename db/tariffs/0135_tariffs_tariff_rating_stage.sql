-- Staged records rated in one statement: a batch of the staging table gets its results; a second
-- run over an unchanged plan changes no row.
create unlogged table if not exists tariff_rating_stage (
  batch_id         bigint not null,
  rec_id           bigint not null,
  tariff_plan_id   bigint not null,
  phone            varchar(64),
  call_dt          timestamp(0),
  value            numeric,
  stat_value       numeric,
  service_group_id bigint,
  rated_plan_id    bigint,
  tariff_table_id  bigint,
  zone_id          bigint,
  phone_code_id    bigint,
  rated_value      numeric,
  cost             numeric,
  unknown_reason   varchar(256),
  primary key (batch_id, rec_id)
);
-- Room on each page: the results written into a batch's rows stay on their pages (no index entry
-- per record).
alter table tariff_rating_stage set (fillfactor = 45);
alter table tariff_rating_stage add column if not exists service_id bigint;

-- A batch of the staging table rated as sets (bvx_tariff.rate_recs).
create or replace function bvx_tariff.rate_batch(a_batch_id bigint)
returns setof bvx_tariff.rate_result
language plpgsql
rows 100000
as $$
begin
  call bvx_tariff.prepare_rate_recs();
  insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, stat_value, service_group_id,
                                        service_id)
  select s.rec_id, s.tariff_plan_id, s.phone, s.call_dt, s.value, s.stat_value, s.service_group_id, s.service_id
    from brovix.tariff_rating_stage s
   where s.batch_id = a_batch_id;
  return query select * from bvx_tariff.rate_recs();
end
$$;

create or replace function bvx_tariff.rate_staged(a_batch_id bigint)
returns bigint
language plpgsql
-- Hash joins over whole batches: compiling the plan costs more than it saves; the sorts and
-- hashes of a batch of a million records stay in memory rather than in temporary files.
set jit = off
set work_mem = '256MB'
as $$
declare
  v_changed bigint;
begin
  call bvx_tariff.prepare_rate_recs();
  insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, stat_value, service_group_id,
                                        service_id)
  select s.rec_id, s.tariff_plan_id, s.phone, s.call_dt, s.value, s.stat_value, s.service_group_id, s.service_id
    from brovix.tariff_rating_stage s
   where s.batch_id = a_batch_id;
  -- The results straight from the rating (no copy of them in between).
  with upd as (
    update brovix.tariff_rating_stage s
       set rated_plan_id = res.tariff_plan_id, tariff_table_id = res.tariff_table_id, zone_id = res.zone_id,
           phone_code_id = res.phone_code_id, rated_value = res.rated_value, cost = res.cost,
           unknown_reason = res.unknown_reason
      from bvx_tariff.rate_recs() res
     where s.batch_id = a_batch_id and s.rec_id = res.rec_id
       and (s.rated_plan_id, s.tariff_table_id, s.zone_id, s.phone_code_id, s.rated_value, s.cost, s.unknown_reason)
           is distinct from
           (res.tariff_plan_id, res.tariff_table_id, res.zone_id, res.phone_code_id, res.rated_value, res.cost,
            res.unknown_reason)
    returning 1)
  select count(*) into v_changed from upd;
  return v_changed;
end
$$;
