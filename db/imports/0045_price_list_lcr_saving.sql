-- The routines of operators' price lists, least-cost-routing (LCR) tables and AOT tables
-- (the tables are the zones'): saving and deleting lists and tables as staff edit them, and
-- the names of codes and zones by the longest prefix. Building and processing them follows.

create schema if not exists bvx_opc authorization brovix_owner;
grant usage on schema bvx_opc to brovix_staff;
create schema if not exists bvx_lcr authorization brovix_owner;
grant usage on schema bvx_lcr to brovix_staff;

-- ---------------------------------------------------------------------------------------------
-- Names of codes and zones by the longest prefix.

create or replace function bvx_opc.code_prefixes(a_code varchar)
returns varchar[]
language sql immutable strict
as $$ select array(select left(a_code, n) from generate_series(length(a_code), 1, -1) n) $$;

-- A mask as the list stores it ("%" any run, "_" one character) as a LIKE pattern; "\" escapes
-- a literal one, so that a typed "\%" matches a percent sign only.
create or replace function bvx_opc.mask_matches(a_code varchar, a_masks varchar[])
returns boolean
language sql immutable
as $$ select a_masks is null or cardinality(a_masks) = 0 or a_code like any (a_masks) $$;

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
grant execute on function bvx_opc.code_prefixes(varchar), bvx_opc.find_phone_code_name(varchar, bigint, timestamp),
  bvx_opc.find_zone_name(varchar, bigint, timestamp), bvx_opc.mask_matches(varchar, varchar[]),
  bvx_opc.save_price_list(bigint, date, varchar, varchar, varchar, bigint, jsonb),
  bvx_lcr.save_lcr_table(bigint, bigint, varchar, date, varchar, varchar, varchar, varchar, bigint, bigint, bigint, jsonb)
  to brovix_staff;

-- ---------------------------------------------------------------------------------------------
-- AOT tables.

-- Saves a table with its typed lines (a json array of {full_phone_code, tariff, duration}) in the
-- caller's piece of work: lines no longer given go, the others are written; returns the id.
create or replace function bvx_lcr.save_aot_table(a_id bigint, a_aot_table_dt date, a_aot_code varchar, a_name varchar,
                                                  a_remark varchar, a_currency varchar, a_lcr_table_id bigint,
                                                  a_lines jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
begin
  perform bvx_rights.check('aot_tables', case when coalesce(a_id, 0) > 0 then 'E' else 'C' end);
  if nullif(trim(a_name), '') is null then
    perform raise_application_error(-20932, 'Укажите наименование');
  end if;
  if nullif(trim(a_currency), '') is null then
    perform raise_application_error(-20921, 'Укажите валюту');
  end if;
  if nullif(trim(a_aot_code), '') is null then
    perform raise_application_error(-20950, 'Укажите тип аналитики AOT');
  end if;
  if exists (select 1 from jsonb_to_recordset(coalesce(a_lines, '[]')) x(full_phone_code varchar)
              group by x.full_phone_code having count(*) > 1) then
    perform raise_application_error(-20951, 'Код направления указан в строках дважды');
  end if;
  if coalesce(v_id, 0) > 0 then
    update aot_tables
       set aot_table_dt = coalesce(a_aot_table_dt, current_date), aot_code = trim(a_aot_code), name = trim(a_name),
           remark = nullif(a_remark, ''), currency = trim(a_currency), lcr_table_id = nullif(a_lcr_table_id, 0)
     where aot_table_id = v_id;
    if not found then
      perform raise_application_error(-20952, 'Таблица AOT не найдена');
    end if;
  else
    insert into aot_tables (aot_table_dt, aot_code, name, remark, currency, lcr_table_id, owner)
    values (coalesce(a_aot_table_dt, current_date), trim(a_aot_code), trim(a_name), nullif(a_remark, ''), trim(a_currency),
            nullif(a_lcr_table_id, 0), bvx_current_personal_id())
    returning aot_table_id into v_id;
  end if;
  delete from aot_table_lines l
   where l.aot_table_id = v_id and l.is_added_when_processed = 0
     and not exists (select 1 from jsonb_to_recordset(coalesce(a_lines, '[]')) x(full_phone_code varchar)
                      where x.full_phone_code = l.full_phone_code);
  insert into aot_table_lines (aot_table_id, full_phone_code, tariff, duration)
  select v_id, trim(x.full_phone_code), x.tariff, x.duration
    from jsonb_to_recordset(coalesce(a_lines, '[]')) x(full_phone_code varchar, tariff numeric, duration numeric)
  on conflict (aot_table_id, full_phone_code)
  do update set tariff = excluded.tariff, duration = excluded.duration, is_added_when_processed = 0;
  return v_id;
end
$$;

-- A result line's price (C only) and volume, changed in the results.
create or replace procedure bvx_lcr.update_aot_line(a_aot_table_id bigint, a_full_phone_code varchar, a_tariff numeric,
                                                    a_duration numeric)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('aot_tables', 'E');
  update aot_table_lines l
     set tariff = case when t.aot_code = 'C' then a_tariff else l.tariff end, duration = a_duration
    from aot_tables t
   where t.aot_table_id = l.aot_table_id and l.aot_table_id = a_aot_table_id and l.full_phone_code = a_full_phone_code;
end
$$;

-- Calculates a table against its LCR table: per code, by the longest prefix the LCR prices, the
-- cheapest and the dearest of its choices (lines of the common LCR first); the LCR's codes not
-- typed in are added.
create or replace procedure bvx_lcr.process_aot(a_aot_table_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set client_min_messages = warning
as $$
declare
  t    aot_tables%rowtype;
  v_t0 timestamp := clock_timestamp();
begin
  perform bvx_rights.check('aot_tables', 'E');
  select * into t from aot_tables where aot_table_id = a_aot_table_id for update;
  if not found then
    perform raise_application_error(-20952, 'Таблица AOT не найдена');
  end if;
  if t.lcr_table_id is null then
    perform raise_application_error(-20953, 'Таблица LCR не определена');
  end if;
  delete from aot_table_lines where aot_table_id = a_aot_table_id and is_added_when_processed = 1;
  -- One statement over the LCR's cheapest and dearest choice per code (lines of the common LCR
  -- first), no temporary table. A code's longest prefix is the code itself when the LCR has it;
  -- the prefix search runs for the rest only (no prefix at all clears the routes of an earlier
  -- run); the LCR's codes the table lacks are added.
  with r as materialized (
    select distinct on (g.full_phone_code) g.full_phone_code, g.oper1, g.rate1, g.oper2, g.rate2
      from (select full_phone_code, owner_oper_code,
                   (array_agg(oper_code order by price, choice))[1] oper1, min(price) rate1,
                   (array_agg(oper_code order by price desc, choice))[1] oper2, max(price) rate2
              from lcr_table_lines
             where lcr_table_id = t.lcr_table_id and choice > 0 and price is not null
             group by full_phone_code, owner_oper_code) g
     order by g.full_phone_code, g.owner_oper_code nulls first),
  own as (
    update aot_table_lines l
       set oper1 = r.oper1, rate1 = r.rate1, oper2 = r.oper2, rate2 = r.rate2
      from r
     where l.aot_table_id = a_aot_table_id and r.full_phone_code = l.full_phone_code),
  rest as (
    select l.full_phone_code from aot_table_lines l
     where l.aot_table_id = a_aot_table_id
       and not exists (select 1 from r e where e.full_phone_code = l.full_phone_code)),
  best as (
    select distinct on (x.full_phone_code) x.full_phone_code, r.oper1, r.rate1, r.oper2, r.rate2
      from rest x
     cross join lateral unnest(bvx_opc.code_prefixes(x.full_phone_code)) p(code)
      join r on r.full_phone_code = p.code
     order by x.full_phone_code, length(r.full_phone_code) desc),
  by_prefix as (
    update aot_table_lines l
       set oper1 = b.oper1, rate1 = b.rate1, oper2 = b.oper2, rate2 = b.rate2
      from rest x
      left join best b on b.full_phone_code = x.full_phone_code
     where l.aot_table_id = a_aot_table_id and l.full_phone_code = x.full_phone_code)
  insert into aot_table_lines (aot_table_id, full_phone_code, is_added_when_processed, oper1, rate1, oper2, rate2)
  select a_aot_table_id, r.full_phone_code, 1, r.oper1, r.rate1, r.oper2, r.rate2
    from r
   where not exists (select 1 from aot_table_lines l where l.aot_table_id = a_aot_table_id
                        and l.full_phone_code = r.full_phone_code);
  update aot_tables set process_dt = localtimestamp(0), process_time = extract(epoch from clock_timestamp() - v_t0)::bigint
   where aot_table_id = a_aot_table_id;
end
$$;

create or replace procedure bvx_lcr.delete_aot(a_aot_table_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('aot_tables', 'D');
  delete from aot_tables where aot_table_id = a_aot_table_id;
  if not found then
    perform raise_application_error(-20952, 'Таблица AOT не найдена');
  end if;
end
$$;

revoke execute on function bvx_lcr.save_aot_table(bigint, date, varchar, varchar, varchar, varchar, bigint, jsonb) from public;
revoke execute on procedure bvx_lcr.update_aot_line(bigint, varchar, numeric, numeric), bvx_lcr.process_aot(bigint),
  bvx_lcr.delete_aot(bigint) from public;
grant execute on function bvx_lcr.save_aot_table(bigint, date, varchar, varchar, varchar, varchar, bigint, jsonb) to brovix_staff;
