-- Operators' price lists and least-cost-routing (LCR) tables. A price list holds, for each
-- destination code of its side A and each operator of its side B, the price the operator's
-- tariff plan asks on the list's date: the code's own price (flag 0), the price of the longest
-- shorter code the plan prices (1), or the dearest of the plan's longer codes under it (2).
-- An LCR table ranks, per code, the operators of a price list by price into choices 1..n
-- (choice 0 the owner operator's own price); a child for new choices keeps its parent's
-- choices and adds the next ones, a child for price checking keeps its parent's routes with
-- their new prices beside the old. Prices are numeric throughout; ids are bound, never
-- appended to text; a list or table that another uses cannot be deleted.

create schema if not exists bvx_opc authorization brovix_owner;
grant usage on schema bvx_opc to brovix_staff;
create schema if not exists bvx_lcr authorization brovix_owner;
grant usage on schema bvx_lcr to brovix_staff;

create sequence if not exists opc_price_list_seq;
create sequence if not exists lcr_tables_seq;

create table if not exists opc_price_list (
  opc_price_list_id bigint primary key default nextval('opc_price_list_seq'),
  price_list_dt     date not null default current_date,
  name              varchar(256) not null,
  remark            varchar(1000),
  currency          varchar(3) not null references currencies,
  create_dt         timestamp(0) not null default localtimestamp(0),
  process_dt        timestamp(0),
  -- seconds the last build took
  process_time      bigint,
  is_private        smallint not null default 0 check (is_private in (0, 1)),
  owner             bigint
);
create index if not exists opc_price_list_dt_ix on opc_price_list (price_list_dt);

create table if not exists opc_price_list_params (
  opc_price_list_id bigint not null references opc_price_list on delete cascade,
  param_code        varchar(64) not null,
  param_value       varchar(256) not null,
  primary key (opc_price_list_id, param_code, param_value)
);

create table if not exists opc_price_list_lines (
  opc_price_list_id bigint not null references opc_price_list on delete cascade,
  full_phone_code   varchar(64) not null,
  oper_code         varchar(16) not null,
  price             numeric not null,
  -- 0 the code's own price, 1 a parent code's, 2 the dearest child code's
  flag              char(1) not null check (flag in ('0', '1', '2')),
  primary key (opc_price_list_id, full_phone_code, oper_code)
);

create table if not exists lcr_tables (
  lcr_table_id        bigint primary key default nextval('lcr_tables_seq'),
  parent_lcr_table_id bigint references lcr_tables,
  -- N child for new choices, P child for price checking, null otherwise
  child_rule          char(1) check (child_rule in ('N', 'P')),
  lcr_table_dt        date not null default current_date,
  name                varchar(256) not null,
  remark              varchar(1000),
  currency            varchar(3) not null references currencies,
  oper_code           varchar(16) references operators,
  opc_price_list_id   bigint references opc_price_list,
  choice_cnt          integer not null default 3 check (choice_cnt between 1 and 127),
  create_dt           timestamp(0) not null default localtimestamp(0),
  process_dt          timestamp(0),
  process_time        bigint,
  is_private          smallint not null default 0 check (is_private in (0, 1)),
  -- the private price list the table's own parameters are built into
  own_price_list_id   bigint references opc_price_list on delete set null,
  owner               bigint,
  check (parent_lcr_table_id is null or parent_lcr_table_id <> lcr_table_id),
  check ((parent_lcr_table_id is null) = (child_rule is null))
);
create index if not exists lcr_tables_dt_ix on lcr_tables (lcr_table_dt);
create index if not exists lcr_tables_parent_ix on lcr_tables (parent_lcr_table_id);
create index if not exists lcr_tables_pl_ix on lcr_tables (opc_price_list_id);

create table if not exists lcr_table_params (
  lcr_table_id bigint not null references lcr_tables on delete cascade,
  param_code   varchar(64) not null,
  param_value  varchar(256) not null,
  primary key (lcr_table_id, param_code, param_value)
);

-- A line without owner keeps null (not a stand-in character): one line per table, owner, code
-- and choice, nulls counted as equal.
create table if not exists lcr_table_lines (
  lcr_table_id    bigint not null references lcr_tables on delete cascade,
  owner_oper_code varchar(16),
  full_phone_code varchar(64) not null,
  choice          smallint not null check (choice >= 0),
  oper_code       varchar(16),
  price           numeric,
  parent_price    numeric,
  constraint lcr_table_lines_uk unique nulls not distinct (lcr_table_id, owner_oper_code, full_phone_code, choice)
);

-- Codes are found by prefix within their grid and scheme.
create index if not exists phone_codes_pcg_full_ix on phone_codes (phone_code_group_id, full_phone_code);

grant select on opc_price_list, opc_price_list_params, opc_price_list_lines, lcr_tables, lcr_table_params,
  lcr_table_lines to brovix_staff;
revoke insert, update, delete on opc_price_list, opc_price_list_params, opc_price_list_lines, lcr_tables,
  lcr_table_params, lcr_table_lines from brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, 'BCED', 'Импорт кодов и тарифов'
  from (values ('Прайс-листы операторов', 'opc_price_list'), ('Таблицы LCR', 'lcr_tables')) v(name, code)
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = v.code);

-- ---------------------------------------------------------------------------------------------
-- Names of codes and zones by the longest prefix.

create or replace function bvx_opc.code_prefixes(a_code varchar)
returns varchar[]
language sql immutable strict
as $$ select array(select left(a_code, n) from generate_series(length(a_code), 1, -1) n) $$;

-- The name of the longest code of the grid that the code starts with, current on the date;
-- grid 0 (none chosen) names nothing.
create or replace function bvx_opc.find_phone_code_name(a_code varchar, a_pcg_id bigint, a_on_date timestamp)
returns varchar
language sql stable
as $$
  select p.phone_code_name from brovix.phone_codes p
   where coalesce(a_pcg_id, 0) > 0 and p.phone_code_group_id = a_pcg_id
     and p.full_phone_code = any (bvx_opc.code_prefixes(a_code))
     and (p.begin_dt is null or p.begin_dt <= coalesce(a_on_date, localtimestamp))
     and (p.end_dt is null or p.end_dt >= date_trunc('day', coalesce(a_on_date, localtimestamp)))
   order by length(p.full_phone_code) desc, p.phone_code_id
   limit 1
$$;

-- The zone of the scheme that the longest linked code the code starts with is in on the date.
create or replace function bvx_opc.find_zone_name(a_code varchar, a_zg_id bigint, a_on_date timestamp)
returns varchar
language sql stable
as $$
  select z.zone_name from brovix.phone_codes p
    join brovix.zones_phone_codes l on l.phone_code_id = p.phone_code_id and l.service_group_id = 0
    join brovix.zones z on z.zone_id = l.zone_id and z.zone_group_id = a_zg_id
   where coalesce(a_zg_id, 0) > 0 and p.zone_group_id = a_zg_id
     and p.full_phone_code = any (bvx_opc.code_prefixes(a_code))
     and (l.begin_dt is null or l.begin_dt <= coalesce(a_on_date, localtimestamp))
     and (l.end_dt is null or l.end_dt >= date_trunc('day', coalesce(a_on_date, localtimestamp)))
   order by length(p.full_phone_code) desc, l.zpc_id
   limit 1
$$;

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

-- A mask as the list stores it ("%" any run, "_" one character) as a LIKE pattern; "\" escapes
-- a literal one, so that a typed "\%" matches a percent sign only.
create or replace function bvx_opc.mask_matches(a_code varchar, a_masks varchar[])
returns boolean
language sql immutable
as $$ select a_masks is null or cardinality(a_masks) = 0 or a_code like any (a_masks) $$;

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

  drop table if exists opl_own;
  create temp table opl_own on commit drop as
  select * from bvx_opc.oper_prices(coalesce(v_opers, '{}'), l.price_list_dt, l.currency) where price is not null;
  create index on opl_own (oper_code, full_phone_code);
  analyze opl_own;

  drop table if exists opl_a;
  create temp table opl_a (full_phone_code varchar(64) primary key) on commit drop;
  if v_pcg is null and v_zg is null and v_z is null then
    insert into opl_a select distinct full_phone_code from opl_own;
  else
    insert into opl_a
    select distinct p.full_phone_code from phone_codes p
     where (p.phone_code_group_id = any (v_pcg) or p.zone_group_id = any (v_zg)
            or exists (select 1 from zones_phone_codes zl where zl.phone_code_id = p.phone_code_id and zl.zone_id = any (v_z)))
       and (p.begin_dt is null or p.begin_dt <= l.price_list_dt)
       and (p.end_dt is null or p.end_dt >= l.price_list_dt)
    on conflict do nothing;
  end if;
  if v_masks is not null then
    delete from opl_a where not bvx_opc.mask_matches(full_phone_code, v_masks);
  end if;
  analyze opl_a;

  delete from opc_price_list_lines where opc_price_list_id = a_id;
  -- Own prices.
  insert into opc_price_list_lines (opc_price_list_id, full_phone_code, oper_code, price, flag)
  select a_id, a.full_phone_code, o.oper_code, o.price, '0'
    from opl_a a join opl_own o on o.full_phone_code = a.full_phone_code;
  -- A parent's price: the longest shorter code the operator prices.
  insert into opc_price_list_lines (opc_price_list_id, full_phone_code, oper_code, price, flag)
  select distinct on (a.full_phone_code, op.o) a_id, a.full_phone_code, op.o, o.price, '1'
    from opl_a a
   cross join unnest(v_opers) op(o)
   cross join lateral generate_series(length(a.full_phone_code) - 1, 1, -1) n
    join opl_own o on o.oper_code = op.o and o.full_phone_code = left(a.full_phone_code, n)
   where not exists (select 1 from opl_own x where x.oper_code = op.o and x.full_phone_code = a.full_phone_code)
   order by a.full_phone_code, op.o, n desc;
  -- The dearest child: the code itself is not priced nor any code above it.
  insert into opc_price_list_lines (opc_price_list_id, full_phone_code, oper_code, price, flag)
  select a_id, a.full_phone_code, o.oper_code, max(o.price), '2'
    from opl_own o
   cross join lateral generate_series(length(o.full_phone_code) - 1, 1, -1) n
    join opl_a a on a.full_phone_code = left(o.full_phone_code, n)
   where not exists (select 1 from opc_price_list_lines x where x.opc_price_list_id = a_id
                        and x.full_phone_code = a.full_phone_code and x.oper_code = o.oper_code)
   group by a.full_phone_code, o.oper_code;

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

-- Deletes a list that no routing table uses (a private list goes with its table).
create or replace procedure bvx_opc.delete_price_list(a_opc_price_list_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_users varchar;
begin
  perform bvx_rights.check('opc_price_list', 'D');
  perform 1 from opc_price_list where opc_price_list_id = a_opc_price_list_id for update;
  if not found then
    perform raise_application_error(-20930, 'Прайс-лист не найден');
  end if;
  select string_agg(format('%s (%s)', t.name, t.lcr_table_id), ', ' order by t.lcr_table_id) into v_users
    from lcr_tables t where t.opc_price_list_id = a_opc_price_list_id;
  if v_users is not null then
    perform raise_application_error(-20931, 'Прайс-лист используется таблицами LCR: ' || v_users);
  end if;
  update lcr_tables set own_price_list_id = null where own_price_list_id = a_opc_price_list_id;
  delete from opc_price_list where opc_price_list_id = a_opc_price_list_id;
end
$$;

-- Saves a list's definition with its parameters (a json array of {param_code, param_value};
-- repeats are stored once) in the caller's piece of work; returns the list's id.
-- The flags are bigint: the client binds its integers as 64-bit.
drop function if exists bvx_opc.save_price_list(bigint, date, varchar, varchar, varchar, integer, jsonb);
create or replace function bvx_opc.save_price_list(a_id bigint, a_price_list_dt date, a_name varchar, a_remark varchar,
                                                   a_currency varchar, a_is_private bigint, a_params jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
begin
  perform bvx_rights.check('opc_price_list', case when coalesce(a_id, 0) > 0 then 'E' else 'C' end);
  if nullif(trim(a_name), '') is null then
    perform raise_application_error(-20932, 'Укажите наименование');
  end if;
  if nullif(trim(a_currency), '') is null then
    perform raise_application_error(-20921, 'Укажите валюту');
  end if;
  if coalesce(v_id, 0) > 0 then
    update opc_price_list
       set price_list_dt = coalesce(a_price_list_dt, current_date), name = trim(a_name), remark = nullif(a_remark, ''),
           currency = trim(a_currency)
     where opc_price_list_id = v_id;
    if not found then
      perform raise_application_error(-20930, 'Прайс-лист не найден');
    end if;
  else
    insert into opc_price_list (price_list_dt, name, remark, currency, is_private, owner)
    values (coalesce(a_price_list_dt, current_date), trim(a_name), nullif(a_remark, ''), trim(a_currency),
            coalesce(a_is_private, 0), bvx_current_personal_id())
    returning opc_price_list_id into v_id;
  end if;
  -- Only changed parameters are written.
  delete from opc_price_list_params p
   where p.opc_price_list_id = v_id
     and not exists (select 1 from jsonb_to_recordset(coalesce(a_params, '[]')) x(param_code varchar, param_value varchar)
                      where x.param_code = p.param_code and x.param_value = p.param_value);
  insert into opc_price_list_params (opc_price_list_id, param_code, param_value)
  select distinct v_id, x.param_code, x.param_value
    from jsonb_to_recordset(coalesce(a_params, '[]')) x(param_code varchar, param_value varchar)
   where nullif(x.param_code, '') is not null and nullif(x.param_value, '') is not null
  on conflict do nothing;
  return v_id;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- LCR tables.

drop function if exists bvx_lcr.save_lcr_table(bigint, bigint, varchar, date, varchar, varchar, varchar, varchar,
                                               bigint, integer, integer, jsonb);
create or replace function bvx_lcr.save_lcr_table(a_id bigint, a_parent_id bigint, a_child_rule varchar,
                                                  a_lcr_table_dt date, a_name varchar, a_remark varchar,
                                                  a_currency varchar, a_oper_code varchar, a_opc_price_list_id bigint,
                                                  a_choice_cnt bigint, a_is_private bigint, a_params jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id   bigint := a_id;
  v_rule char(1) := nullif(upper(trim(a_child_rule)), '');
begin
  perform bvx_rights.check('lcr_tables', case when coalesce(a_id, 0) > 0 then 'E' else 'C' end);
  if nullif(trim(a_name), '') is null then
    perform raise_application_error(-20932, 'Укажите наименование');
  end if;
  if nullif(trim(a_currency), '') is null then
    perform raise_application_error(-20921, 'Укажите валюту');
  end if;
  if a_choice_cnt is null or a_choice_cnt not between 1 and 127 then
    perform raise_application_error(-20933, 'Количество выборов должно быть от 1 до 127');
  end if;
  if coalesce(a_parent_id, 0) > 0 and v_rule not in ('N', 'P') then
    perform raise_application_error(-20934, 'Не указано правило дочерней таблицы');
  end if;
  if coalesce(a_parent_id, 0) <= 0 then
    v_rule := null;
  end if;
  if coalesce(v_id, 0) > 0 then
    update lcr_tables
       set lcr_table_dt = coalesce(a_lcr_table_dt, current_date), name = trim(a_name), remark = nullif(a_remark, ''),
           currency = trim(a_currency), opc_price_list_id = nullif(a_opc_price_list_id, 0), choice_cnt = a_choice_cnt
     where lcr_table_id = v_id;
    if not found then
      perform raise_application_error(-20935, 'Таблица LCR не найдена');
    end if;
  else
    insert into lcr_tables (parent_lcr_table_id, child_rule, lcr_table_dt, name, remark, currency, oper_code,
                            opc_price_list_id, choice_cnt, is_private, owner)
    values (nullif(a_parent_id, 0), v_rule, coalesce(a_lcr_table_dt, current_date), trim(a_name), nullif(a_remark, ''),
            trim(a_currency), nullif(trim(a_oper_code), ''), nullif(a_opc_price_list_id, 0), a_choice_cnt,
            coalesce(a_is_private, 0), bvx_current_personal_id())
    returning lcr_table_id into v_id;
  end if;
  -- Parameters are a set: a repeated value is stored once.
  delete from lcr_table_params p
   where p.lcr_table_id = v_id
     and not exists (select 1 from jsonb_to_recordset(coalesce(a_params, '[]')) x(param_code varchar, param_value varchar)
                      where x.param_code = p.param_code and x.param_value = p.param_value);
  insert into lcr_table_params (lcr_table_id, param_code, param_value)
  select distinct v_id, x.param_code, x.param_value
    from jsonb_to_recordset(coalesce(a_params, '[]')) x(param_code varchar, param_value varchar)
   where nullif(x.param_code, '') is not null and nullif(x.param_value, '') is not null
  on conflict do nothing;
  return v_id;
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
    drop table if exists lcr_px;
    create temp table lcr_px on commit drop as
    select * from bvx_opc.oper_prices(
      coalesce((select array_agg(distinct oper_code) from lcr_table_lines where lcr_table_id = t.parent_lcr_table_id
                   and oper_code is not null), '{}'), t.lcr_table_dt, t.currency) where price is not null;
    create index on lcr_px (oper_code, full_phone_code);
    analyze lcr_px;
    insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price, parent_price)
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
      drop table if exists lcr_have;
      create temp table lcr_have on commit drop as
      select e.full_phone_code, count(*) filter (where e.choice > 0) cnt, array_agg(e.oper_code) opers
        from lcr_table_lines e where e.lcr_table_id = a_id and e.owner_oper_code is not distinct from t.oper_code
       group by e.full_phone_code;
      create index on lcr_have (full_phone_code);
      analyze lcr_have;
      insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price)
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

-- Deletes a table that no other table, file or analysis uses; its private price list goes too.
create or replace procedure bvx_lcr.delete_lcr(a_lcr_table_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_pl    bigint;
  v_users varchar;
begin
  perform bvx_rights.check('lcr_tables', 'D');
  select own_price_list_id into v_pl from lcr_tables where lcr_table_id = a_lcr_table_id for update;
  if not found then
    perform raise_application_error(-20935, 'Таблица LCR не найдена');
  end if;
  select string_agg(format('%s (%s)', c.name, c.lcr_table_id), ', ' order by c.lcr_table_id) into v_users
    from lcr_tables c where c.parent_lcr_table_id = a_lcr_table_id;
  if v_users is not null then
    perform raise_application_error(-20936, 'У таблицы LCR есть дочерние таблицы: ' || v_users);
  end if;
  begin
    delete from lcr_tables where lcr_table_id = a_lcr_table_id;
  exception when foreign_key_violation then
    perform raise_application_error(-20937, 'Таблица LCR используется: ' || sqlerrm);
  end;
  if v_pl is not null and not exists (select 1 from lcr_tables where opc_price_list_id = v_pl) then
    delete from opc_price_list where opc_price_list_id = v_pl and is_private = 1;
  end if;
end
$$;

revoke execute on all functions in schema bvx_opc from public;
revoke execute on all procedures in schema bvx_opc from public;
revoke execute on all functions in schema bvx_lcr from public;
revoke execute on all procedures in schema bvx_lcr from public;
grant execute on function bvx_opc.code_prefixes(varchar), bvx_opc.find_phone_code_name(varchar, bigint, timestamp),
  bvx_opc.find_zone_name(varchar, bigint, timestamp), bvx_opc.mask_matches(varchar, varchar[]),
  bvx_opc.save_price_list(bigint, date, varchar, varchar, varchar, bigint, jsonb),
  bvx_lcr.save_lcr_table(bigint, bigint, varchar, date, varchar, varchar, varchar, varchar, bigint, bigint, bigint, jsonb)
  to brovix_staff;
grant execute on procedure bvx_opc.process_price_list(bigint), bvx_opc.delete_price_list(bigint),
  bvx_lcr.process_lcr(bigint), bvx_lcr.delete_lcr(bigint) to brovix_staff;
