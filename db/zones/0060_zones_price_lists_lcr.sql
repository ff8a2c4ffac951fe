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

grant select on opc_price_list, opc_price_list_params, opc_price_list_lines, lcr_tables, lcr_table_params,
  lcr_table_lines to brovix_staff;
revoke insert, update, delete on opc_price_list, opc_price_list_params, opc_price_list_lines, lcr_tables,
  lcr_table_params, lcr_table_lines from brovix_staff;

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
