-- Agent fees: the telephony traffic of one service group (the traffic group) re-rated at the
-- tariffs of another (the tariff group). The results stay by period in agency_fees; when asked,
-- test charges (soper rows of kind 'T') are made on the tariff group's services from them. The
-- count runs at once in the caller's session or as the server job t_count_agent_fees, whose
-- arguments are typed rows of jt_count_agent_fees, never a statement text.

-- What a rate row costs: qty_units per tariff_units_qty seconds of the plan (a minute when not
-- given); the duration is rounded up to round_len seconds of the row when it has one.
alter table tariff_plans add column if not exists tariff_units_qty numeric;

-- Rates of currency pairs: one unit of currency_from costs rate units of currency_to from
-- rate_date on (the rates list keeps them, db/683).
create table if not exists currency_rates (
  currency_from varchar(3) not null references currencies,
  currency_to   varchar(3) not null references currencies,
  rate_date     date not null,
  rate          numeric not null check (rate > 0),
  user_id       bigint default bvx_current_personal_id(),
  primary key (currency_from, currency_to, rate_date),
  check (currency_from <> currency_to)
);

create sequence if not exists agency_fees_seq;
create table if not exists agency_fees (
  agency_fee_id  bigint primary key default nextval('agency_fees_seq'),
  call_dt        timestamp(0) not null,
  call_id        bigint,
  service_id     bigint not null references services on delete cascade,
  call_type      char(1),
  side           char(1),
  phone_code_id  bigint,
  phone          varchar(32),
  zone_id        bigint,
  sg_id          bigint not null references service_groups on delete cascade,
  cost           numeric,
  tvalue         numeric,
  cost_out       numeric,
  cost_curr      varchar(3),
  wire           varchar(25),
  tr_service_id  bigint references services on delete cascade,
  tr_sg_id       bigint not null references service_groups on delete cascade,
  cost_in        numeric,
  in_curr        varchar(3),
  ext_service_id bigint,
  wire_ext       varchar(25),
  cost_ext       numeric,
  curr_out       varchar(3),
  create_dt      timestamp(0) not null default localtimestamp(0),
  -- Agent fees, completed: the count rates each call at the plan the tariff group gives it (its
  -- service's own plan, else the detail of the group's package in force); the raw duration stays
  -- beside the rated one; and every queued
  -- count is a request of its own whose status its monitor follows, never the last status of
  -- the job code.
  -- The call's duration as measured (seconds), before any rounding.
  value numeric
);
create index if not exists agency_fees_sg_dt_ix on agency_fees (sg_id, call_dt);
create index if not exists agency_fees_tr_sg_dt_ix on agency_fees (tr_sg_id, call_dt);

-- The test charges a count made, so that a recount or a clearing removes exactly its own.
create table if not exists agency_fees_opers (
  soper_id  bigint primary key references soper on delete cascade,
  sg_id     bigint not null,
  tr_sg_id  bigint not null,
  date_from timestamp(0) not null,
  date_to   timestamp(0) not null
);

-- The calls a count rates, a transaction's rows seen through the view: a table of the owner's,
-- as a temporary one by name would be the caller's.
create unlogged table if not exists bvx_agent_fees.fee_call_rows (
  xact xid8 not null default pg_current_xact_id(),
  call_id bigint, call_dt timestamp(0), call_type char(1), side char(1), phone_code_id bigint, phone varchar(32),
  wire varchar(25), value numeric, tr_service_id bigint, cost_in numeric, in_curr varchar(3), ext_service_id bigint,
  wire_ext varchar(25), cost_ext numeric, curr_ext varchar(3), zone_id bigint,
  service_id bigint, tariff_plan_id bigint, plan_curr varchar, srv_curr varchar
);
create index if not exists fee_call_rows_xact_call on bvx_agent_fees.fee_call_rows (xact, call_id);
create or replace view bvx_agent_fees.fee_calls as
  select r.call_id, r.call_dt, r.call_type, r.side, r.phone_code_id, r.phone, r.wire, r.value, r.tr_service_id,
         r.cost_in, r.in_curr, r.ext_service_id, r.wire_ext, r.cost_ext, r.curr_ext, r.zone_id, r.service_id,
         r.tariff_plan_id, r.plan_curr, r.srv_curr
    from bvx_agent_fees.fee_call_rows r where r.xact = pg_current_xact_id();
revoke all on bvx_agent_fees.fee_call_rows, bvx_agent_fees.fee_calls from public, brovix_staff;

-- A queued count: the arguments of the next run of the job for the company.
create sequence if not exists jt_count_agent_fees_seq;
create table if not exists jt_count_agent_fees (
  job_row_id    bigint primary key default nextval('jt_count_agent_fees_seq'),
  company_id    bigint not null default 0,
  tariff_sg_id  bigint not null,
  traffic_sg_id bigint not null,
  from_dt       timestamp(0) not null,
  to_dt         timestamp(0) not null,
  currency      varchar(3) not null,
  make_oper     bigint not null default 0 check (make_oper in (0, 1)),
  create_dt     timestamp(0) not null default localtimestamp(0),
  -- A request keeps its state after the run: its monitor reads it by its id. after_task_id: the
  -- job's last task when the request was made, so that a later task is the one that serves it.
  state varchar(8) not null default 'queued' check (state in ('queued', 'done')),
  after_task_id bigint not null default 0,
  total_rec bigint,
  processed_rec bigint,
  done_dt timestamp(0)
);

-- The choices of the charge mode of the billing program's count, and its job rows.
create table if not exists jt_agency_fees_oper_refbook (
  value   bigint primary key,
  caption varchar(256) not null
);
insert into jt_agency_fees_oper_refbook (value, caption) values
  (0, 'Не выполнять'), (1, 'Выполнять')
on conflict do nothing;
create table if not exists jt_agency_fees (
  service_group_id bigint not null references service_groups on delete cascade,
  from_dt          timestamp(0) not null,
  to_dt            timestamp(0) not null,
  currency         varchar(3) references currencies,
  make_oper        bigint not null default 0,
  create_dt        timestamp(0) not null default localtimestamp(0)
);

-- The rate of a pair at a date: the pair itself, else the inverse pair, else across a third
-- currency that both are quoted against; null when none is known.
create or replace function bvx_agent_fees.pair_rate(a_from varchar, a_to varchar, a_dt date)
returns numeric
language sql stable
as $$
  with r as (
    select distinct on (currency_from, currency_to) currency_from f, currency_to t, rate
      from brovix.currency_rates
     where rate_date <= a_dt and (currency_from in (a_from, a_to) or currency_to in (a_from, a_to))
     order by currency_from, currency_to, rate_date desc
  ), q as (  -- every rate as "one unit of f costs rate units of t", both ways
    select f, t, rate from r union all select t, f, 1 / rate from r
  )
  select coalesce(
    (select rate from q where f = a_from and t = a_to limit 1),
    (select x.rate / y.rate from q x join q y on y.t = x.t where x.f = a_from and y.f = a_to
      order by x.t limit 1))
$$;

-- An amount in another currency at a date; a missing rate is an error, never a silent 1.
create or replace function bvx_agent_fees.convert(a_amount numeric, a_from varchar, a_to varchar, a_dt timestamp)
returns numeric
language plpgsql stable
as $$
declare
  v_rate numeric;
begin
  if a_amount is null or a_from is null or a_to is null or a_from = a_to then
    return a_amount;
  end if;
  v_rate := bvx_agent_fees.pair_rate(a_from, a_to, a_dt::date);
  if v_rate is null then
    perform brovix.raise_application_error(-20431,
      'Нет курса валюты '
      || case when exists (select 1 from brovix.currency_rates where a_from in (currency_from, currency_to)
                              and rate_date <= a_dt::date)
              then a_to else a_from end
      || ' на ' || to_char(a_dt, 'DD.MM.YYYY'));
  end if;
  return a_amount * v_rate;
end
$$;

-- The group's class must be telephony for agent fees.
create or replace function bvx_agent_fees.check_group(a_sg_id bigint)
returns void
language plpgsql stable
as $$
begin
  if not exists (select 1 from brovix.service_groups g where g.service_group_id = a_sg_id and g.service_class = 'T') then
    perform brovix.raise_application_error(-20430,
      'Группа услуг ' || coalesce(a_sg_id::text, '') || ' не найдена или не относится к телефонии');
  end if;
end
$$;

-- Removes what earlier counts of the pair wrote for calls of the period (either group may be
-- null: all counts of the other).
create or replace procedure bvx_agent_fees.clear(a_tariff_sg bigint, a_traffic_sg bigint,
                                                 a_from timestamp, a_to timestamp)
language plpgsql
as $$
declare
  v_from timestamp := date_trunc('day', a_from);
  v_to timestamp := date_trunc('day', a_to) + interval '1 day';
  v_billed bigint[];
begin
  -- A fee already billed is reversed, never deleted: the count made again is billed beside it.
  select coalesce(array_agg(o.soper_id order by o.soper_id), '{}') into v_billed
    from brovix.soper o
    join brovix.agency_fees_opers l on l.soper_id = o.soper_id
   where (a_tariff_sg is null or l.sg_id = a_tariff_sg)
     and (a_traffic_sg is null or l.tr_sg_id = a_traffic_sg)
     and l.date_from >= v_from and l.date_to < v_to
     and o.storno_of is null and o.storned_by is null
     and (o.bill_id is not null or o.bill_entry_id is not null);
  perform bvx_money.storno(x) from unnest(v_billed) x;
  delete from brovix.soper o
   using brovix.agency_fees_opers l
   where l.soper_id = o.soper_id
     and (a_tariff_sg is null or l.sg_id = a_tariff_sg)
     and (a_traffic_sg is null or l.tr_sg_id = a_traffic_sg)
     and l.date_from >= v_from and l.date_to < v_to
     and o.bill_id is null and o.bill_entry_id is null and o.storned_by is null;
  delete from brovix.agency_fees f
   where (a_tariff_sg is null or f.sg_id = a_tariff_sg)
     and (a_traffic_sg is null or f.tr_sg_id = a_traffic_sg)
     and f.call_dt >= v_from and f.call_dt < v_to;
end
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
  delete from bvx_agent_fees.fee_calls;
  insert into bvx_agent_fees.fee_calls (call_id, call_dt, call_type, side, phone_code_id, phone, wire, value,
                                        tr_service_id, cost_in, in_curr, ext_service_id, wire_ext, cost_ext, curr_ext,
                                        zone_id, service_id, tariff_plan_id, plan_curr, srv_curr)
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

  -- The calls are rated as a set, as the billing rates its batches (each step one hash join with
  -- the plans' codes and rows), not by a lookup of codes and rows per call; a table of the run's
  -- own tells the planner how many calls there are.
  call bvx_tariff.prepare_rate_recs();
  -- The fee service's tariffing conditions (and its group's) round the value, as the billing's do.
  insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, stat_value, service_group_id,
                                        service_id)
  select x.call_id, x.tariff_plan_id, x.phone, x.call_dt, x.value, 0, a_traffic_sg, x.service_id
    from bvx_agent_fees.fee_calls x;
  with rated as (
    select r.* from bvx_tariff.rate_recs() r)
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
    from bvx_agent_fees.fee_calls x
    join rated r on r.rec_id = x.call_id
   where r.unknown_reason is null and r.cost is not null;
  delete from bvx_agent_fees.fee_calls;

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

-- The calls of a group's services in the period.
create or replace function get_traf_val_by_service_gr(a_service_group_id bigint, a_from timestamp, a_to timestamp)
returns bigint
language sql stable
as $$
  select count(*)
    from brovix.billing_calls c join brovix.services s on s.service_id = c.service_id
   where s.service_group_id = a_service_group_id
     and c.call_dt >= a_from and c.call_dt <= a_to
$$;

-- Clears the results and test charges of the period shown for a group: a_mode 0, the group as
-- the tariff group; 1, as the traffic group.
create or replace procedure t_clear_agent_fees(a_service_group_id bigint, a_from timestamp, a_to timestamp,
                                               a_mode bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('agency_fees', 'D');
  if a_mode = 0 then
    call bvx_agent_fees.clear(a_service_group_id, null, a_from, a_to);
  elsif a_mode = 1 then
    call bvx_agent_fees.clear(null, a_service_group_id, a_from, a_to);
  else
    perform raise_application_error(-20434, 'Неизвестный режим очистки ' || coalesce(a_mode::text, ''));
  end if;
end
$$;

-- The company whose job status the programs show to the session's user.
create or replace function bvx_agent_fees.user_company()
returns bigint
language sql stable
as $$
  select coalesce((select ci.company_id
                     from brovix.personal p
                     join brovix.company_info ci on ci.company_info_id = p.company_info_id
                    where p.user_login = upper(session_user) limit 1), 0)
$$;

-- Resets the status of a job code before a new start: counts and the last error are cleared.
create or replace procedure jt_set_status(a_jt_code varchar, a_status varchar, a_company_id bigint)
language plpgsql
as $$
declare
  v_company bigint := coalesce(nullif(a_company_id, 0), bvx_agent_fees.user_company());
begin
  if a_status is distinct from 'reset' then
    perform raise_application_error(-20435, 'Неизвестное состояние задания ' || coalesce(a_status, ''));
  end if;
  update jt_status set total_rec = null, processed_rec = 0, err_rec = 0, proc_error = null,
                       update_dt = localtimestamp(0)
   where jt_code = a_jt_code and company_id = v_company and state <> 'running';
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

insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values ('t_count_agent_fees', 'Расчет клиентского трафика или тарифа', 'jt_count_agent_fees',
        'Тарификация трафика одной группы услуг по тарифам другой', 1)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('t_count_agent_fees', 'bvx_agent_fees.run_queued')
on conflict (jt_code) do update set routine_name = excluded.routine_name;

-- The rights of the counts: "create" counts, "delete" clears, "browse" shows the results.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Клиентский трафик (агентские)', 'agency_fees', 'CBD', 'Тарификация'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'agency_fees');
revoke execute on procedure bvx_agent_fees.clear(bigint, bigint, timestamp, timestamp),
                            bvx_agent_fees.run_queued(bigint, varchar) from public, brovix_staff;
