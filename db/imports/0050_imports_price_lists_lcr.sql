-- ---------------------------------------------------------------------------------------------
-- Building a price list.

-- The codes an operator's plans price on the date, in the given currency: the operator's plans
-- are those over its zone schemes and those its processed price files went into; of two plans
-- pricing one code the newer wins. A price in another currency is converted at the latest rate
-- on the date; without a rate the code is left out.
create or replace function bvx_opc.oper_prices(a_oper_codes varchar[], a_on_date date, a_currency varchar)
returns table (oper_code varchar, full_phone_code varchar, price numeric)
language sql stable
as $$
  with plans as (
    select zg.oper_code, p.tariff_plan_id, p.zone_group_id, p.currency
      from brovix.tariff_plans p join brovix.zone_groups zg on zg.zone_group_id = p.zone_group_id
     where zg.oper_code = any (a_oper_codes)
    union
    select f.oper_code, p.tariff_plan_id, p.zone_group_id, p.currency
      from brovix.opc_files f join brovix.tariff_plans p on p.tariff_plan_id = f.tariff_plan_id
     where f.oper_code = any (a_oper_codes) and f.process_state <> ' '),
  priced as (
    select distinct on (pl.oper_code, pc.full_phone_code)
           pl.oper_code, pc.full_phone_code, r.qty_units, coalesce(pl.currency, a_currency) currency
      from plans pl
      join brovix.phone_codes pc on pc.zone_group_id = pl.zone_group_id
      join brovix.zones_phone_codes zl on zl.phone_code_id = pc.phone_code_id and zl.service_group_id = 0
                                      and (zl.begin_dt is null or zl.begin_dt <= a_on_date)
                                      and (zl.end_dt is null or zl.end_dt >= a_on_date)
      join brovix.tariff_tables r on r.tariff_plan_id = pl.tariff_plan_id and r.zone_id = zl.zone_id
                                 and r.phone_code_id is null and r.is_active = 1 and r.qty_units is not null
                                 and (r.start_dt is null or r.start_dt <= a_on_date)
                                 and (r.end_dt is null or r.end_dt > a_on_date)
     order by pl.oper_code, pc.full_phone_code, pl.tariff_plan_id desc, r.start_dt desc nulls last, r.tariff_table_id desc)
  select x.oper_code, x.full_phone_code,
         case when x.currency = a_currency then x.qty_units
              else x.qty_units * (select cr.rate from brovix.currency_rates cr
                                   where cr.currency_from = x.currency and cr.currency_to = a_currency
                                     and cr.rate_date <= a_on_date
                                   order by cr.rate_date desc limit 1) end
    from priced x
$$;

-- Builds the lines of a list from its parameters: side A "a_phone_code_group_id",
-- "a_zone_group_id", "a_zone_id" (the codes of those grids, schemes and zones; none given: every
-- code an operator of side B prices) narrowed by the masks "a_full_phone_code"; side B
-- "b_oper_code" (none given: every operator with a plan). The build replaces the old lines.
create or replace procedure bvx_opc.build_price_list(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set client_min_messages = warning
as $$
declare
  l       opc_price_list%rowtype;
  v_t0    timestamp := clock_timestamp();
  v_opers varchar[];
  v_masks varchar[];
  v_pcg   bigint[];
  v_zg    bigint[];
  v_z     bigint[];
begin
  select * into l from opc_price_list where opc_price_list_id = a_id for update;
  if not found then
    perform raise_application_error(-20930, 'Прайс-лист не найден');
  end if;
  select array_agg(param_value) filter (where param_code = 'b_oper_code'),
         array_agg(param_value) filter (where param_code = 'a_full_phone_code'),
         array_agg(param_value::bigint) filter (where param_code = 'a_phone_code_group_id' and param_value ~ '^[0-9]+$'),
         array_agg(param_value::bigint) filter (where param_code = 'a_zone_group_id' and param_value ~ '^[0-9]+$'),
         array_agg(param_value::bigint) filter (where param_code = 'a_zone_id' and param_value ~ '^[0-9]+$')
    into v_opers, v_masks, v_pcg, v_zg, v_z
    from opc_price_list_params where opc_price_list_id = a_id;
  if v_opers is null then
    select array_agg(distinct o) into v_opers
      from (select zg.oper_code o from zone_groups zg join tariff_plans p on p.zone_group_id = zg.zone_group_id
             where zg.oper_code is not null
            union select f.oper_code from opc_files f where f.oper_code is not null and f.tariff_plan_id is not null) x;
  end if;

  delete from opc_price_list_lines where opc_price_list_id = a_id;
  -- One statement: the operators' prices, the codes of side A, then each code's own price, its
  -- parent's or its dearest child's.
  insert into opc_price_list_lines (opc_price_list_id, full_phone_code, oper_code, price, flag)
  with opl_own as materialized (
    select * from bvx_opc.oper_prices(coalesce(v_opers, '{}'), l.price_list_dt, l.currency) where price is not null
  ), opl_a as materialized (
    select distinct x.full_phone_code
      from (select o.full_phone_code from opl_own o
             where v_pcg is null and v_zg is null and v_z is null
            union all
            select p.full_phone_code from phone_codes p
             where not (v_pcg is null and v_zg is null and v_z is null)
               and (p.phone_code_group_id = any (v_pcg) or p.zone_group_id = any (v_zg)
                    or exists (select 1 from zones_phone_codes zl where zl.phone_code_id = p.phone_code_id and zl.zone_id = any (v_z)))
               and (p.begin_dt is null or p.begin_dt <= l.price_list_dt)
               and (p.end_dt is null or p.end_dt >= l.price_list_dt)) x
     where v_masks is null or bvx_opc.mask_matches(x.full_phone_code, v_masks)
  ), own as (
    -- Own prices.
    select a.full_phone_code, o.oper_code, o.price, '0' flag
      from opl_a a join opl_own o on o.full_phone_code = a.full_phone_code
  ), parent as (
    -- A parent's price: the longest shorter code the operator prices.
    select distinct on (a.full_phone_code, op.o) a.full_phone_code, op.o oper_code, o.price, '1' flag
      from opl_a a
     cross join unnest(v_opers) op(o)
     cross join lateral generate_series(length(a.full_phone_code) - 1, 1, -1) n
      join opl_own o on o.oper_code = op.o and o.full_phone_code = left(a.full_phone_code, n)
     where not exists (select 1 from opl_own x where x.oper_code = op.o and x.full_phone_code = a.full_phone_code)
     order by a.full_phone_code, op.o, n desc
  ), child as (
    -- The dearest child: the code itself is not priced nor any code above it.
    select a.full_phone_code, o.oper_code, max(o.price) price, '2' flag
      from opl_own o
     cross join lateral generate_series(length(o.full_phone_code) - 1, 1, -1) n
      join opl_a a on a.full_phone_code = left(o.full_phone_code, n)
     where not exists (select 1 from own x where x.full_phone_code = a.full_phone_code and x.oper_code = o.oper_code)
       and not exists (select 1 from parent x where x.full_phone_code = a.full_phone_code and x.oper_code = o.oper_code)
     group by a.full_phone_code, o.oper_code
  )
  select a_id, full_phone_code, oper_code, price, flag from own
  union all
  select a_id, full_phone_code, oper_code, price, flag from parent
  union all
  select a_id, full_phone_code, oper_code, price, flag from child;

  update opc_price_list
     set process_dt = localtimestamp(0),
         process_time = extract(epoch from clock_timestamp() - v_t0)::bigint
   where opc_price_list_id = a_id;
end
$$;
revoke execute on procedure bvx_opc.build_price_list(bigint) from public, brovix_staff;

create or replace procedure bvx_opc.process_price_list(a_opc_price_list_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('opc_price_list', 'E');
  call bvx_opc.build_price_list(a_opc_price_list_id);
end
$$;

-- The price list a table is ranked from: its chosen list, else a private list of its own built
-- from its parameters (made on the first build, refreshed on each).
create or replace function bvx_lcr.source_price_list(a_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  t    lcr_tables%rowtype;
  v_pl bigint;
begin
  select * into t from lcr_tables where lcr_table_id = a_id;
  if t.opc_price_list_id is not null then
    if not exists (select 1 from opc_price_list where opc_price_list_id = t.opc_price_list_id and process_dt is not null) then
      call bvx_opc.build_price_list(t.opc_price_list_id);
    end if;
    return t.opc_price_list_id;
  end if;
  v_pl := t.own_price_list_id;
  if v_pl is null then
    insert into opc_price_list (price_list_dt, name, currency, is_private, owner)
    values (t.lcr_table_dt, left('LCR: ' || t.name, 256), t.currency, 1, bvx_current_personal_id())
    returning opc_price_list_id into v_pl;
    update lcr_tables set own_price_list_id = v_pl where lcr_table_id = a_id;
  else
    update opc_price_list set price_list_dt = t.lcr_table_dt, currency = t.currency, name = left('LCR: ' || t.name, 256)
     where opc_price_list_id = v_pl;
  end if;
  delete from opc_price_list_params where opc_price_list_id = v_pl;
  insert into opc_price_list_params (opc_price_list_id, param_code, param_value)
  select v_pl, param_code, param_value from lcr_table_params where lcr_table_id = a_id;
  call bvx_opc.build_price_list(v_pl);
  return v_pl;
end
$$;
revoke execute on function bvx_lcr.source_price_list(bigint) from public, brovix_staff;

-- Builds a table's lines. Own table: per code the operators ranked by price (then by code) as
-- choices 1..choice_cnt; with an owner operator its own price is choice 0 and it is not ranked.
-- Child for new choices: the parent's choices as they are, then the cheapest operators not yet
-- chosen up to the child's count. Child for price checking: the parent's lines with each route's
-- price on the child's date, the parent's price beside it.
create or replace procedure bvx_lcr.build_lcr(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set client_min_messages = warning
as $$
declare
  t     lcr_tables%rowtype;
  v_t0  timestamp := clock_timestamp();
  v_pl  bigint;
  v_pcc integer;
begin
  select * into t from lcr_tables where lcr_table_id = a_id for update;
  if not found then
    perform raise_application_error(-20935, 'Таблица LCR не найдена');
  end if;
  delete from lcr_table_lines where lcr_table_id = a_id;
  if t.child_rule = 'P' then
    -- The routes of the parent, priced anew.
    insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price, parent_price)
    with lcr_px as materialized (
      select * from bvx_opc.oper_prices(
        coalesce((select array_agg(distinct oper_code) from lcr_table_lines where lcr_table_id = t.parent_lcr_table_id
                     and oper_code is not null), '{}'), t.lcr_table_dt, t.currency) where price is not null)
    select a_id, p.owner_oper_code, p.full_phone_code, p.choice, p.oper_code,
           coalesce((select x.price from lcr_px x where x.oper_code = p.oper_code and x.full_phone_code = p.full_phone_code),
                    (select x.price from lcr_px x where x.oper_code = p.oper_code
                        and x.full_phone_code = any (bvx_opc.code_prefixes(p.full_phone_code))
                      order by length(x.full_phone_code) desc limit 1)),
           p.price
      from lcr_table_lines p where p.lcr_table_id = t.parent_lcr_table_id;
  else
    v_pl := bvx_lcr.source_price_list(a_id);
    v_pcc := 0;
    if t.child_rule = 'N' then
      select choice_cnt into v_pcc from lcr_tables where lcr_table_id = t.parent_lcr_table_id;
      insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price, parent_price)
      select a_id, p.owner_oper_code, p.full_phone_code, p.choice, p.oper_code, p.price, p.price
        from lcr_table_lines p where p.lcr_table_id = t.parent_lcr_table_id and p.choice <= least(v_pcc, t.choice_cnt);
    end if;
    if t.child_rule is null then
      -- The owner's own price.
      insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price)
      select a_id, t.oper_code, l.full_phone_code, 0, l.oper_code, l.price
        from opc_price_list_lines l
       where t.oper_code is not null and l.opc_price_list_id = v_pl and l.oper_code = t.oper_code;
    end if;
    if t.child_rule is null then
      -- Ranked choices: a window over the list's lines.
      insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price)
      select a_id, t.oper_code, r.full_phone_code, r.rn, r.oper_code, r.price
        from (select l.full_phone_code, l.oper_code, l.price,
                     row_number() over (partition by l.full_phone_code order by l.price, l.oper_code) rn
                from opc_price_list_lines l
               where l.opc_price_list_id = v_pl and (t.oper_code is null or l.oper_code <> t.oper_code)) r
       where r.rn <= t.choice_cnt;
    else
      -- New choices after the parent's, of operators the line has not chosen yet.
      insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price)
      with lcr_have as materialized (
        select e.full_phone_code, count(*) filter (where e.choice > 0) cnt, array_agg(e.oper_code) opers
          from lcr_table_lines e where e.lcr_table_id = a_id and e.owner_oper_code is not distinct from t.oper_code
         group by e.full_phone_code)
      select a_id, t.oper_code, r.full_phone_code, r.base + r.rn, r.oper_code, r.price
        from (select l.full_phone_code, l.oper_code, l.price, coalesce(h.cnt, 0) base,
                     row_number() over (partition by l.full_phone_code order by l.price, l.oper_code) rn
                from opc_price_list_lines l
                left join lcr_have h on h.full_phone_code = l.full_phone_code
               where l.opc_price_list_id = v_pl and (t.oper_code is null or l.oper_code <> t.oper_code)
                 and not (l.oper_code = any (coalesce(h.opers, '{}')))) r
       where r.base + r.rn <= t.choice_cnt;
    end if;
  end if;
  update lcr_tables
     set process_dt = localtimestamp(0), process_time = extract(epoch from clock_timestamp() - v_t0)::bigint
   where lcr_table_id = a_id;
end
$$;
revoke execute on procedure bvx_lcr.build_lcr(bigint) from public, brovix_staff;

create or replace procedure bvx_lcr.process_lcr(a_lcr_table_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('lcr_tables', 'E');
  call bvx_lcr.build_lcr(a_lcr_table_id);
end
$$;

revoke execute on all functions in schema bvx_opc from public;
revoke execute on all procedures in schema bvx_opc from public;
revoke execute on all functions in schema bvx_lcr from public;
revoke execute on all procedures in schema bvx_lcr from public;
grant execute on procedure bvx_opc.process_price_list(bigint), bvx_opc.delete_price_list(bigint),
  bvx_lcr.process_lcr(bigint), bvx_lcr.delete_lcr(bigint) to brovix_staff;
