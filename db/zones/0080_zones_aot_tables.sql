-- AOT analytics: prices of a client's targets ("C") or of a supplier's tariff ("S") set against
-- an LCR table. A table's lines hold a code, a price (tariff) and a volume in minutes; the
-- calculation finds, by the longest prefix in the LCR table, the cheapest route (rate1, oper1)
-- and the dearest (rate2, oper2) of each code, and adds the LCR's codes not typed in. Incomes and
-- economies are computed exactly in the database. Files of targets or tariffs are imported and
-- processed into tables.

create sequence if not exists aot_tables_seq;
create sequence if not exists aot_files_seq;
create sequence if not exists aot_file_lines_seq;

create table if not exists aot_codes (
  aot_code char(1) primary key,
  name     varchar(256) not null
);
insert into aot_codes (aot_code, name) values
  ('C', 'Анализ таргетов клиентов'), ('S', 'Анализ тарифов поставщиков')
on conflict do nothing;

create table if not exists aot_tables (
  aot_table_id bigint primary key default nextval('aot_tables_seq'),
  aot_table_dt date not null default current_date,
  aot_code     char(1) not null references aot_codes,
  name         varchar(256) not null,
  remark       varchar(1000),
  currency     varchar(3) not null references currencies,
  -- an LCR table an analysis uses cannot be deleted
  lcr_table_id bigint references lcr_tables,
  create_dt    timestamp(0) not null default localtimestamp(0),
  process_dt   timestamp(0),
  process_time bigint,
  owner        bigint
);
create index if not exists aot_tables_dt_ix on aot_tables (aot_table_dt);
create index if not exists aot_tables_lcr_ix on aot_tables (lcr_table_id);

-- One line per code: a code typed twice is refused.
create table if not exists aot_table_lines (
  aot_table_id            bigint not null references aot_tables on delete cascade,
  full_phone_code         varchar(64) not null check (full_phone_code ~ '^[0-9]{1,64}$'),
  tariff                  numeric,
  duration                numeric,
  is_added_when_processed smallint not null default 0 check (is_added_when_processed in (0, 1)),
  oper1                   varchar(16),
  rate1                   numeric,
  oper2                   varchar(16),
  rate2                   numeric,
  primary key (aot_table_id, full_phone_code)
);

create table if not exists aot_files (
  aot_file_id   bigint primary key default nextval('aot_files_seq'),
  process_state varchar(1) not null default ' ',
  create_dt     timestamp(0) not null default localtimestamp(0),
  process_dt    timestamp(0),
  file_name     varchar(256) not null,
  oper_name     varchar(256),
  currency      varchar(3) not null references currencies,
  aot_code      char(1) not null references aot_codes,
  aot_table_id  bigint references aot_tables on delete set null,
  cnt           integer not null default 0,
  skp_cnt       integer,
  err_cnt       integer,
  process_msg   varchar(4000),
  owner         bigint
);
create index if not exists aot_files_dt_ix on aot_files (create_dt);

create table if not exists aot_file_lines (
  aot_file_line_id bigint primary key default nextval('aot_file_lines_seq'),
  aot_file_id      bigint not null references aot_files on delete cascade,
  file_line_no     integer,
  -- ' ' not processed, 'E' error, 'P' processed
  process_state    char(1) not null default ' ',
  area_name        varchar(256),
  codes            text,
  child_codes      text,
  price            numeric,
  duration         numeric,
  cli              varchar(64),
  flags            varchar(256),
  remark           varchar(1000),
  process_msg      varchar(1000)
);
create index if not exists aot_file_lines_file_ix on aot_file_lines (aot_file_id, aot_file_line_id);

grant select on aot_codes, aot_tables, aot_table_lines, aot_files, aot_file_lines to brovix_staff;
revoke insert, update, delete on aot_codes, aot_tables, aot_table_lines, aot_files, aot_file_lines from brovix_staff;

-- The results with their incomes (C) and economy (S), exact.
create or replace view aot_table_results as
select l.aot_table_id, l.full_phone_code, l.tariff, l.duration, l.is_added_when_processed, l.oper1, l.rate1, l.oper2,
       l.rate2, (l.tariff - l.rate1) * l.duration min_income, (l.tariff - l.rate2) * l.duration max_income,
       (l.rate1 - l.tariff) * l.duration economy
  from aot_table_lines l;
grant select on aot_table_results to brovix_staff;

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
  drop table if exists aot_r;
  create temp table aot_r on commit drop as
  select distinct on (g.full_phone_code) g.full_phone_code, g.oper1, g.rate1, g.oper2, g.rate2
    from (select full_phone_code, owner_oper_code,
                 (array_agg(oper_code order by price, choice))[1] oper1, min(price) rate1,
                 (array_agg(oper_code order by price desc, choice))[1] oper2, max(price) rate2
            from lcr_table_lines
           where lcr_table_id = t.lcr_table_id and choice > 0 and price is not null
           group by full_phone_code, owner_oper_code) g
   order by g.full_phone_code, g.owner_oper_code nulls first;
  create index on aot_r (full_phone_code);
  analyze aot_r;
  -- A code's longest prefix is the code itself when the table has it: one join for those, the
  -- prefix search for the rest only (no prefix at all clears the routes of an earlier run).
  update aot_table_lines l
     set oper1 = r.oper1, rate1 = r.rate1, oper2 = r.oper2, rate2 = r.rate2
    from aot_r r
   where l.aot_table_id = a_aot_table_id and r.full_phone_code = l.full_phone_code;
  update aot_table_lines l
     set oper1 = x.oper1, rate1 = x.rate1, oper2 = x.oper2, rate2 = x.rate2
    from aot_table_lines l2
    left join lateral (select r.* from aot_r r where r.full_phone_code = any (bvx_opc.code_prefixes(l2.full_phone_code))
                        order by length(r.full_phone_code) desc limit 1) x on true
   where l.aot_table_id = a_aot_table_id and l2.aot_table_id = a_aot_table_id and l2.full_phone_code = l.full_phone_code
     and not exists (select 1 from aot_r e where e.full_phone_code = l2.full_phone_code);
  insert into aot_table_lines (aot_table_id, full_phone_code, is_added_when_processed, oper1, rate1, oper2, rate2)
  select a_aot_table_id, r.full_phone_code, 1, r.oper1, r.rate1, r.oper2, r.rate2
    from aot_r r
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
