create table if not exists tgroup_stats (
  tariff_plan_group_id bigint not null references tariff_plan_groups,
  service_group_id     bigint not null references service_groups on delete cascade,
  create_dt            timestamp(0) not null default localtimestamp(0),
  from_dt              timestamp(0) not null,
  to_dt                timestamp(0),
  sum                  numeric,
  sum_free             numeric,
  srv_coeff_usage      numeric,
  preval_type_id       bigint references service_types,
  service_type_id      bigint references service_types,
  min_stat_sum         numeric,
  value_to             numeric,
  tariff_plan_id       bigint references tariff_plans,
  tariff_table_id      bigint,
  need_rebill          smallint not null default 0 check (need_rebill in (0, 1)),
  wire_id              bigint references client_wires on delete set null,
  primary key (tariff_plan_group_id, service_group_id, create_dt),
  check (to_dt is null or to_dt >= from_dt)
);
create index if not exists tgroup_stats_sg_ix on tgroup_stats (service_group_id, from_dt);

create schema if not exists bvx_tg_stat;
grant usage on schema bvx_tg_stat to brovix_staff;

-- Recounts the statistics rows of the service group (and resource; 0 = rows without one) whose
-- period starts at a_from_dt: each row takes the plan of its group, valid at the period's start,
-- whose value bounds [value_from, value_to) hold the row's value (an empty bound is open), the
-- upper bound as its threshold, and need_rebill when the plan changed. Raises when no row is there
-- to recount. No commit: the caller owns the transaction.
create or replace procedure bvx_tg_stat.recount_tg_stat(a_from_dt timestamp, a_service_group_id bigint,
                                                        a_wire_id bigint)
language plpgsql
as $$
declare
  v_count bigint;
begin
  update tgroup_stats s
     set tariff_plan_id = p.tariff_plan_id,
         value_to = p.value_to,
         need_rebill = case when s.tariff_plan_id is distinct from p.tariff_plan_id then 1 else s.need_rebill end
    from tgroup_stats s0
    left join lateral (
           select tg.tariff_plan_id, tg.value_to
             from tariff_groups tg
            where tg.tariff_plan_group_id = s0.tariff_plan_group_id
              and tg.begin_dt <= s0.from_dt and (tg.end_dt is null or tg.end_dt >= s0.from_dt)
              and (tg.value_from is null or coalesce(s0.sum, 0) >= tg.value_from)
              and (tg.value_to is null or coalesce(s0.sum, 0) < tg.value_to)
            order by tg.value_from desc nulls last, tg.tariff_plan_id
            limit 1) p on true
   where s0.tariff_plan_group_id = s.tariff_plan_group_id
     and s0.service_group_id = s.service_group_id
     and s0.create_dt = s.create_dt
     and s.service_group_id = a_service_group_id
     and s.from_dt = a_from_dt
     and coalesce(s.wire_id, 0) = coalesce(a_wire_id, 0);
  get diagnostics v_count = row_count;
  if v_count = 0 then
    perform raise_application_error(-20001, format('Нет статистики группы услуг %s за период с %s',
                                                    a_service_group_id, to_char(a_from_dt, 'DD.MM.YYYY')));
  end if;
end
$$;
