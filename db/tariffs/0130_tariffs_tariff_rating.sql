-- The rating of usage records from a tariff plan: the price the plan's rows give a record, or the
-- reason why there is none. A record is rated from the plan chain (the plan, then its parents);
-- its zone is the one of the longest destination code, in the plan's zone scheme, that begins
-- the dialled number; the row is the one of the nearest plan in the chain that is active and in
-- force at the record's time (date, weekday bit, time band) and value, narrowed by its codes and
-- number masks (the longest match wins). The value is rounded by the method that applies to it
-- (bvx_tariff.value_method below), priced per the plan's units and discounted by the row's cost method. No row, or a "no tariff"
-- row, gives no cost but a reason: a record is never priced at 0 for want of a price.

-- Operators of value-calculation methods: the range an operator applies to (each bound
-- inclusive or exclusive, an upper bound of -1 open) and the function it applies with its
-- argument B. Plain expressions, so that the rating query inlines them.
create or replace function bvx_tariff.operator_holds(a_from numeric, a_to numeric, a_from_neq char, a_to_neq char,
                                                     a_x numeric)
returns boolean
language sql immutable
as $$
  select case when a_from_neq = '1' then a_x > a_from else a_x >= a_from end
     and (a_to = -1 or case when a_to_neq = '1' then a_x < a_to else a_x <= a_to end)
$$;

create or replace function bvx_tariff.operator_value(a_func char, a_b numeric, a_x numeric)
returns numeric
language sql immutable
as $$
  select case a_func
           when 'C' then ceil(a_x / coalesce(nullif(a_b, 0), 1)) * coalesce(nullif(a_b, 0), 1)
           when 'N' then round(a_x / coalesce(nullif(a_b, 0), 1)) * coalesce(nullif(a_b, 0), 1)
           when 'T' then floor(a_x / coalesce(nullif(a_b, 0), 1)) * coalesce(nullif(a_b, 0), 1)
           when 'M' then greatest(a_x, a_b)
           when 'X' then least(a_x, a_b)
           when 'F' then a_b
           when 'A' then a_x + coalesce(a_b, 0)
           when 'K' then a_x * coalesce(a_b, 1)
           when 'P' then a_x * (100 - coalesce(a_b, 0)) / 100
         end
$$;


-- The value of a method at x (bvx_tariff.method_result, without parameters); null when it has
-- none.
create or replace function bvx_tariff.apply_method(a_method_id bigint, a_x numeric)
returns numeric
language sql stable
as $$
  select r.value from bvx_tariff.method_result(a_method_id, a_x, '{}') r
$$;

do $$
begin
  if not exists (select 1 from pg_type t join pg_namespace n on n.oid = t.typnamespace
                  where n.nspname = 'bvx_tariff' and t.typname = 'rate_input') then
    create type bvx_tariff.rate_input as (
      rec_id           bigint,     -- the caller's key of the record
      tariff_plan_id   bigint,
      phone            varchar,    -- dialled number (digits)
      call_dt          timestamp,  -- start of the usage
      value            numeric,    -- measured value in base units (seconds, bytes)
      stat_value       numeric,    -- accumulated statistics value in base units, for value ranges
      service_group_id bigint,     -- for the code links bound to a service group
      service_id       bigint);    -- the service rated: its tariffing conditions and its group's
    create type bvx_tariff.rate_result as (
      rec_id          bigint,
      tariff_plan_id  bigint,      -- the plan of the chain whose row priced the record
      tariff_table_id bigint,
      zone_id         bigint,
      phone_code_id   bigint,
      rated_value     numeric,     -- the value after rounding
      cost            numeric,     -- null when unknown
      unknown_reason  varchar);    -- null when rated
  end if;
  -- Databases made before the rating read the service's tariffing conditions.
  if not exists (select 1 from pg_attribute a join pg_type t on t.typrelid = a.attrelid
                   join pg_namespace n on n.oid = t.typnamespace
                  where n.nspname = 'bvx_tariff' and t.typname = 'rate_input' and a.attname = 'service_id'
                    and not a.attisdropped) then
    alter type bvx_tariff.rate_input add attribute service_id bigint;
  end if;
end $$;

-- The method that rounds a record's value, the first that holds of: the tariffing conditions
-- ("Условия тарификации", service_tariff_methods) of the record's service for its call type,
-- then for all call types; those of the service's group (the record's group when it names no
-- service), for its call type, then for all; the tariff row's own method; the plan's method for
-- the call type; the conditions of the service class, for the call type, then for all, unless the
-- row rounds up to a step of its own (round_len, with no method). Only
-- conditions whose period holds the record's time count; the end date is a whole day. A method
-- from a condition comes with its precision: the rated value is rounded to that many decimals.
-- Periods of one level and call type never overlap (service_tariff_methods_period_ex), so that each
-- step finds one condition at most.

-- Whether a row's days and band hold a minute of the week (day * 1440 + minute, Sunday = 0). A
-- special day belongs to its own day group: that group's rows hold it by their band, whatever
-- the weekday, and are preferred; a plan without such rows prices
-- the day by its weekday as before.
-- Whether a band [start, end) of a day holds a minute of the day; a band whose end comes before
-- its start wraps over midnight; an empty band holds nothing.
create or replace function bvx_tariff.band_holds(a_start bigint, a_end bigint, a_minute bigint)
returns boolean
language sql immutable
as $$
  select case when a_start is null or a_end is null then null
              when a_start < a_end then a_minute >= a_start and a_minute < a_end
              when a_start > a_end then a_minute >= a_start or a_minute < a_end
              else false end
$$;

create or replace function bvx_tariff.row_holds_minute(a_week_minutes int4multirange, a_row_group bigint,
                                                       a_time_start varchar, a_time_end varchar,
                                                       a_week_minute bigint, a_special_group bigint)
returns boolean
language sql immutable
as $$
  -- The band is read only on a special day of the row's own group: "null and ..." would read it
  -- for every row and record.
  select a_week_minutes @> a_week_minute::integer
      or case when a_row_group = a_special_group then
           bvx_tariff.band_holds(bvx_tariff.band_minute(coalesce(a_time_start, '0000')),
                                 bvx_tariff.band_minute(coalesce(a_time_end, '2400')), (a_week_minute % 1440)::integer)
         else false end
$$;

-- Its callers rate batches: the estimate of a batch's size keeps a join of the results with the
-- records a hash join, never a loop over both.
create or replace function bvx_tariff.rate(a_recs bvx_tariff.rate_input[])
returns setof bvx_tariff.rate_result
language sql stable
rows 10000
as $$
  with recs as materialized (
    select u.*, sd.day_group_id as special_group, coalesce(rs.service_group_id, u.service_group_id) as cond_group_id,
           extract(dow from u.call_dt)::int * 1440 + extract(hour from u.call_dt)::int * 60
             + extract(minute from u.call_dt)::int as week_minute
      from unnest(a_recs) u
      left join brovix.services rs on rs.service_id = u.service_id
      left join brovix.special_days sd on sd.day_date = u.call_dt::pg_catalog.date),
  start_plans as (
    select distinct r.tariff_plan_id from recs r),
  chain as materialized (
    with recursive c(start_id, plan_id, depth) as (
      select s.tariff_plan_id, s.tariff_plan_id, 0 from start_plans s
      union all
      select c.start_id, p.par_tariff_plan_id, c.depth + 1
        from c join brovix.tariff_plans p on p.tariff_plan_id = c.plan_id
       where p.par_tariff_plan_id is not null
    ) cycle plan_id set is_cycle using path
    select c.start_id, c.plan_id, c.depth from c where not c.is_cycle)
  select r.rec_id, k.plan_id, k.tariff_table_id, h.zone_id, h.phone_code_id,
         case when w.reason is null then v.rated end,
         case when w.reason is null then w.cost end,
         w.reason
    from recs r
    left join brovix.tariff_plans sp on sp.tariff_plan_id = r.tariff_plan_id
    -- The zone: the longest code of the plan's scheme that begins the number (a link bound to
    -- the record's service group before a common one). One index probe per prefix.
    left join lateral (
      select r.rec_id, zpc.zone_id, pc.phone_code_id, z.call_type
        from brovix.phone_codes pc
        join brovix.zones_phone_codes zpc on zpc.phone_code_id = pc.phone_code_id
        join brovix.zones z on z.zone_id = zpc.zone_id
       where pc.full_phone_code = any (array(select left(r.phone, n) from generate_series(1, length(r.phone)) n))
         and z.zone_group_id is not distinct from sp.zone_group_id
         and (zpc.begin_dt is null or zpc.begin_dt <= r.call_dt)
         and (zpc.end_dt is null or zpc.end_dt > r.call_dt)
         and (coalesce(zpc.service_group_id, 0) = 0 or zpc.service_group_id = r.service_group_id)
       order by length(pc.full_phone_code) desc, coalesce(zpc.service_group_id, 0) desc, zpc.zone_id
       limit 1) h on true
    -- The row: of the nearest plan of the chain, the most specific one in force.
    left join lateral (
      select r.rec_id, c.plan_id, tt.tariff_table_id, tt.no_tariff, tt.qty_units,
             tt.v_discount_method_id, tt.q_discount_method_id, tt.round_len
        from chain c
        join brovix.tariff_plans p on p.tariff_plan_id = c.plan_id
        join brovix.tariff_tables tt on tt.tariff_plan_id = c.plan_id and tt.zone_id = h.zone_id
       cross join lateral (
         select (select max(length(m)) from unnest(tt.tt_masks) m where starts_with(r.phone, m)) as mask_len,
                (select max(length(cd)) from unnest(tt.tt_codes) cd where starts_with(r.phone, cd)) as code_len) s
       where c.start_id = r.tariff_plan_id
         and p.is_active = 1
         and (p.begin_dt is null or p.begin_dt <= r.call_dt) and (p.end_dt is null or p.end_dt > r.call_dt)
         and tt.is_active = 1
         and tt.tt_period @> r.call_dt
         and bvx_tariff.row_holds_minute(tt.tt_week_minutes, tt.day_group_id::bigint, tt.time_start, tt.time_end,
                                         r.week_minute, r.special_group)
         and tt.tt_val_range @> coalesce(r.stat_value, 0)
         and (tt.tt_masks is null or s.mask_len is not null)
         and (tt.tt_codes is null or s.code_len is not null)
       order by c.depth, coalesce(tt.day_group_id::bigint = r.special_group, false) desc,
                s.mask_len desc nulls last, s.code_len desc nulls last, tt.tariff_table_id
       limit 1) k on true
    left join brovix.tariff_plans kp on kp.tariff_plan_id = k.plan_id
    -- The nearest tariffing condition in force: of the service, of its group, of its class.
    left join lateral (
      select m.discount_method_id, m.round_len, m.service_id is not null or m.service_group_id is not null as own
        from brovix.service_tariff_methods m
       where m.begin_dt <= r.call_dt
         and (m.end_dt is null or r.call_dt < date_trunc('day', m.end_dt) + interval '1 day')
         and (m.call_type is null or m.call_type = h.call_type)
         and (m.service_id = r.service_id
              or (m.service_id is null and m.service_group_id = r.cond_group_id)
              or (m.service_id is null and m.service_group_id is null and m.service_class = kp.service_class))
       order by case when m.service_id is not null then 0 when m.service_group_id is not null then 1 else 2 end,
                m.call_type is null
       limit 1) tm on true
   cross join lateral (
     select coalesce(k.v_discount_method_id,
                     case when kp.discount_method_id_2 is not null and h.call_type is not null
                               and position(h.call_type in coalesce(kp.discount_method_call_types_2, '')) > 0
                          then kp.discount_method_id_2
                          when kp.discount_method_id is not null
                               and (coalesce(kp.discount_method_call_types, '') = ''
                                    or (h.call_type is not null and position(h.call_type in kp.discount_method_call_types) > 0))
                          then kp.discount_method_id end) as own_method_id) vm0
   cross join lateral (
     select case when tm.own then tm.discount_method_id
                 when coalesce(k.round_len, 0) > 0 then vm0.own_method_id
                 else coalesce(vm0.own_method_id, tm.discount_method_id) end as method_id,
            case when tm.own or (vm0.own_method_id is null and coalesce(k.round_len, 0) <= 0) then tm.round_len end
              as round_len) vm
    left join brovix.discount_methods vmm on vmm.discount_method_id = vm.method_id
    left join lateral (
      select dd.discount_func, dd.b_value, dd.expression
        from brovix.discount_details dd
       where dd.discount_method_id = vm.method_id
         and bvx_tariff.operator_holds(dd.value_from, dd.value_to, dd.is_vf_neq, dd.is_vt_neq, r.value)
       order by dd.priority desc, dd.discount_detail_id
       limit 1) vd on true
   -- A formula or a user function: evaluated, with the reason when it gives nothing.
   cross join lateral (
     select coalesce(r.value is not null and vmm.discount_method_id is not null
                      and (nullif(btrim(vmm.ufunc_name), '') is not null or nullif(btrim(vd.expression), '') is not null), false) as ev,
            case when r.value is not null and vmm.discount_method_id is not null
                      and (nullif(btrim(vmm.ufunc_name), '') is not null or nullif(btrim(vd.expression), '') is not null)
                 then bvx_tariff.method_result(vm.method_id, r.value, '{}') end as res
     offset 0) vx
   cross join lateral (
     select case when vm.method_id is null then
                   case when coalesce(k.round_len, 0) > 0 then ceil(r.value / k.round_len) * k.round_len else r.value end
                 when r.value is null or vmm.discount_method_id is null then null
                 when vx.ev then (vx.res).value
                 when vd.discount_func is null then r.value
                 else bvx_tariff.operator_value(vd.discount_func, vd.b_value, r.value) end as rated) v0
   cross join lateral (
     select case when vm.round_len >= 0 then round(v0.rated, vm.round_len) else v0.rated end as rated) v
    left join brovix.value_types pvt
      on pvt.value_type = coalesce(kp.value_type, case kp.service_class when 'I' then 'K' end)
   cross join lateral (
     select v.rated * k.qty_units / (coalesce(nullif(pvt.base_conv_coeff, 0), 1) * nullif(kp.tariff_units_qty, 0)) as base) c0
    left join brovix.discount_methods qmm on qmm.discount_method_id = k.q_discount_method_id
    left join lateral (
      select dd.discount_func, dd.b_value, dd.expression
        from brovix.discount_details dd
       where dd.discount_method_id = k.q_discount_method_id
         and bvx_tariff.operator_holds(dd.value_from, dd.value_to, dd.is_vf_neq, dd.is_vt_neq, c0.base)
       order by dd.priority desc, dd.discount_detail_id
       limit 1) qd on true
   cross join lateral (
     select coalesce(c0.base is not null and qmm.discount_method_id is not null
                      and (nullif(btrim(qmm.ufunc_name), '') is not null or nullif(btrim(qd.expression), '') is not null), false) as ev,
            case when c0.base is not null and qmm.discount_method_id is not null
                      and (nullif(btrim(qmm.ufunc_name), '') is not null or nullif(btrim(qd.expression), '') is not null)
                 then bvx_tariff.method_result(k.q_discount_method_id, c0.base, '{}') end as res
     offset 0) qx
   cross join lateral (
     select case when k.q_discount_method_id is null then c0.base
                 when c0.base is null or qmm.discount_method_id is null then null
                 when qx.ev then (qx.res).value
                 when qd.discount_func is null then c0.base
                 else bvx_tariff.operator_value(qd.discount_func, qd.b_value, c0.base) end as raw) c
   cross join lateral (
     select case when c.raw is not null and kp.round_len >= 0 then round(c.raw, kp.round_len) else c.raw end as cost,
            case when sp.tariff_plan_id is null then 'Тарифный план не найден'
                 when sp.is_active <> 1 or (sp.begin_dt is not null and sp.begin_dt > r.call_dt)
                      or (sp.end_dt is not null and sp.end_dt <= r.call_dt) then 'Тарифный план не действует'
                 when r.phone is null or r.call_dt is null then 'Не указаны номер или время'
                 when h.rec_id is null then 'Направление не найдено в схеме зон плана'
                 when k.rec_id is null then 'Нет строки тарифа'
                 when k.no_tariff = 1 then 'Нет тарифа'
                 when r.value is null then 'Не указано значение'
                 when k.qty_units is null then 'Не указана стоимость'
                 when coalesce(kp.tariff_units_qty, 0) = 0 then 'Не указано количество единиц тарифа'
                 when v.rated is null then left('Метод округления значения не вычисляется'
                                                || coalesce(': ' || (vx.res).error, ''), 256)
                 when c.raw is null then left('Метод расчёта скидки не вычисляется' || coalesce(': ' || (qx.res).error, ''), 256)
            end as reason) w
$$;

-- One record. In plpgsql, so that a session plans the rating query once and reuses the plan.
create or replace function bvx_tariff.rate_one(a_tariff_plan_id bigint, a_phone varchar, a_call_dt timestamp,
                                               a_value numeric, a_stat_value numeric default 0,
                                               a_service_group_id bigint default null)
returns bvx_tariff.rate_result
language plpgsql stable
as $$
declare
  v bvx_tariff.rate_result;
begin
  select r.* into v
    from bvx_tariff.rate(array[row(0, a_tariff_plan_id, a_phone, a_call_dt, a_value, a_stat_value,
                                   a_service_group_id, null)::bvx_tariff.rate_input]) r;
  return v;
end
$$;

-- The records a batch rates, private to the session: parallel runs neither share nor wait on
-- them, and each batch is analysed before it is joined, so that the plan fits its size.
create or replace procedure bvx_tariff.prepare_rate_recs()
language plpgsql
as $$
begin
  -- A second batch of the transaction finds it made.
  if not brovix.bvx_open_temp_table('tariff_rate_recs') then
    truncate pg_temp.tariff_rate_recs;
  end if;
end
$$;

-- The records of pg_temp.tariff_rate_recs rated as sets, with the results of bvx_tariff.rate.
-- Each step meets the million records once, in a hash join with a small table:
--  * the zone: one join per code length with the codes of the batch's schemes, the longest hit
--    wins; only a number whose longest code has dated or service-group links, or several links,
--    is looked up among all its prefixes;
--  * the row: for each start plan, zone and month the chain's rows in force are cut into slices
--    of time in which the same rows are in force, and each slice into the minutes of the week in
--    which the same row wins (the overlap rule of the rows leaves at most one per plan); a record
--    finds its row by a binary search of its minute. Slices whose rows have masks, codes or value
--    ranges, and special days of their rows' day groups, are decided row by row, as bvx_tariff.rate does;
--  * the methods: each method's operators cut the values into segments with one operator each,
--    so a value finds its operator by a binary search as well.
create or replace function bvx_tariff.rate_recs()
returns setof bvx_tariff.rate_result
language plpgsql
rows 100000
-- As the owner: ANALYZE of the session's tables, which the owner made, is the owner's.
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
-- Every join of a batch is meant as a hash join: a loop or a merge over the records costs more
-- than the estimates of the steps know.
set enable_nestloop = off
set enable_mergejoin = off
-- Compiling the plan costs more than it saves; the records of a million-record batch and their
-- results stay in memory rather than in temporary files.
set jit = off
set work_mem = '512MB'
-- The batch's tables are analysed for their sizes and the hash joins' sides: a small sample tells
-- those as well, and the default one cost a tenth of the rating.
set default_statistics_target = 10
as $f$
declare
  v_plans bigint[];
  v_months timestamp[];
  v_groups bigint[];
  v_lens int[];
  v_mixed boolean;
  v_eval boolean;
  v_missed text := '';
  v_joins text := '';
  v_zone text := '';
  v_pc text := '';
  v_simple text := '';
  v_len int;
  v_n int := 0;
  v_conds boolean := false;
  v_any_cond boolean;
  v_named boolean;
  v_cls_needed boolean := false;
  v_cond_joins text := '';
  v_sg_method text := '';
  v_sg_round text := '';
  v_cls_method text := '';
  v_cls_round text := '';
  v_method text := 'k.v_method_id';
  v_round text := 'null::integer';
  v_rated text;
  v_services bigint[];
  v_sgroups bigint[];
  v_j record;
  v_slow boolean;
  v_slow_ctes text := '';
  v_cost_methods boolean;
  v_inner text;
  v_tail text;
begin
  analyze pg_temp.tariff_rate_recs;
  -- The batch's plans and months, in one pass: the rows of the plans' chains are cut into the
  -- slices of these months before any record is looked at.
  v_any_cond := exists (select 1 from brovix.service_tariff_methods);
  v_named := v_any_cond and exists (select 1 from brovix.service_tariff_methods m
                                     where m.service_id is not null or m.service_group_id is not null);
  -- The same pass lists, of the batch's services and groups, those a condition names by itself or
  -- by its group: the conditions below are looked up for these alone.
  select array_agg(distinct x.tariff_plan_id), array_agg(distinct x.month) filter (where x.month is not null),
         array_agg(distinct x.service_id) filter (where x.service_id is not null),
         array_agg(distinct x.service_group_id) filter (where x.service_group_id is not null)
    into v_plans, v_months, v_services, v_sgroups
    from (select s.tariff_plan_id, date_trunc('month', s.call_dt) as month,
                 case when v_named
                       and s.service_id in (select m.service_id from brovix.service_tariff_methods m
                                             where m.service_id is not null
                                            union all
                                            select sv.service_id from brovix.services sv
                                              join brovix.service_tariff_methods m on m.service_group_id = sv.service_group_id
                                             where m.service_id is null)
                      then s.service_id end as service_id,
                 case when v_named and s.service_id is null
                       and s.service_group_id in (select m.service_group_id from brovix.service_tariff_methods m
                                                   where m.service_id is null and m.service_group_id is not null)
                      then s.service_group_id end as service_group_id
            from pg_temp.tariff_rate_recs s group by 1, 2, 3, 4) x;
  -- The schemes of the plans (a plan not found looks in the main scheme, as one without a
  -- scheme does), and the lengths their codes have, longest first: one join per length.
  select array_agg(distinct coalesce(sp.zone_group_id, -1)) into v_groups
    from unnest(v_plans) s(tariff_plan_id)
    left join brovix.tariff_plans sp on sp.tariff_plan_id = s.tariff_plan_id;
  -- The codes of these schemes: a code with its one undated common link gives its zone to
  -- every number; any other code (dated, service-group or several links) leaves the choice to
  -- the record, and only then is a number looked up among all its prefixes.
  if not brovix.bvx_open_temp_table('tariff_rate_codes') then
    truncate pg_temp.tariff_rate_codes;
  end if;
  insert into pg_temp.tariff_rate_codes (code, zone_group_id, len, simple, zone_id, phone_code_id)
  select pc.full_phone_code, coalesce(z.zone_group_id, -1), length(pc.full_phone_code),
         count(*) = 1 and bool_and(zpc.begin_dt is null and zpc.end_dt is null and coalesce(zpc.service_group_id, 0) = 0),
         min(zpc.zone_id), min(pc.phone_code_id)
    from brovix.phone_codes pc
    join brovix.zones_phone_codes zpc on zpc.phone_code_id = pc.phone_code_id
    join brovix.zones z on z.zone_id = zpc.zone_id
   where length(pc.full_phone_code) > 0 and coalesce(z.zone_group_id, -1) = any(v_groups)
   group by pc.full_phone_code, coalesce(z.zone_group_id, -1);
  analyze pg_temp.tariff_rate_codes;
  select array_agg(distinct c.len order by c.len desc), coalesce(bool_or(not c.simple), false) into v_lens, v_mixed
    from pg_temp.tariff_rate_codes c;
  foreach v_len in array coalesce(v_lens, '{}'::int[]) loop
    v_n := v_n + 1;
    -- A number that a longer code took is not looked up again (a null key probes nothing).
    v_joins := v_joins || format(
      ' left join pg_temp.tariff_rate_codes c%1$s on c%1$s.len = %2$s and c%1$s.code = %3$s'
      ' and c%1$s.zone_group_id = coalesce(sp.zone_group_id, -1)', v_n, v_len,
      case when v_n = 1 then format('substr(s.phone, 1, %s)', v_len)
           else format('case when %s then substr(s.phone, 1, %s) end', v_missed, v_len) end);
    v_missed := v_missed || case when v_n > 1 then ' and ' else '' end || format('c%s.code is null', v_n);
    v_simple := v_simple || format(' when c%1$s.code is not null then c%1$s.simple', v_n);
    v_zone := v_zone || format(' when c%1$s.code is not null then c%1$s.zone_id', v_n);
    v_pc := v_pc || format(' when c%1$s.code is not null then c%1$s.phone_code_id', v_n);
  end loop;
  if v_n = 0 then
    v_simple := ' when false then true';
    v_zone := ' when false then null::bigint';
    v_pc := ' when false then null::bigint';
  end if;
  -- The tariffing conditions that may apply to the batch (bvx_tariff.value_method's order), each
  -- keyed as a record finds it: by service (its own and its group's conditions), by group for a
  -- record that names no service (the key negated), by class. Each level and call type that has
  -- any is one hash join with the records; a batch that meets none joins nothing more.
  -- The class's defaults only where a row of the plans' chains may be left without a method: no
  -- own method or step, and a plan whose method is missing or holds for some call types only.
  if v_any_cond then
    with recursive c(plan_id) as (
      select p from unnest(v_plans) p where p is not null
      union
      select tp.par_tariff_plan_id from c join brovix.tariff_plans tp on tp.tariff_plan_id = c.plan_id
       where tp.par_tariff_plan_id is not null)
    select exists (
      select 1 from brovix.tariff_tables tt join brovix.tariff_plans tp on tp.tariff_plan_id = tt.tariff_plan_id
       where tt.tariff_plan_id in (select plan_id from c)
         and tt.v_discount_method_id is null and coalesce(tt.round_len, 0) <= 0
         and (tp.discount_method_id is null or coalesce(tp.discount_method_call_types, '') <> ''))
      into v_cls_needed;
  end if;
  if v_any_cond and (v_services is not null or v_sgroups is not null or v_cls_needed) then
    if not brovix.bvx_open_temp_table('tariff_rate_conds') then
      truncate pg_temp.tariff_rate_conds;
    end if;
    insert into pg_temp.tariff_rate_conds (lvl, key, ct, lo, hi, method_id, round_len)
    select x.lvl, x.key, coalesce(m.call_type::text, ''), m.begin_dt,
           coalesce(date_trunc('day', m.end_dt) + interval '1 day', 'infinity'::timestamp), m.discount_method_id,
           m.round_len
      from brovix.service_tariff_methods m
     cross join lateral (
       select 1 as lvl, m.service_id as key where m.service_id = any(v_services)
       union all
       select 2, s.service_id from brovix.services s
        where m.service_id is null and s.service_group_id = m.service_group_id and s.service_id = any(v_services)
       union all
       select 2, -m.service_group_id where m.service_id is null and m.service_group_id = any(v_sgroups)
       union all
       select 3, ascii(m.service_class) where v_cls_needed and m.service_id is null and m.service_group_id is null) x;
    analyze pg_temp.tariff_rate_conds;
    for v_j in
      select c.lvl, c.ct <> '' as typed
        from pg_temp.tariff_rate_conds c group by 1, 2
       order by 1, 2 desc
    loop
      v_conds := true;
      v_n := v_n + 1;
      v_cond_joins := v_cond_joins || format(
        ' left join pg_temp.tariff_rate_conds tc%1$s on tc%1$s.lvl = %2$s and tc%1$s.key = %3$s and tc%1$s.ct = %4$s'
        ' and tc%1$s.lo <= r.call_dt and tc%1$s.hi > r.call_dt', v_n, v_j.lvl,
        case v_j.lvl when 1 then 'r.service_id' when 2 then 'coalesce(r.service_id, -r.service_group_id)'
                     else 'ascii(k.service_class)' end,
        case when v_j.typed then 'k.call_type' else '''''' end);
      if v_j.lvl < 3 then
        v_sg_method := v_sg_method || format('tc%s.method_id, ', v_n);
        v_sg_round := v_sg_round || format('tc%s.round_len, ', v_n);
      else
        v_cls_method := v_cls_method || format(', tc%s.method_id', v_n);
        v_cls_round := v_cls_round || format(', tc%s.round_len', v_n);
      end if;
    end loop;
    v_n := 0;
    if v_conds then
      v_method := format('coalesce(%sk.v_method_id%s)', v_sg_method,
                         case when v_cls_method <> '' then format(', case when coalesce(k.k_round_len, 0) <= 0 then coalesce(null%s) end',
                                                                  v_cls_method) else '' end);
      v_round := format('case %s%s end',
                        case when v_sg_method <> '' then format('when coalesce(%snull) is not null then coalesce(%snull) ',
                                                                v_sg_method, v_sg_round) else '' end,
                        case when v_cls_method <> '' then format('when k.v_method_id is null and coalesce(k.k_round_len, 0) <= 0 then coalesce(null%s)',
                                                                 v_cls_round) else '' end);
    end if;
  end if;
  -- The value the method gives, rounded to the precision of a condition's.
  v_rated := $r$case when q.v_method_id is null then
                       case when coalesce(q.k_round_len, 0) > 0
                            then ceil(q.value / q.k_round_len) * q.k_round_len else q.value end
                     when q.value is null or not q.v_usable then null
                     when q.v_eval then q.ev_y
                     when q.v_funcs[q.vj] is null then q.value
                     else bvx_tariff.operator_value(q.v_funcs[q.vj], q.v_bs[q.vj], q.value) end$r$;
  if v_conds then
    v_rated := format('case when q.c_round_len >= 0 then round(%1$s, q.c_round_len) else %1$s end', v_rated);
  end if;
  -- Whether a method of the batch's plan chains (the plans' own or their rows') has a formula or a
  -- user function: only then are the values evaluated beside the rating.
  with recursive c(plan_id) as (
    select p from unnest(v_plans) p where p is not null
    union
    select tp.par_tariff_plan_id from c join brovix.tariff_plans tp on tp.tariff_plan_id = c.plan_id
     where tp.par_tariff_plan_id is not null)
  select exists (
    select 1
      from (select tt.v_discount_method_id as mid from brovix.tariff_tables tt where tt.tariff_plan_id in (select plan_id from c)
            union
            select tt.q_discount_method_id from brovix.tariff_tables tt where tt.tariff_plan_id in (select plan_id from c)
            union
            select unnest(array[tp.discount_method_id, tp.discount_method_id_2])
              from brovix.tariff_plans tp where tp.tariff_plan_id in (select plan_id from c)) u
      join brovix.discount_methods m on m.discount_method_id = u.mid
     where nullif(btrim(m.ufunc_name), '') is not null
        or exists (select 1 from brovix.discount_details dd
                    where dd.discount_method_id = m.discount_method_id and nullif(btrim(dd.expression), '') is not null)),
         exists (select 1 from brovix.tariff_tables tt
                  where tt.tariff_plan_id in (select plan_id from c) and tt.q_discount_method_id is not null)
    into v_eval, v_cost_methods;
  if v_conds and not v_eval then
    select exists (
      select 1 from pg_temp.tariff_rate_conds c
        join brovix.discount_methods m on m.discount_method_id = c.method_id
       where nullif(btrim(m.ufunc_name), '') is not null
          or exists (select 1 from brovix.discount_details dd
                      where dd.discount_method_id = m.discount_method_id and nullif(btrim(dd.expression), '') is not null))
      into v_eval;
  end if;
  -- Whether a record may need more than its slice's winner: a code of several links, a row of
  -- the chains decided by more than the time, or a special day of a row's day group in the
  -- batch's months. Without any, the row is the slice's winner and the records pass once.
  with recursive c(plan_id) as (
    select p from unnest(v_plans) p where p is not null
    union
    select tp.par_tariff_plan_id from c join brovix.tariff_plans tp on tp.tariff_plan_id = c.plan_id
     where tp.par_tariff_plan_id is not null)
  select v_mixed
      or exists (
           select 1 from brovix.tariff_tables tt
            where tt.tariff_plan_id in (select plan_id from c)
              and coalesce(tt.tt_masks is not null or tt.tt_codes is not null
                           or not (lower_inf(tt.tt_val_range) and upper_inf(tt.tt_val_range))
                           or not ((lower_inf(tt.tt_period) or lower_inc(tt.tt_period)) and not upper_inc(tt.tt_period)),
                           true))
      or exists (
           select 1 from brovix.special_days sd
            where date_trunc('month', sd.day_date::timestamp) = any(v_months)
              and sd.day_group_id in (select tt.day_group_id from brovix.tariff_tables tt
                                       where tt.tariff_plan_id in (select plan_id from c)))
    into v_slow;
  if v_slow then
    v_slow_ctes := format($s$
  -- The zone of a number whose longest code is not a plain one: the longest code of the plan's
  -- scheme that begins the number (a link bound to the record's service group before a common one).
  zg as materialized (
    select distinct on (r.rec_id) r.rec_id, zc.zone_id, zc.phone_code_id
      from (select x.rec_id, x.call_dt, x.service_group_id, x.zone_group_id, substr(x.phone, 1, l.len) as prefix, l.len
              from (select y.* from rp y where %1$s offset 0) x
             cross join lateral unnest(%2$L::int[]) l(len)
             where l.len <= length(x.phone) offset 0) r
      join scheme_codes zc on zc.full_phone_code = r.prefix and zc.zone_group_id = r.zone_group_id
     where (zc.begin_dt is null or zc.begin_dt <= r.call_dt)
       and (zc.end_dt is null or zc.end_dt > r.call_dt)
       and (zc.service_group_id = 0 or zc.service_group_id = r.service_group_id)
     order by r.rec_id, r.len desc, zc.service_group_id desc, zc.zone_id),
  -- The row of a record of a slice that the time alone does not decide: of the nearest plan of
  -- the chain, the most specific one in force.
  slow as materialized (
    select distinct on (r.rec_id) r.rec_id, cr.tariff_table_id
      from (select x.rec_id, x.tariff_plan_id, x.phone, x.call_dt, x.stat_value, x.week_minute, x.call_month,
                   x.special_group, case when x.z_simple then x.zone_id else g.zone_id end as zone_id
              from rp x left join zg g on g.rec_id = x.rec_id where x.slow offset 0) r
      join kr cr on cr.start_id = r.tariff_plan_id and cr.zone_id = r.zone_id and cr.month = r.call_month
     cross join lateral (
       select case when cr.tt_masks is not null then
                (select max(length(m)) from unnest(cr.tt_masks) m where starts_with(r.phone, m)) end as mask_len,
              case when cr.tt_codes is not null then
                (select max(length(cd)) from unnest(cr.tt_codes) cd where starts_with(r.phone, cd)) end as code_len) s
     where (cr.p_begin is null or cr.p_begin <= r.call_dt) and (cr.p_end is null or cr.p_end > r.call_dt)
       and cr.tt_period @> r.call_dt
       and bvx_tariff.row_holds_minute(cr.tt_week_minutes, cr.day_group_id, cr.time_start, cr.time_end,
                                       r.week_minute, r.special_group)
       and cr.tt_val_range @> coalesce(r.stat_value, 0)
       and (cr.tt_masks is null or s.mask_len is not null)
       and (cr.tt_codes is null or s.code_len is not null)
     order by r.rec_id, cr.depth, coalesce(cr.day_group_id = r.special_group, false) desc,
              s.mask_len desc nulls last, s.code_len desc nulls last, cr.tariff_table_id),
$s$, case when v_mixed then 'not y.z_simple' else 'false' end, coalesce(v_lens, '{}'::int[]));
  end if;
  -- The records with their row, the row's method and the conditions' (the tails below read them).
  v_inner := format($i$
                              select r.rec_id, r.value, r.pre_reason, %1$s,
                                     k.tariff_table_id, k.plan_id, k.no_tariff, k.qty_units, k.q_discount_method_id,
                                     k.k_round_len, k.tariff_units_qty, k.kp_round_len, k.conv,
                                     %5$s as v_method_id, %6$s as c_round_len,
                                     vm.usable as v_usable, vm.funcs as v_funcs, vm.bs as v_bs,
                                     coalesce(vm.needs_eval, false) as v_eval, %3$s,
                                     case when vm.thr is null then 1
                                          else 2 * width_bucket(r.value, vm.thr) + case when r.value = any(vm.thr) then 0 else 1 end
                                     end as vj
                                from rp r %2$s
                                %9$s
                                %8$s
                                left join mseg vm on vm.method_id = %5$s
                                %4$s
$i$,
    case when v_mixed then
      'case when r.z_simple then r.zone_id else g.zone_id end as zone_id,
       case when r.z_simple then r.phone_code_id else g.phone_code_id end as phone_code_id,
       coalesce(r.z_simple, false) or g.rec_id is not null as has_zone'
    else
      -- Every code plain: the zone is the one of the longest hit.
      'r.zone_id, r.phone_code_id, coalesce(r.z_simple, false) as has_zone' end,
    case when v_mixed then 'left join zg g on g.rec_id = r.rec_id' else '' end,
    case when v_eval then 'ev.y as ev_y, ev.err as ev_err' else 'null::numeric as ev_y, null::varchar as ev_err' end,
    case when v_eval then format('left join vev ev on ev.method_id = %s and ev.value = r.value', v_method) else '' end,
    v_method, v_round, null, v_cond_joins,
    case when v_slow then 'left join slow sw on sw.rec_id = r.rec_id
                          left join ri k on k.tariff_table_id = case when r.slow then sw.tariff_table_id else r.fast_id end'
         else 'left join ri k on k.tariff_table_id = r.fast_id' end);
  -- The records' last steps: the cost method's layers only where a row of the chains has one.
  v_tail := format(case when v_cost_methods then $t$
  select q.rec_id, q.plan_id, q.tariff_table_id, q.zone_id, q.phone_code_id,
         case when q.reason is null then q.rated end,
         case when q.reason is null then q.cost end,
         q.reason::varchar
    from (
      select q.*,
             case when q.raw is not null and q.kp_round_len >= 0 then round(q.raw, q.kp_round_len) else q.raw end as cost,
             case when q.pre_reason is not null then q.pre_reason
                  when not q.has_zone then 'Направление не найдено в схеме зон плана'
                  when q.tariff_table_id is null then 'Нет строки тарифа'
                  when q.no_tariff = 1 then 'Нет тарифа'
                  when q.value is null then 'Не указано значение'
                  when q.qty_units is null then 'Не указана стоимость'
                  when coalesce(q.tariff_units_qty, 0) = 0 then 'Не указано количество единиц тарифа'
                  when q.rated is null then left('Метод округления значения не вычисляется'
                                                 || coalesce(': ' || q.v_err, ''), 256)
                  when q.raw is null then left('Метод расчёта скидки не вычисляется' || coalesce(': ' || q.q_err, ''), 256)
             end as reason
        from (
          select q.*, case when q.q_hit then (q.q_res).value else q.raw0 end as raw,
                 (q.q_res).error as q_err
            from (
              -- The cost method's operator for the base; a formula or user function per record.
              select q.rated, q.v_err, q.base, q.rec_id, q.value, q.pre_reason, q.has_zone, q.zone_id, q.phone_code_id,
                     q.tariff_table_id, q.plan_id, q.no_tariff, q.qty_units, q.tariff_units_qty, q.kp_round_len,
                     case when q.q_discount_method_id is null then q.base
                          when q.base is null or not q.q_usable or q.q_eval then null
                          when q.q_funcs[q.qj] is null then q.base
                          else bvx_tariff.operator_value(q.q_funcs[q.qj], q.q_bs[q.qj], q.base) end as raw0,
                     q.q_eval and q.base is not null and q.q_usable as q_hit,
                     case when q.q_eval and q.base is not null and q.q_usable then
                            bvx_tariff.segment_result(q.q_ufunc, q.q_fn, q.q_rpns[q.qj], q.q_ferrs[q.qj], q.q_funcs[q.qj],
                                                      q.q_bs[q.qj], q.base, '{}') end as q_res
                from (
                  select q.*, qm.usable as q_usable, qm.funcs as q_funcs, qm.bs as q_bs,
                         coalesce(qm.needs_eval, false) as q_eval, qm.ufunc as q_ufunc, qm.fn as q_fn,
                         qm.rpns as q_rpns, qm.ferrs as q_ferrs,
                         -- Segment 2i at the bound i itself, 2i + 1 after it.
                         case when qm.thr is null then 1
                              else 2 * width_bucket(q.base, qm.thr) + case when q.base = any(qm.thr) then 0 else 1 end
                         end as qj
                    from (
                      select q.*, q.rated * q.qty_units / (q.conv * nullif(q.tariff_units_qty, 0)) as base
                        from (
                          -- The value method's operator for the value; a formula or user function
                          -- from the values evaluated once each (vev).
                          select q.rec_id, q.value, q.pre_reason, q.has_zone, q.zone_id, q.phone_code_id,
                                 q.tariff_table_id, q.plan_id, q.no_tariff, q.qty_units, q.q_discount_method_id,
                                 q.tariff_units_qty, q.kp_round_len, q.conv,
                                 %2$s as rated,
                                 case when q.v_eval then coalesce(q.ev_err, case when q.ev_y is null then 'не вычислен' end)
                                 end as v_err
                            from (
%1$s                              offset 0) q
                          offset 0) q
                      offset 0) q
                    left join mseg qm on qm.method_id = q.q_discount_method_id
                  offset 0) q
              offset 0) q
          offset 0) q
      offset 0) q
$t$ else $t$
  -- No row of the chains has a cost method: the cost is the base itself, and the records pass
  -- three narrow layers instead of a wide one per step.
  select q.rec_id, q.plan_id, q.tariff_table_id, q.zone_id, q.phone_code_id,
         case when q.reason0 is null then q.rated end,
         case when q.reason0 is null then
           case when q.kp_round_len >= 0
                then round(q.rated * q.qty_units / (q.conv * nullif(q.tariff_units_qty, 0)), q.kp_round_len)
                else q.rated * q.qty_units / (q.conv * nullif(q.tariff_units_qty, 0)) end end,
         -- With a rated value and the reasons above none, the base is never null.
         coalesce(q.reason0, case when q.rated is null then left('Метод округления значения не вычисляется'
                                                                 || coalesce(': ' || q.v_err, ''), 256) end)::varchar
    from (
      select q.rec_id, q.plan_id, q.tariff_table_id, q.zone_id, q.phone_code_id, q.qty_units, q.tariff_units_qty,
             q.kp_round_len, q.conv,
             %2$s as rated,
             case when q.v_eval then coalesce(q.ev_err, case when q.ev_y is null then 'не вычислен' end) end as v_err,
             case when q.pre_reason is not null then q.pre_reason
                  when not q.has_zone then 'Направление не найдено в схеме зон плана'
                  when q.tariff_table_id is null then 'Нет строки тарифа'
                  when q.no_tariff = 1 then 'Нет тарифа'
                  when q.value is null then 'Не указано значение'
                  when q.qty_units is null then 'Не указана стоимость'
                  when coalesce(q.tariff_units_qty, 0) = 0 then 'Не указано количество единиц тарифа'
             end as reason0
        from (
%1$s                              offset 0) q
      offset 0) q
$t$ end, v_inner, v_rated);
  -- Planned for this batch, on the statistics just taken.
  return query execute format($q$

  with
  -- The codes of the batch's schemes with their links, for the numbers with a code of several.
  scheme_codes as materialized (
    select pc.full_phone_code, coalesce(z.zone_group_id, -1) as zone_group_id, zpc.zone_id, pc.phone_code_id,
           zpc.begin_dt, zpc.end_dt, coalesce(zpc.service_group_id, 0) as service_group_id
      from brovix.phone_codes pc
      join brovix.zones_phone_codes zpc on zpc.phone_code_id = pc.phone_code_id
      join brovix.zones z on z.zone_id = zpc.zone_id
     where coalesce(z.zone_group_id, -1) = any(%7$L::bigint[])),
  chain as materialized (
    with recursive c(start_id, plan_id, depth) as (
      select s.p, s.p, 0 from unnest(%10$L::bigint[]) s(p) where s.p is not null
      union all
      select c.start_id, p.par_tariff_plan_id, c.depth + 1
        from c join brovix.tariff_plans p on p.tariff_plan_id = c.plan_id
       where p.par_tariff_plan_id is not null
    ) cycle plan_id set is_cycle using path
    select c.start_id, c.plan_id, c.depth from c where not c.is_cycle),
  -- The records with their zone: the longest code that is a plain one (the rows are read by it).
  rz as materialized (
        select s.rec_id, s.tariff_plan_id, s.phone, s.call_dt, s.value, s.stat_value, s.service_group_id,
               s.service_id, coalesce(sp.zone_group_id, -1) as zone_group_id,
               -- Minutes since the epoch, a Thursday: one cheap read of the time instead of three.
               (((floor(date_part('epoch', s.call_dt) / 60)::bigint + 4 * 1440) %% 10080 + 10080) %% 10080)::int as week_minute,
               date_trunc('month', s.call_dt) as call_month, %4$s as special_group,
               -- What the plan or the record itself lacks, before any code or row is looked at.
               case when sp.tariff_plan_id is null then 'Тарифный план не найден'
                    when sp.is_active <> 1 or (sp.begin_dt is not null and sp.begin_dt > s.call_dt)
                         or (sp.end_dt is not null and sp.end_dt <= s.call_dt) then 'Тарифный план не действует'
                    when s.phone is null or s.call_dt is null then 'Не указаны номер или время' end as pre_reason,
               case %1$s end as z_simple, case %2$s end as zone_id, case %3$s end as phone_code_id
          from pg_temp.tariff_rate_recs s
          left join brovix.tariff_plans sp on sp.tariff_plan_id = s.tariff_plan_id
          %9$s
          %5$s),
  -- The start plans, months and zones the batch's records meet; a record whose longest code is
  -- not a plain one may meet any zone of its plan and month. Only their rows are cut into slices:
  -- a small batch does not cut those of every zone of its plans.
  rzk as (
    select distinct z.tariff_plan_id as start_id, z.call_month as month, case when z.z_simple then z.zone_id end as zone_id
      from rz z where z.z_simple is not null),
  -- The rows of each start plan's chain by zone and month of the batch, with the part of the
  -- month in which they and their plan are in force.
  kr as materialized (
    select c.start_id, tt.zone_id, m.month, c.depth, c.plan_id, tt.tariff_table_id,
           greatest(lower(tt.tt_period), p.begin_dt, m.month) as lo,
           least(upper(tt.tt_period), p.end_dt, m.month + interval '1 month') as hi,
           tt.tt_week_minutes, tt.day_group_id::bigint as day_group_id, tt.time_start, tt.time_end,
           tt.tt_masks, tt.tt_codes, tt.tt_period, tt.tt_val_range, p.begin_dt as p_begin, p.end_dt as p_end,
           -- What makes the row's choice depend on more than the time.
           coalesce(tt.tt_masks is not null or tt.tt_codes is not null
                    or not (lower_inf(tt.tt_val_range) and upper_inf(tt.tt_val_range))
                    or not ((lower_inf(tt.tt_period) or lower_inc(tt.tt_period)) and not upper_inc(tt.tt_period)),
                    true) as complex
      from chain c
      join brovix.tariff_plans p on p.tariff_plan_id = c.plan_id
      join brovix.tariff_tables tt on tt.tariff_plan_id = c.plan_id
     cross join unnest(%11$L::timestamp[]) m(month)
     where p.is_active = 1 and tt.is_active = 1 and not isempty(tt.tt_period)
       and greatest(lower(tt.tt_period), p.begin_dt, m.month)
           < least(upper(tt.tt_period), p.end_dt, m.month + interval '1 month')
       and ((c.start_id, m.month, tt.zone_id) in (select k.start_id, k.month, k.zone_id from rzk k where k.zone_id is not null)
            or (c.start_id, m.month) in (select k.start_id, k.month from rzk k where k.zone_id is null))),
  -- Slices of a start plan's zone and month in which the same rows are in force.
  sb as (
    select x.start_id, x.zone_id, x.month, x.month as t from kr x
    union
    select x.start_id, x.zone_id, x.month, x.lo from kr x
    union
    select x.start_id, x.zone_id, x.month, x.hi from kr x where x.hi < x.month + interval '1 month'),
  slices as materialized (
    select row_number() over () as slice_id, b.start_id, b.zone_id, b.month, b.t,
           coalesce(lead(b.t) over (partition by b.start_id, b.zone_id, b.month order by b.t),
                    b.month + interval '1 month') as t_hi
      from sb b),
  srows as materialized (
    select s.slice_id, x.depth, x.tariff_table_id, x.tt_week_minutes, x.day_group_id, x.complex
      from slices s
      join kr x on x.start_id = s.start_id and x.zone_id = s.zone_id and x.month = s.month
     where x.lo <= s.t and x.hi > s.t),
  sinfo as (
    select r.slice_id, bool_or(r.complex) as complex,
           array_agg(distinct r.day_group_id) filter (where r.day_group_id is not null) as day_groups
      from srows r group by r.slice_id),
  -- The minutes of the week at which a slice's winner may change, and the winner from each.
  pts as (
    select r.slice_id, 0 as p from srows r
    union
    select r.slice_id, b.p
      from srows r
     cross join lateral unnest(r.tt_week_minutes) w(rg)
     cross join lateral (values (lower(w.rg)), (upper(w.rg))) b(p)
     where b.p > 0 and b.p < 10080),
  segw as (
    select distinct on (p.slice_id, p.p) p.slice_id, p.p, r.tariff_table_id
      from pts p
      left join srows r on r.slice_id = p.slice_id and r.tt_week_minutes @> p.p
     order by p.slice_id, p.p, r.depth, r.tariff_table_id),
  sarr as (
    select w.slice_id, array_agg(w.p order by w.p) as bounds, array_agg(w.tariff_table_id order by w.p) as winners
      from segw w group by w.slice_id),
  slc as materialized (
    select s.start_id, s.zone_id, s.month, s.t, s.t_hi, coalesce(i.complex, false) as complex, i.day_groups,
           a.bounds, a.winners
      from slices s
      left join sinfo i on i.slice_id = s.slice_id
      left join sarr a on a.slice_id = s.slice_id),
  -- The records with their zone (the longest code that is a plain one) and the row their slice
  -- gives them by their minute of the week; kept only for the row-by-row steps that read it too.
  rp as %21$s (
    select z.*,
           coalesce(not z.z_simple or sl.complex or z.special_group = any(sl.day_groups), false) as slow,
           sl.winners[width_bucket(z.week_minute, sl.bounds)] as fast_id
      from rz z
      left join slc sl on sl.start_id = z.tariff_plan_id and sl.zone_id = case when z.z_simple then z.zone_id end
                      and sl.month = z.call_month and sl.t <= z.call_dt and sl.t_hi > z.call_dt),
%22$s  -- What a row prices with: its plan, the plan's units and the value method for its zone's call type.
  ri as materialized (
    select tt.tariff_table_id, tt.tariff_plan_id as plan_id, tt.no_tariff, tt.qty_units, tt.q_discount_method_id,
           tt.round_len as k_round_len, kp.tariff_units_qty, kp.round_len as kp_round_len,
           coalesce(nullif(pvt.base_conv_coeff, 0), 1) as conv, z.call_type::text as call_type, kp.service_class,
           coalesce(tt.v_discount_method_id,
                    case when kp.discount_method_id_2 is not null and z.call_type is not null
                              and position(z.call_type in coalesce(kp.discount_method_call_types_2, '')) > 0
                         then kp.discount_method_id_2
                         when kp.discount_method_id is not null
                              and (coalesce(kp.discount_method_call_types, '') = ''
                                   or (z.call_type is not null and position(z.call_type in kp.discount_method_call_types) > 0))
                         then kp.discount_method_id end) as v_method_id
      from (select distinct x.tariff_table_id from kr x) d
      join brovix.tariff_tables tt on tt.tariff_table_id = d.tariff_table_id
      join brovix.tariff_plans kp on kp.tariff_plan_id = tt.tariff_plan_id
      left join brovix.zones z on z.zone_id = tt.zone_id
      left join brovix.value_types pvt
        on pvt.value_type = coalesce(kp.value_type, case kp.service_class when 'I' then 'K' end)),
  -- Each method's operators: the bounds of their ranges in order; segment 2i is the bound i
  -- itself, 2i + 1 the values between it and the next; each segment with the operator of the
  -- highest priority that holds there.
  mm as (
    select x.method_id, m.discount_method_id is not null as usable, nullif(btrim(m.ufunc_name), '') as ufunc
      from (select r.v_method_id as method_id from ri r where r.v_method_id is not null
            union
            select r.q_discount_method_id from ri r where r.q_discount_method_id is not null%16$s) x
      left join brovix.discount_methods m on m.discount_method_id = x.method_id),
  mthr as (
    select m.method_id, array_agg(distinct b.b order by b.b) as thr
      from mm m
      join brovix.discount_details dd on dd.discount_method_id = m.method_id
     cross join lateral (values (dd.value_from), (nullif(dd.value_to, -1))) b(b)
     where b.b is not null
     group by m.method_id),
  -- A segment's formula is compiled here, once per batch; a method with a formula or a user
  -- function is evaluated (needs_eval) instead of its function with B.
  mseg as materialized (
    select m.method_id, m.usable, m.ufunc, bvx_tariff.ufunc_of(m.ufunc) as fn, t.thr,
           array_agg(w.discount_func order by g.j) as funcs, array_agg(w.b_value order by g.j) as bs,
           array_agg(bvx_tariff.formula_program(w.expr) order by g.j) as rpns,
           array_agg(bvx_tariff.formula_error(w.expr) order by g.j) as ferrs,
           m.ufunc is not null or bool_or(w.expr is not null) as needs_eval
      from mm m
      left join mthr t on t.method_id = m.method_id
     cross join lateral generate_series(1, 2 * coalesce(cardinality(t.thr), 0) + 1) g(j)
     cross join lateral (
       select case when t.thr is null then 0
                   when g.j %% 2 = 0 then t.thr[g.j / 2]
                   when g.j = 1 then t.thr[1] - 1
                   when g.j / 2 = cardinality(t.thr) then t.thr[g.j / 2] + 1
                   else (t.thr[g.j / 2] + t.thr[g.j / 2 + 1]) / 2 end as x) pt
      left join lateral (
        select dd.discount_func, dd.b_value, nullif(btrim(dd.expression), '') as expr
          from brovix.discount_details dd
         where dd.discount_method_id = m.method_id
           and bvx_tariff.operator_holds(dd.value_from, dd.value_to, dd.is_vf_neq, dd.is_vt_neq, pt.x)
         order by dd.priority desc, dd.discount_detail_id
         limit 1) w on true
     group by m.method_id, m.usable, m.ufunc, t.thr)%13$s
%24$s$q$, v_simple, v_zone, v_pc,
    -- A special day matters only to a batch that goes row by row (v_slow): without one of its rows'
    -- day groups in its months, no record looks at its day.
    case when v_slow then 'sd.day_group_id::bigint' else 'null::bigint' end,
    v_joins, coalesce(v_lens, '{}'::int[]), coalesce(v_groups, '{}'::bigint[]),
    -- 8, 12, 14, 15, 17 to 20 and 23: the tail's (v_tail).
    null,
    case when v_slow then 'left join brovix.special_days sd on sd.day_date = s.call_dt::pg_catalog.date' end,
    v_plans, v_months, null,
    -- The value methods with a formula or a user function: each at each value of the batch, once.
    case when v_eval then $v$,
  -- Each segment's program as an array, once.
  vops as materialized (
    select m.method_id, m.ufunc, m.fn, m.thr, g.j, m.funcs[g.j] as func, m.bs[g.j] as b, m.ferrs[g.j] as ferr,
           m.rpns[g.j] as rpn_text, string_to_array(m.rpns[g.j], ' ') as rpn
      from mseg m
     cross join lateral generate_series(1, cardinality(m.funcs)) g(j)
     where m.needs_eval and m.usable and m.method_id in (select r.v_method_id from ri r$v$
       || case when v_conds then ' union select c.method_id from pg_temp.tariff_rate_conds c' else '' end || $v$)),
  vev as materialized (
    select o.method_id, d.value, coalesce(f.y, (e.res).value) as y, (e.res).error as err
      from (select distinct s.value from pg_temp.tariff_rate_recs s where s.value is not null) d
      join vops o on o.j = case when o.thr is null then 1
                                else 2 * width_bucket(d.value, o.thr) + case when d.value = any(o.thr) then 0 else 1 end end
     -- A formula straight to its program; anything else, or no value, through the segment's rules.
     cross join lateral (
       select case when o.ufunc is null and o.ferr is null and o.rpn is not null
                   then bvx_tariff.eval_rpn(o.rpn, d.value, o.b, '{}') end as y
       offset 0) f
     cross join lateral (
       select case when f.y is null then bvx_tariff.segment_result(o.ufunc, o.fn, o.rpn_text, o.ferr, o.func, o.b,
                                                                     d.value, '{}') end as res
       offset 0) e
     )$v$ else '' end,
    null, null,
    case when v_conds then ' union select c.method_id from pg_temp.tariff_rate_conds c' else '' end,
    null, null, null, null,
    case when v_slow then 'materialized' else 'not materialized' end, v_slow_ctes, null, v_tail);
end
$f$;
