-- The month's jobs: everything that becomes money in a month goes into the service journal in
-- one order (periodic charges with the traffic they include, usage, promotion bonuses, discounts,
-- minimum-payment top-ups), each step idempotent, so that a run as often as the schedule likes
-- changes only what changed. Documents are made from the journal by the bill runs.

-- One month's steps, for all service groups or one (as run_month_of over it). Returns what each
-- step changed.
create or replace function bvx_periodic.run_month(a_month timestamp, a_service_group_id bigint default null)
returns table (step varchar, changed bigint)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  v_horizon xid8;
  v_n bigint;
begin
  if a_month is null then
    perform raise_application_error(-20994, 'Не задан месяц начислений');
  end if;
  if a_service_group_id is not null then
    return query select * from bvx_periodic.run_month_of(m, array[a_service_group_id]);
    return;
  end if;
  -- Before anything the steps read: what changes after it may not be seen (month_group_marks).
  v_horizon := bvx_periodic.month_horizon();
  step := 'periodic'; changed := bvx_periodic.create_month_charges(m, null, null); return next;
  v_n := changed;
  step := 'usage'; changed := bvx_periodic.post_usage(m, null, null); return next;
  v_n := v_n + changed;
  step := 'bonuses'; changed := bvx_periodic.apply_bonuses(m, null, null); return next;
  v_n := v_n + changed;
  step := 'discounts'; changed := bvx_periodic.apply_discounts(m, null, null); return next;
  v_n := v_n + changed;
  step := 'minimums'; changed := bvx_periodic.apply_minimums(m, null); return next;
  v_n := v_n + changed;
  -- The steps' own writes are not noted one by one: what they changed changes the later months.
  if v_n > 0 then
    insert into month_group_changes (service_group_id, month) values (null, m);
  end if;
  perform bvx_periodic.mark_month(m, null, v_horizon);
end
$$;

-- One month's steps for the service groups a_groups whose month is due, each step once over all
-- of them (a bill run's groups): as run_month over each, without planning every step per group.
create or replace function bvx_periodic.run_month_of(a_month timestamp, a_groups bigint[])
returns table (step varchar, changed bigint)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  v_horizon xid8 := bvx_periodic.month_horizon();
  v_first timestamp;
  v_due bigint[];
  v_g bigint;
  v_n bigint;
  v_disc bigint := 0;
  v_min bigint := 0;
begin
  if a_month is null then
    perform raise_application_error(-20994, 'Не задан месяц начислений');
  end if;
  v_due := bvx_periodic.month_groups_due(m, coalesce(a_groups, '{}'));
  if cardinality(v_due) = 0 then
    return query select x.s::varchar, 0::bigint
                   from unnest(array['periodic', 'usage', 'bonuses', 'discounts', 'minimums']) with ordinality x(s, n)
                  order by x.n;
    return;
  end if;
  v_first := (select min(pp.f) from bvx_periodic.plan_periods(m) pp);
  -- Every group's keys first, in their order, as the steps would take them group by group.
  perform bvx_periodic.hold_month(array[m], v_due);
  step := 'periodic'; changed := bvx_periodic.make_charges_of(m, v_due, null, null); return next;
  v_n := changed;
  step := 'usage'; changed := bvx_periodic.post_usage_of(m, v_due, null); return next;
  v_n := v_n + changed;
  step := 'bonuses'; changed := bvx_periodic.apply_bonuses_of(m, v_due, null); return next;
  v_n := v_n + changed;
  -- Only the groups with a plan or an operation of the kind: the step costs its planning per group.
  foreach v_g in array bvx_periodic.plan_groups_of(m, v_first, v_due, 'DISCOUNT_PLANS', 'D') loop
    v_disc := v_disc + bvx_periodic.apply_discounts(m, v_g, null);
  end loop;
  step := 'discounts'; changed := v_disc; return next;
  v_n := v_n + changed;
  foreach v_g in array bvx_periodic.plan_groups_of(m, v_first, v_due, 'MINPAYMT_PLANS', 'N') loop
    v_min := v_min + bvx_periodic.apply_minimums(m, v_g);
  end loop;
  step := 'minimums'; changed := v_min; return next;
  v_n := v_n + changed;
  -- The steps' own writes are not noted one by one: what they changed changes the later months.
  if v_n > 0 then
    insert into month_group_changes (service_group_id, month) select g, m from unnest(v_due) g order by 1;
  end if;
  perform bvx_periodic.mark_month(m, v_due, v_horizon);
end
$$;

-- The server job of the month's charges: the month before and the running month, every day.
create or replace procedure bvx_periodic.job_month_charges(a_company_id bigint, a_aux_args varchar)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_month timestamp;
  v_text text := '';
  v_total bigint := 0;
  r record;
begin
  foreach v_month in array array[date_trunc('month', localtimestamp) - interval '1 month',
                                 date_trunc('month', localtimestamp)]::timestamp[] loop
    v_text := v_text || to_char(v_month, 'MM.YYYY') || ':';
    for r in select * from bvx_periodic.run_month(v_month, null) loop
      v_text := v_text || format(' %s %s', r.step, r.changed);
      v_total := v_total + r.changed;
    end loop;
    v_text := v_text || '; ';
  end loop;
  perform bvx_periodic.prune_month_marks(localtimestamp(0));
  call write_event_log('RPERIODIC_SERVICES', 2, 'MONTH_CHARGES',
                       left('Начисления месяца: операций изменено ' || v_total || ' (' || rtrim(v_text, '; ') || ')', 4000));
  update jt_status set total_rec = v_total, processed_rec = v_total, update_dt = localtimestamp(0)
   where jt_code = 'MONTH_CHARGES' and company_id = a_company_id;
end
$$;

-- The server job of the periodic charges made by job (is_auto): each day, for the months their
-- groups' period calculation type names, once their calculation day has come.
create or replace function bvx_periodic.run_auto_charges(a_day timestamp)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_day timestamp := date_trunc('day', a_day);
  v_n bigint := 0;
  v_rel int;
begin
  if a_day is null then
    perform raise_application_error(-20994, 'Не задан день начислений');
  end if;
  foreach v_rel in array array[-1, 0, 1] loop
    v_n := v_n + bvx_periodic.make_charges(date_trunc('month', v_day) + v_rel * interval '1 month', null, null, v_day);
  end loop;
  return v_n;
end
$$;

create or replace procedure bvx_periodic.job_auto_charges(a_company_id bigint, a_aux_args varchar)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  v_n := bvx_periodic.run_auto_charges(localtimestamp(0));
  call write_event_log('RPERIODIC_SERVICES', 2, 'PERIODIC_CHARGES',
                       format('Периодические начисления по заданию на %s: начислений %s',
                              to_char(localtimestamp, 'DD.MM.YYYY'), v_n));
  update jt_status set total_rec = v_n, processed_rec = v_n, update_dt = localtimestamp(0)
   where jt_code = 'PERIODIC_CHARGES' and company_id = a_company_id;
end
$$;

revoke execute on function bvx_periodic.run_month(timestamp, bigint), bvx_periodic.run_month_of(timestamp, bigint[]),
  bvx_periodic.run_auto_charges(timestamp)
  from public, brovix_staff;

revoke execute on procedure bvx_periodic.job_month_charges(bigint, varchar), bvx_periodic.job_auto_charges(bigint, varchar)
  from public, brovix_staff;

insert into jt_codes (jt_code, name, table_name, remark, run_wo_task, period)
values ('MONTH_CHARGES', 'Начисления месяца', 'soper',
        'Абонентская плата, услуги связи, бонусы, скидки и доплаты до минимального платежа за прошлый и текущий месяц',
        1, 1440),
       ('PERIODIC_CHARGES', 'Периодические начисления по заданию', 'soper',
        'Абонентская плата групп планов с начислением по заданию в их день расчёта', 1, 1440)
on conflict (jt_code) do update set table_name = excluded.table_name,
                                    name = excluded.name, remark = excluded.remark;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('MONTH_CHARGES', 'bvx_periodic.job_month_charges'),
       ('PERIODIC_CHARGES', 'bvx_periodic.job_auto_charges')
on conflict (jt_code) do update set routine_name = excluded.routine_name;

-- Both run every night from the first load on; later the job list decides.
do $$
begin
  if not exists (select 1 from jt_status where jt_code = 'PERIODIC_CHARGES' and company_id = 0) then
    call bvx_jobs.start_job_unchecked('PERIODIC_CHARGES', true, 1440,
                                      (date_trunc('day', localtimestamp) + interval '1 day' + interval '1 hour')::timestamp(0),
                                      false, 0);
  end if;
  if not exists (select 1 from jt_status where jt_code = 'MONTH_CHARGES' and company_id = 0) then
    call bvx_jobs.start_job_unchecked('MONTH_CHARGES', true, 1440,
                                      (date_trunc('day', localtimestamp) + interval '1 day' + interval '2 hours')::timestamp(0),
                                      false, 0);
  end if;
end
$$;
