-- Least-cost-routing files: a file's rows staged as they stand (a code, its name, the price of
-- the individual operator and up to nine ranked choices of operator and price, prices exact)
-- under a file record. Processing loads a file into an LCR table of its own (the file's
-- operator owns the lines, none: the common LCR), or several files of different operators into
-- one table; undoing removes what the file loaded.

create schema if not exists bvx_import_lcr authorization brovix_owner;
grant usage on schema bvx_import_lcr to brovix_staff;

create sequence if not exists lcr_files_seq;
create sequence if not exists lcr_file_lines_seq;

create table if not exists lcr_files (
  lcr_file_id   bigint primary key default nextval('lcr_files_seq'),
  -- ' ' not processed, 'E' processed with errors, 'X' processed
  process_state char(1) not null default ' ',
  create_dt     timestamp(0) not null default localtimestamp(0),
  process_dt    timestamp(0),
  file_name     varchar(256) not null,
  currency      varchar(3) not null references currencies,
  oper_code     varchar(16) references operators,
  -- a table a file was loaded into cannot be deleted while the file keeps the link
  lcr_table_id  bigint references lcr_tables,
  choice_cnt    integer,
  cnt           integer not null default 0,
  skp_cnt       integer,
  err_cnt       integer,
  process_msg   varchar(4000),
  owner         bigint
);
create index if not exists lcr_files_dt_ix on lcr_files (create_dt);
create index if not exists lcr_files_table_ix on lcr_files (lcr_table_id);

create table if not exists lcr_file_lines (
  lcr_file_line_id bigint primary key default nextval('lcr_file_lines_seq'),
  lcr_file_id      bigint not null references lcr_files on delete cascade,
  file_line_no     integer,
  -- ' ' not processed, 'E' error, 'P' processed
  process_state    char(1) not null default ' ',
  process_msg      varchar(1000),
  code             varchar(64),
  destination      varchar(256),
  p0 numeric, o0 varchar(16), p1 numeric, o1 varchar(16), p2 numeric, o2 varchar(16), p3 numeric, o3 varchar(16),
  p4 numeric, o4 varchar(16), p5 numeric, o5 varchar(16), p6 numeric, o6 varchar(16), p7 numeric, o7 varchar(16),
  p8 numeric, o8 varchar(16), p9 numeric, o9 varchar(16)
);
create index if not exists lcr_file_lines_file_ix on lcr_file_lines (lcr_file_id, lcr_file_line_id);

grant select on lcr_files, lcr_file_lines to brovix_staff;
revoke insert, update, delete on lcr_files, lcr_file_lines from brovix_staff;

-- The files to load into one table, per session.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('lcr_files_tmp', 'lcr_file_id bigint primary key', 'preserve rows')
on conflict do nothing;

create or replace procedure bvx_import_lcr.update_counts(a_file_id bigint)
language sql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  update lcr_files f
     set cnt = (select count(*) from lcr_file_lines l where l.lcr_file_id = f.lcr_file_id),
         err_cnt = nullif((select count(*) from lcr_file_lines l where l.lcr_file_id = f.lcr_file_id
                              and l.process_state = 'E'), 0)
   where f.lcr_file_id = a_file_id
$$;
revoke execute on procedure bvx_import_lcr.update_counts(bigint) from public, brovix_staff;

-- Imports a file: the record and its lines (a json array of objects named as the columns of
-- lcr_file_lines) in the caller's piece of work.
create or replace function bvx_import_lcr.import_file(a_file_name varchar, a_oper_code varchar, a_currency varchar,
                                                      a_lines jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('import_lcr', 'C');
  if nullif(trim(a_currency), '') is null then
    perform raise_application_error(-20921, 'Укажите валюту');
  end if;
  if a_lines is null or jsonb_typeof(a_lines) <> 'array' or jsonb_array_length(a_lines) = 0 then
    perform raise_application_error(-20922, 'Не импортировано ни одной записи');
  end if;
  insert into lcr_files (file_name, oper_code, currency, owner)
  values (left(coalesce(nullif(trim(a_file_name), ''), '?'), 256), nullif(trim(a_oper_code), ''), trim(a_currency),
          bvx_current_personal_id())
  returning lcr_file_id into v_id;
  insert into lcr_file_lines (lcr_file_id, file_line_no, code, destination, p0, o0, p1, o1, p2, o2, p3, o3, p4, o4,
                              p5, o5, p6, o6, p7, o7, p8, o8, p9, o9)
  select v_id, r.file_line_no, nullif(trim(r.code), ''), nullif(trim(r.destination), ''), r.p0, nullif(trim(r.o0), ''),
         r.p1, nullif(trim(r.o1), ''), r.p2, nullif(trim(r.o2), ''), r.p3, nullif(trim(r.o3), ''), r.p4, nullif(trim(r.o4), ''),
         r.p5, nullif(trim(r.o5), ''), r.p6, nullif(trim(r.o6), ''), r.p7, nullif(trim(r.o7), ''), r.p8, nullif(trim(r.o8), ''),
         r.p9, nullif(trim(r.o9), '')
    from jsonb_populate_recordset(null::lcr_file_lines, a_lines) r;
  call bvx_import_lcr.update_counts(v_id);
  return v_id;
end
$$;

-- Loads the lines of the files given into the table: each file's operator owns its lines (none:
-- common); a line with a bad code, an unknown operator or a code given twice fails with its
-- message; choice 0 is the individual operator's price of an owner's file.
create or replace procedure bvx_import_lcr.load_files(a_file_ids bigint[], a_table_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set client_min_messages = warning
as $$
declare
  v_now timestamp := localtimestamp(0);
  v_id  bigint;
  v_files bigint[];
  v_choices bigint[];
begin
  -- The files' prices with their errors in one statement (a line takes the first error of its
  -- choices; only lines without one are written), the choices of each file kept for below.
  with fl as (
    select l.lcr_file_line_id id, l.lcr_file_id, f.oper_code owner, l.code, x.choice, x.oper, x.price
      from lcr_file_lines l join lcr_files f on f.lcr_file_id = l.lcr_file_id
     cross join lateral (values (0, coalesce(l.o0, f.oper_code), l.p0), (1, l.o1, l.p1), (2, l.o2, l.p2), (3, l.o3, l.p3),
                                (4, l.o4, l.p4), (5, l.o5, l.p5), (6, l.o6, l.p6), (7, l.o7, l.p7), (8, l.o8, l.p8),
                                (9, l.o9, l.p9)) x(choice, oper, price)
     where l.lcr_file_id = any (a_file_ids)
       and (x.choice > 0 and (x.oper is not null or x.price is not null)
            or x.choice = 0 and f.oper_code is not null and l.p0 is not null)
  ), checked as (
    select fl.*,
           case when fl.code is null or fl.code !~ '^[0-9]{1,64}$' then 'Неверный код направления'
                when fl.oper is null or not exists (select 1 from operators o where o.oper_code = fl.oper)
                  then 'Неизвестный оператор: ' || fl.oper
                when min(fl.id) over (partition by fl.lcr_file_id, fl.code)
                     <> max(fl.id) over (partition by fl.lcr_file_id, fl.code)
                  then 'Код направления указан в файле дважды'
                when not bool_or(fl.choice = 1) over (partition by fl.id) then 'Нет первого выбора' end::varchar own_err
      from fl
  ), lcr_fl as (
    select c.id, c.lcr_file_id, c.owner, c.code, c.choice, c.oper, c.price,
           coalesce(c.own_err, min(c.own_err) over (partition by c.id)) err
      from checked c
  ), written as (
    insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price)
    select a_table_id, owner, code, choice, oper, price from lcr_fl where err is null
    on conflict on constraint lcr_table_lines_uk do update set oper_code = excluded.oper_code, price = excluded.price
  ), marked as (
    update lcr_file_lines l set process_state = case when x.err is null then 'P' else 'E' end, process_msg = x.err
      from (select id, min(err) err from lcr_fl group by id) x where x.id = l.lcr_file_line_id
  ), unmatched as (
    update lcr_file_lines l set process_state = 'E', process_msg = 'Нет первого выбора'
     where l.lcr_file_id = any (a_file_ids) and not exists (select 1 from lcr_fl x where x.id = l.lcr_file_line_id)
  )
  select coalesce(array_agg(c.lcr_file_id), '{}'), coalesce(array_agg(c.top), '{}') into v_files, v_choices
    from (select x.lcr_file_id, max(x.choice) top from lcr_fl x where x.err is null group by x.lcr_file_id) c;
  update lcr_files f
     set lcr_table_id = a_table_id, process_dt = v_now,
         choice_cnt = (select c.top from unnest(v_files, v_choices) c(lcr_file_id, top)
                        where c.lcr_file_id = f.lcr_file_id),
         process_state = case when exists (select 1 from lcr_file_lines l where l.lcr_file_id = f.lcr_file_id
                                              and l.process_state = 'E') then 'E' else 'X' end,
         process_msg = format('Загружено строк: %s', (select count(*) from lcr_file_lines l
                                                        where l.lcr_file_id = f.lcr_file_id and l.process_state = 'P'))
   where f.lcr_file_id = any (a_file_ids);
  foreach v_id in array a_file_ids loop
    call bvx_import_lcr.update_counts(v_id);
  end loop;
  update lcr_tables set choice_cnt = greatest(1, coalesce((select max(choice) from lcr_table_lines
                                                            where lcr_table_id = a_table_id), 1)),
         process_dt = v_now, process_time = 0
   where lcr_table_id = a_table_id;
end
$$;

revoke execute on procedure bvx_import_lcr.load_files(bigint[], bigint) from public, brovix_staff;

create or replace function bvx_import_lcr.new_table(a_name varchar, a_currency varchar, a_oper_code varchar, a_dt date)
returns bigint
language sql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  insert into lcr_tables (lcr_table_dt, name, currency, oper_code, choice_cnt, owner)
  values (a_dt, left(a_name, 256), a_currency, a_oper_code, 1, bvx_current_personal_id())
  returning lcr_table_id
$$;
revoke execute on function bvx_import_lcr.new_table(varchar, varchar, varchar, date) from public, brovix_staff;

create or replace procedure bvx_import_lcr.process_file(a_lcr_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  f lcr_files%rowtype;
begin
  perform bvx_rights.check('import_lcr', 'E');
  select * into f from lcr_files where lcr_file_id = a_lcr_file_id for update;
  if not found then
    perform raise_application_error(-20940, 'Файл не найден');
  end if;
  if f.process_state = 'X' then
    return;
  end if;
  if f.lcr_table_id is null then
    f.lcr_table_id := bvx_import_lcr.new_table(f.file_name, f.currency, f.oper_code, f.create_dt::date);
  end if;
  call bvx_import_lcr.load_files(array[a_lcr_file_id], f.lcr_table_id);
end
$$;

-- The files listed in lcr_files_tmp into one new table: at least two, none loaded yet, no two
-- of the same operator (two without one count as the same).
drop procedure if exists bvx_import_lcr.process_files(integer);
create or replace procedure bvx_import_lcr.process_files(a_mode bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_ids   bigint[];
  v_table bigint;
  v_cur   varchar;
begin
  perform bvx_rights.check('import_lcr', 'E');
  select array_agg(t.lcr_file_id order by t.lcr_file_id) into v_ids
    from lcr_files_tmp t join lcr_files f on f.lcr_file_id = t.lcr_file_id;
  if coalesce(cardinality(v_ids), 0) < 2 then
    perform raise_application_error(-20941, 'Выберите не менее двух файлов');
  end if;
  if exists (select 1 from lcr_files where lcr_file_id = any (v_ids) and lcr_table_id is not null) then
    perform raise_application_error(-20942, 'Файл уже загружен в таблицу LCR');
  end if;
  if (select count(distinct coalesce(oper_code, chr(1))) from lcr_files where lcr_file_id = any (v_ids)) < cardinality(v_ids) then
    perform raise_application_error(-20943, 'Файлы одного оператора нельзя загрузить в одну таблицу');
  end if;
  select min(currency) into v_cur from lcr_files where lcr_file_id = any (v_ids);
  if exists (select 1 from lcr_files where lcr_file_id = any (v_ids) and currency <> v_cur) then
    perform raise_application_error(-20944, 'Файлы в разных валютах нельзя загрузить в одну таблицу');
  end if;
  perform 1 from lcr_files where lcr_file_id = any (v_ids) for update;
  v_table := bvx_import_lcr.new_table(
    'LCR: ' || (select string_agg(file_name, ', ' order by lcr_file_id) from lcr_files where lcr_file_id = any (v_ids)),
    v_cur, null, current_date);
  call bvx_import_lcr.load_files(v_ids, v_table);
end
$$;

-- Undoes a processing: the file's lines leave its table, a table no other file loaded goes.
create or replace procedure bvx_import_lcr.cancel_process_file(a_lcr_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  f lcr_files%rowtype;
begin
  perform bvx_rights.check('import_lcr', 'E');
  select * into f from lcr_files where lcr_file_id = a_lcr_file_id for update;
  if not found then
    return;
  end if;
  update lcr_files set lcr_table_id = null, process_state = ' ', process_msg = null, process_dt = null, choice_cnt = null
   where lcr_file_id = a_lcr_file_id;
  update lcr_file_lines set process_state = ' ', process_msg = null where lcr_file_id = a_lcr_file_id;
  call bvx_import_lcr.update_counts(a_lcr_file_id);
  if f.lcr_table_id is not null then
    delete from lcr_table_lines where lcr_table_id = f.lcr_table_id and owner_oper_code is not distinct from f.oper_code;
    if not exists (select 1 from lcr_files where lcr_table_id = f.lcr_table_id) then
      if exists (select 1 from lcr_tables where parent_lcr_table_id = f.lcr_table_id) then
        perform raise_application_error(-20945, 'У таблицы LCR файла есть дочерние таблицы');
      end if;
      delete from lcr_tables where lcr_table_id = f.lcr_table_id;
    end if;
  end if;
end
$$;

create or replace procedure bvx_import_lcr.cancel_process_and_delete_file(a_lcr_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_lcr', 'D');
  call bvx_import_lcr.cancel_process_file(a_lcr_file_id);
  delete from lcr_files where lcr_file_id = a_lcr_file_id;
end
$$;

-- Forgets the table: its lines stay, the file is not processed.
create or replace procedure bvx_import_lcr.clear_file_links(a_lcr_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_lcr', 'E');
  update lcr_files set lcr_table_id = null, process_state = ' ', process_msg = null, process_dt = null, choice_cnt = null
   where lcr_file_id = a_lcr_file_id;
  update lcr_file_lines set process_state = ' ', process_msg = null where lcr_file_id = a_lcr_file_id;
  call bvx_import_lcr.update_counts(a_lcr_file_id);
end
$$;

create or replace procedure bvx_import_lcr.clear_links_and_delete_file(a_lcr_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_lcr', 'D');
  delete from lcr_files where lcr_file_id = a_lcr_file_id;
end
$$;

revoke execute on all functions in schema bvx_import_lcr from public;
revoke execute on all procedures in schema bvx_import_lcr from public;
grant execute on function bvx_import_lcr.import_file(varchar, varchar, varchar, jsonb) to brovix_staff;
grant execute on procedure bvx_import_lcr.process_file(bigint), bvx_import_lcr.process_files(bigint),
  bvx_import_lcr.cancel_process_file(bigint), bvx_import_lcr.cancel_process_and_delete_file(bigint),
  bvx_import_lcr.clear_file_links(bigint), bvx_import_lcr.clear_links_and_delete_file(bigint) to brovix_staff;
