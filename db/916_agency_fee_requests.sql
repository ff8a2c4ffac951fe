-- Agent fees, completed: the count rates each call at the plan the tariff group gives it (its
-- service's own plan, else the detail of the group's package in force); the raw duration stays
-- beside the rated one; and every queued
-- count is a request of its own whose status its monitor follows, never the last status of
-- the job code.

-- The call's duration as measured (seconds), before any rounding.
alter table agency_fees add column if not exists value numeric;

-- A request keeps its state after the run: its monitor reads it by its id. after_task_id: the
-- job's last task when the request was made, so that a later task is the one that serves it.
alter table jt_count_agent_fees
  add column if not exists state varchar(8) not null default 'queued' check (state in ('queued', 'done')),
  add column if not exists after_task_id bigint not null default 0,
  add column if not exists total_rec bigint,
  add column if not exists processed_rec bigint,
  add column if not exists done_dt timestamp(0);

-- The tariff plan the tariff group gives a call at its time, with the service that has it: a
-- service of a tariff-plan accounting type in force names its plan group (and maybe its plan),
-- or takes them from the detail of the group's package in force for its type; the group's
-- plan is then the membership in force, the latest one first.
create or replace function bvx_agent_fees.call_plan(a_sg_id bigint, a_dt timestamp)
returns table (service_id bigint, tariff_plan_id bigint, srv_curr varchar, plan_curr varchar)
language sql stable
as $$
  select s.service_id, coalesce(nullif(x.plan_id, 0), m.tariff_plan_id), s.currency, tp.currency
    from brovix.services s
    join brovix.service_types st on st.service_type_id = s.service_type_id
    join brovix.accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'TARIFF_PLANS'
    cross join lateral (
      select coalesce(nullif(s.table_id, 0), d.table_id) as group_id,
             case when coalesce(s.table_id, 0) <> 0 then s.subtable_id else d.subtable_id end as plan_id
        from (select 1) one
        left join lateral (
          select d.table_id, d.subtable_id
            from brovix.service_group_packages p
            join brovix.tariff_package_details d on d.tariff_package_id = p.tariff_package_id
           where p.service_group_id = a_sg_id
             and p.begin_dt <= a_dt and (p.end_dt is null or p.end_dt >= a_dt)
             and d.accounting_type = st.accounting_type
             and (coalesce(d.service_type_id, 0) = 0 or d.service_type_id = s.service_type_id)
             and (d.begin_dt is null or d.begin_dt <= a_dt) and (d.end_dt is null or d.end_dt >= date_trunc('day', a_dt))
           order by coalesce(d.service_type_id, 0) desc, d.begin_dt desc nulls last
           limit 1) d on coalesce(s.table_id, 0) = 0) x
    left join lateral (
      select g.tariff_plan_id
        from brovix.tariff_groups g
       where g.tariff_plan_group_id = x.group_id
         and g.begin_dt <= a_dt and (g.end_dt is null or g.end_dt > a_dt)
       order by g.begin_dt desc, g.tariff_plan_id
       limit 1) m on true
    join brovix.tariff_plans tp on tp.tariff_plan_id = coalesce(nullif(x.plan_id, 0), m.tariff_plan_id)
   where s.service_group_id = a_sg_id
     and coalesce(s.is_active, 1) = 1
     and (s.begin_dt is null or s.begin_dt <= a_dt) and (s.end_dt is null or s.end_dt >= a_dt)
   order by s.service_id
   limit 1
$$;

-- The points of time at which the plan that call_plan gives may change for a group: the bounds of
-- the group's services, of its packages, of their details (whose end holds its whole day) and of
-- the memberships of the plan groups these name. Between two neighbouring points, and at each
-- point itself, the plan is one and the same, so the count asks for it once per such stretch
-- that holds calls rather than once per call.
create or replace function bvx_agent_fees.plan_breaks(a_sg_id bigint)
returns timestamp[]
language sql stable
as $$
  with srv as (
    select s.begin_dt, s.end_dt, s.table_id from brovix.services s where s.service_group_id = a_sg_id),
  pkg as (
    select p.begin_dt, p.end_dt, p.tariff_package_id
      from brovix.service_group_packages p where p.service_group_id = a_sg_id),
  det as (
    select d.begin_dt, d.end_dt, d.table_id
      from brovix.tariff_package_details d where d.tariff_package_id in (select pkg.tariff_package_id from pkg)),
  pts as (
    select begin_dt as t from srv union all select end_dt from srv
    union all select begin_dt from pkg union all select end_dt from pkg
    union all select begin_dt from det union all select date_trunc('day', end_dt) + interval '1 day' from det
    union all
    select x.t
      from brovix.tariff_groups g
     cross join lateral (values (g.begin_dt), (g.end_dt)) x(t)
     where g.tariff_plan_group_id in (select srv.table_id from srv union select det.table_id from det))
  select coalesce(array_agg(distinct t order by t) filter (where t is not null), '{}') from pts
$$;

-- The count. Each call of the traffic group's services in the period (whole days) is rated at
-- the plan the tariff group gives it, by the billing's rating; calls without a plan, a zone or a
-- row give no result. The results (cost in the tariff service's currency, cost_out in the
-- chosen one) replace those of an earlier count of the same pair and period; with a_make_oper
-- 1 each rated tariff service gets one test charge of the period, the sum of its costs.
-- Everything happens in the caller's transaction: a failure leaves nothing written.
create or replace procedure t_count_agent_fees(a_tariff_sg bigint, a_from timestamp, a_to timestamp,
                                               a_currency varchar, a_make_oper bigint, a_traffic_sg bigint,
                                               a_as_job boolean default false)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_from timestamp := date_trunc('day', a_from);
  v_to timestamp := date_trunc('day', a_to) + interval '1 day';
  chg record;
  v_soper bigint;
  v_orig bigint;
  v_back bigint;
  v_from_old timestamp;
  v_to_old timestamp;
begin
  perform bvx_rights.check('agency_fees', 'C');
  perform bvx_agent_fees.check_group(a_tariff_sg);
  perform bvx_agent_fees.check_group(a_traffic_sg);
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20432, 'Укажите правильный диапазон дат');
  end if;
  if not exists (select 1 from currencies c where c.currency = a_currency) then
    perform raise_application_error(-20433, 'Неизвестная валюта расчета ' || coalesce(a_currency, ''));
  end if;

  -- A charge of an earlier count reaching over the edge of the period is not cleared below, and
  -- a new charge would bill its calls again.
  if coalesce(a_make_oper, 0) = 1 then
    select l.date_from, l.date_to into v_from_old, v_to_old
      from agency_fees_opers l
     where l.sg_id = a_tariff_sg and l.tr_sg_id = a_traffic_sg
       and l.date_from < v_to and l.date_to >= v_from
       and not (l.date_from >= v_from and l.date_to < v_to)
     order by l.date_from
     limit 1;
    if found then
      perform raise_application_error(-20437,
        'Начисления за период ' || to_char(v_from_old, 'DD.MM.YYYY') || ' - ' || to_char(v_to_old, 'DD.MM.YYYY')
        || ' пересекаются с периодом расчета: расчитайте их период целиком или очистите его');
    end if;
  end if;

  call bvx_agent_fees.clear(a_tariff_sg, a_traffic_sg, a_from, a_to);

  -- The calls are rated as the billing rates them (zone by the longest code of the plan's scheme,
  -- the row of the nearest plan of its chain, the plan's rounding and discounts), with the traffic
  -- group for the code links bound to a service group.
  -- The plan is asked for once per stretch between the points where it may change (a call at
  -- such a point is a stretch of its own), at the first call of the stretch.
  if to_regclass('pg_temp.agency_fee_calls') is not null then
    drop table pg_temp.agency_fee_calls;
  end if;
  create temp table agency_fee_calls on commit drop as
  with breaks as materialized (
    select bvx_agent_fees.plan_breaks(a_tariff_sg) as b),
  -- The stretches from the calls' times alone: the calls' whole rows are read once, below.
  stretches as materialized (
    select t.stretch, t.at_break, p.service_id, p.tariff_plan_id, p.plan_curr, p.srv_curr
      from (select width_bucket(c.call_dt, k.b) as stretch, c.call_dt = any (k.b) as at_break, min(c.call_dt) as at
              from billing_calls c
              join services ts on ts.service_id = c.service_id
             cross join breaks k
             where ts.service_group_id = a_traffic_sg
               and c.call_dt >= v_from and c.call_dt < v_to
             group by 1, 2) t
     cross join lateral bvx_agent_fees.call_plan(a_tariff_sg, t.at) p)
  select c.call_id, c.call_dt, c.call_type, c.side, c.phone_code_id, c.phone, c.wire, c.value,
         c.service_id as tr_service_id, c.cost as cost_in, c.currency as in_curr,
         c.ext_service_id, c.wire_ext, c.cost_ext, c.curr_ext, c.zone_id,
         p.service_id, p.tariff_plan_id, p.plan_curr, p.srv_curr
    from billing_calls c
    join services ts on ts.service_id = c.service_id
   cross join breaks k
    join stretches p on p.stretch = width_bucket(c.call_dt, k.b) and p.at_break = (c.call_dt = any (k.b))
   where ts.service_group_id = a_traffic_sg
     and c.call_dt >= v_from and c.call_dt < v_to;

  -- The calls meet their prices in a hash join: a table of the run's own tells the planner how
  -- many there are (a month of calls not yet analysed would read as a handful of rows, and a
  -- loop over ten thousand calls for each price would take minutes).
  with rated as (
    select r.*
      from bvx_tariff.rate(array(select row(x.call_id, x.tariff_plan_id, x.phone, x.call_dt, x.value, 0,
                                            a_traffic_sg)::bvx_tariff.rate_input
                                   from pg_temp.agency_fee_calls x)) r)
  insert into agency_fees (call_dt, call_id, service_id, call_type, side, phone_code_id, phone, zone_id,
                           sg_id, cost, value, tvalue, cost_out, cost_curr, wire, tr_service_id, tr_sg_id,
                           cost_in, in_curr, ext_service_id, wire_ext, cost_ext, curr_out)
  select x.call_dt, x.call_id, x.service_id, x.call_type, x.side, coalesce(x.phone_code_id, r.phone_code_id),
         x.phone, coalesce(x.zone_id, r.zone_id),
         -- The conversion only where the currencies differ (as convert itself decides), not per call.
         a_tariff_sg,
         round(case when x.plan_curr is null or x.srv_curr is null or x.plan_curr = x.srv_curr then r.cost
                    else bvx_agent_fees.convert(r.cost, x.plan_curr, x.srv_curr, x.call_dt) end, 4), x.value,
         r.rated_value,
         round(case when x.plan_curr is null or a_currency is null or x.plan_curr = a_currency then r.cost
                    else bvx_agent_fees.convert(r.cost, x.plan_curr, a_currency, x.call_dt) end, 4), a_currency,
         x.wire, x.tr_service_id, a_traffic_sg, x.cost_in, x.in_curr, x.ext_service_id, x.wire_ext,
         x.cost_ext, x.curr_ext
    from pg_temp.agency_fee_calls x
    join rated r on r.rec_id = x.call_id
   where r.unknown_reason is null and r.cost is not null;
  drop table pg_temp.agency_fee_calls;

  if coalesce(a_make_oper, 0) = 1 then
    for chg in select f.service_id, sum(f.cost) as amount
               from agency_fees f
              where f.sg_id = a_tariff_sg and f.tr_sg_id = a_traffic_sg
                and f.call_dt >= v_from and f.call_dt < v_to
              group by f.service_id loop
      -- A billed fee counted again at its old amount stays as it was billed: its reversal goes.
      select o.soper_id, o.storned_by into v_orig, v_back
        from agency_fees_opers l
        join soper o on o.soper_id = l.soper_id
        join soper b on b.soper_id = o.storned_by
       where l.sg_id = a_tariff_sg and l.tr_sg_id = a_traffic_sg and l.date_from = v_from
         and l.date_to = date_trunc('day', a_to) and o.service_id = chg.service_id and o.amount = round(chg.amount, 2)
         and b.bill_id is null and b.bill_entry_id is null
       order by o.soper_id desc
       limit 1;
      if found then
        update soper set storned_by = null where soper_id = v_orig;
        delete from soper where soper_id = v_back;
        continue;
      end if;
      insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount)
      values (chg.service_id, date_trunc('day', a_to), 'T', v_from, date_trunc('day', a_to),
              round(chg.amount, 2))
      returning soper_id into v_soper;
      insert into agency_fees_opers (soper_id, sg_id, tr_sg_id, date_from, date_to)
      values (v_soper, a_tariff_sg, a_traffic_sg, v_from, date_trunc('day', a_to));
    end loop;
  end if;
end
$$;

-- The server job: the queued requests of the company, each a count of its own, each marked done
-- with its counts (a failure ends the task, and the job's status tells the requests waiting).
create or replace procedure bvx_agent_fees.run_queued(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  j record;
  v_total bigint := 0;
  v_n bigint;
begin
  for j in select * from jt_count_agent_fees
            where company_id = a_company_id and state = 'queued'
            order by job_row_id for update loop
    select count(*) into v_n
      from billing_calls c join services s on s.service_id = c.service_id
     where s.service_group_id = j.traffic_sg_id
       and c.call_dt >= date_trunc('day', j.from_dt) and c.call_dt < date_trunc('day', j.to_dt) + interval '1 day';
    update jt_status set total_rec = coalesce(total_rec, 0) + v_n, update_dt = localtimestamp(0)
     where jt_code = 't_count_agent_fees' and company_id = a_company_id;
    call t_count_agent_fees(j.tariff_sg_id, j.from_dt, j.to_dt, j.currency, j.make_oper, j.traffic_sg_id, true);
    v_total := v_total + v_n;
    update jt_count_agent_fees set state = 'done', total_rec = v_n, processed_rec = v_n, done_dt = localtimestamp(0)
     where job_row_id = j.job_row_id;
  end loop;
  update jt_status set total_rec = v_total, processed_rec = v_total, update_dt = localtimestamp(0)
   where jt_code = 't_count_agent_fees' and company_id = a_company_id;
end
$$;

-- Queues a count and starts the job for the user's company; the request's id comes back in
-- a_request_id. A count already running is not started twice; an older request that never
-- ran gives way to this one.
drop procedure if exists t_count_agent_fees_submit(bigint, timestamp, timestamp, varchar, bigint, bigint);
create or replace procedure t_count_agent_fees_submit(a_tariff_sg bigint, a_from timestamp, a_to timestamp,
                                                      a_currency varchar, a_make_oper bigint, a_traffic_sg bigint,
                                                      inout a_request_id bigint default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_company bigint := bvx_agent_fees.user_company();
begin
  perform bvx_rights.check('agency_fees', 'C');
  perform bvx_agent_fees.check_group(a_tariff_sg);
  perform bvx_agent_fees.check_group(a_traffic_sg);
  if a_from is null or a_to is null or a_from > a_to then
    perform raise_application_error(-20432, 'Укажите правильный диапазон дат');
  end if;
  if exists (select 1 from jt_status where jt_code = 't_count_agent_fees' and company_id = v_company
                                       and state = 'running') then
    perform raise_application_error(-20436, 'Расчет клиентского трафика уже выполняется');
  end if;
  call jt_set_status('t_count_agent_fees', 'reset', v_company);
  delete from jt_count_agent_fees
   where company_id = v_company and (state = 'queued' or done_dt < localtimestamp(0) - interval '1 day');
  insert into jt_count_agent_fees (company_id, tariff_sg_id, traffic_sg_id, from_dt, to_dt, currency, make_oper,
                                   after_task_id)
  values (v_company, a_tariff_sg, a_traffic_sg, a_from, a_to, a_currency, coalesce(a_make_oper, 0),
          coalesce((select s.task_id from jt_status s where s.jt_code = 't_count_agent_fees'
                                                        and s.company_id = v_company), 0))
  returning job_row_id into a_request_id;
  call start_job('t_count_agent_fees', true, 0, null, false, v_company);
end
$$;

-- The status of one request as the monitor shows it: proc_status 0 ended (done, or failed with
-- err_rec and proc_error), 1 waiting for its task, 2 being counted; no row when the request is
-- gone (a later one of the company took its place).
create or replace function bvx_agent_fees.request_status(a_request_id bigint)
returns table (proc_status bigint, total_rec bigint, processed_rec bigint, err_rec bigint, proc_error text)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select case when r.state = 'done' then 0
              when s.task_id > r.after_task_id and s.state = 'running' then 2
              when s.task_id > r.after_task_id and s.state in ('failed', 'stopped') then 0
              else 1 end::bigint,
         case when r.state = 'done' then r.total_rec when s.task_id > r.after_task_id then s.total_rec end,
         case when r.state = 'done' then r.processed_rec when s.task_id > r.after_task_id then s.processed_rec end,
         case when r.state = 'done' then 0
              when s.task_id > r.after_task_id and s.state in ('failed', 'stopped') then greatest(coalesce(s.err_rec, 0), 1)
              when s.task_id > r.after_task_id then s.err_rec else 0 end,
         case when r.state <> 'done' and s.task_id > r.after_task_id then s.proc_error end
    from jt_count_agent_fees r
    left join jt_status s on s.jt_code = 't_count_agent_fees' and s.company_id = r.company_id
   where r.job_row_id = a_request_id
     and r.company_id = bvx_agent_fees.user_company()
$$;
grant execute on function bvx_agent_fees.request_status(bigint) to brovix_staff;
