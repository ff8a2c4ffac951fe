create schema if not exists bvx_import_aot authorization brovix_owner;
grant usage on schema bvx_import_aot to brovix_staff;

-- Processes a file into a table of its type and currency: every code of a line's lists with
-- the line's price and volume; a bad code or one given twice fails the line.
create or replace procedure bvx_import_aot.process_file(a_aot_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set client_min_messages = warning
as $$
declare
  f    aot_files%rowtype;
  v_id bigint;
begin
  perform bvx_rights.check('import_aot', 'E');
  select * into f from aot_files where aot_file_id = a_aot_file_id for update;
  if not found then
    perform raise_application_error(-20954, 'Файл не найден');
  end if;
  if f.process_state = 'X' then
    return;
  end if;
  v_id := f.aot_table_id;
  if v_id is null then
    insert into aot_tables (aot_table_dt, aot_code, name, currency, owner)
    values (f.create_dt::date, f.aot_code, f.file_name, f.currency, bvx_current_personal_id())
    returning aot_table_id into v_id;
  end if;
  -- The file's codes with their errors in one statement: a line takes the first error of its
  -- codes, and only lines without one are written.
  with fl as (
    select l.aot_file_line_id id, c code, l.price, l.duration
      from aot_file_lines l
     cross join lateral (select bvx_imp.expand_codes(l.codes) union all select bvx_imp.expand_codes(l.child_codes)) x(c)
     where l.aot_file_id = a_aot_file_id and l.process_state <> 'P'
  ), checked as (
    select fl.*,
           case when fl.code !~ '^[0-9]{1,64}$' then 'Неверный код направления: ' || fl.code
                when min(fl.id) over (partition by fl.code) <> max(fl.id) over (partition by fl.code)
                  then 'Код направления указан в файле дважды'
                when fl.price is null then 'Не указана стоимость' end::varchar as own_err
      from fl
  ), aot_fl as (
    select c.id, c.code, c.price, c.duration, coalesce(c.own_err, min(c.own_err) over (partition by c.id)) err
      from checked c
  ), written as (
    insert into aot_table_lines (aot_table_id, full_phone_code, tariff, duration)
    select distinct on (code) v_id, code, price, duration from aot_fl where err is null order by code
    on conflict (aot_table_id, full_phone_code) do update set tariff = excluded.tariff, duration = excluded.duration
  )
  update aot_file_lines l set process_state = case when x.err is null then 'P' else 'E' end, process_msg = x.err
    from (select id, min(err) err from aot_fl group by id) x where x.id = l.aot_file_line_id;
  update aot_file_lines l set process_state = 'E', process_msg = 'Не указаны коды'
   where l.aot_file_id = a_aot_file_id and l.process_state = ' ';
  update aot_files
     set aot_table_id = v_id, process_dt = localtimestamp(0),
         err_cnt = nullif((select count(*) from aot_file_lines where aot_file_id = a_aot_file_id and process_state = 'E'), 0),
         process_state = case when exists (select 1 from aot_file_lines where aot_file_id = a_aot_file_id
                                              and process_state = 'E') then 'E' else 'X' end,
         process_msg = format('Обработано строк: %s', (select count(*) from aot_file_lines
                                                         where aot_file_id = a_aot_file_id and process_state = 'P'))
   where aot_file_id = a_aot_file_id;
end
$$;

create or replace procedure bvx_import_aot.cancel_process_file(a_aot_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_table bigint;
begin
  perform bvx_rights.check('import_aot', 'E');
  select aot_table_id into v_table from aot_files where aot_file_id = a_aot_file_id for update;
  update aot_files set aot_table_id = null, process_state = ' ', process_msg = null, process_dt = null, err_cnt = null
   where aot_file_id = a_aot_file_id;
  update aot_file_lines set process_state = ' ', process_msg = null where aot_file_id = a_aot_file_id;
  if v_table is not null and not exists (select 1 from aot_files where aot_table_id = v_table) then
    delete from aot_tables where aot_table_id = v_table;
  end if;
end
$$;

create or replace procedure bvx_import_aot.cancel_process_and_delete_file(a_aot_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_aot', 'D');
  call bvx_import_aot.cancel_process_file(a_aot_file_id);
  delete from aot_files where aot_file_id = a_aot_file_id;
end
$$;

create or replace procedure bvx_import_aot.clear_file_links(a_aot_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_aot', 'E');
  update aot_files set aot_table_id = null, process_state = ' ', process_msg = null, process_dt = null, err_cnt = null
   where aot_file_id = a_aot_file_id;
  update aot_file_lines set process_state = ' ', process_msg = null where aot_file_id = a_aot_file_id;
end
$$;

create or replace procedure bvx_import_aot.clear_links_and_delete_file(a_aot_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_aot', 'D');
  delete from aot_files where aot_file_id = a_aot_file_id;
end
$$;

create or replace function bvx_import_aot.import_file(a_file_name varchar, a_currency varchar, a_aot_code varchar,
                                                      a_lines jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('import_aot', 'C');
  if nullif(trim(a_currency), '') is null then
    perform raise_application_error(-20921, 'Укажите валюту');
  end if;
  if nullif(trim(a_aot_code), '') is null then
    perform raise_application_error(-20950, 'Укажите тип аналитики AOT');
  end if;
  if a_lines is null or jsonb_typeof(a_lines) <> 'array' or jsonb_array_length(a_lines) = 0 then
    perform raise_application_error(-20922, 'Не импортировано ни одной записи');
  end if;
  insert into aot_files (file_name, currency, aot_code, owner)
  values (left(coalesce(nullif(trim(a_file_name), ''), '?'), 256), trim(a_currency), trim(a_aot_code),
          bvx_current_personal_id())
  returning aot_file_id into v_id;
  insert into aot_file_lines (aot_file_id, file_line_no, area_name, codes, child_codes, price, duration, cli, flags, remark)
  select v_id, r.file_line_no, nullif(trim(r.area_name), ''), nullif(trim(r.codes), ''), nullif(trim(r.child_codes), ''),
         r.price, r.duration, r.cli, r.flags, r.remark
    from jsonb_populate_recordset(null::aot_file_lines, a_lines) r;
  update aot_files set cnt = (select count(*) from aot_file_lines where aot_file_id = v_id) where aot_file_id = v_id;
  return v_id;
end
$$;
grant execute on function bvx_import_aot.import_file(varchar, varchar, varchar, jsonb) to brovix_staff;

revoke execute on all functions in schema bvx_import_aot from public;
revoke execute on all procedures in schema bvx_import_aot from public;
grant execute on procedure bvx_lcr.update_aot_line(bigint, varchar, numeric, numeric), bvx_lcr.process_aot(bigint),
  bvx_lcr.delete_aot(bigint), bvx_import_aot.process_file(bigint), bvx_import_aot.cancel_process_file(bigint),
  bvx_import_aot.cancel_process_and_delete_file(bigint), bvx_import_aot.clear_file_links(bigint),
  bvx_import_aot.clear_links_and_delete_file(bigint) to brovix_staff;
