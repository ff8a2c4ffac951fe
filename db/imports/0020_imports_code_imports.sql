-- Destination-code and tariff files of agents: a file's lines are staged under a file record,
-- one file of a name being the current one; processing turns the staged lines into zones,
-- destination codes and their links in the file's zone scheme, and into tariff rows of the
-- file's plan. Each import and each processing is one piece of work of the caller; the links'
-- triggers mark the rated calls for rating again in that same piece of work.

create sequence if not exists tariff_codes_files_seq;
create sequence if not exists tariff_codes_file_lines_seq;
create sequence if not exists tariffs_file_lines_seq;

create table if not exists tariff_codes_files (
  tariff_codes_file_id bigint primary key default nextval('tariff_codes_files_seq'),
  name                 varchar(64) not null,
  -- null: not processed; 0 processed with errors; 1 every line processed
  process_type         smallint check (process_type in (0, 1)),
  process_dt           timestamp(0),
  process_user         bigint,
  rec_count            integer not null default 0,
  processed_count      integer,
  ok_count             integer,
  actual               smallint not null default 1 check (actual in (0, 1)),
  file_age             timestamp(0),
  zone_group_id        bigint references zone_groups on delete set null,
  zone_group           varchar(256),
  tariff_plan_id       bigint references tariff_plans on delete set null,
  tariff_plan          varchar(256),
  create_dt            timestamp(0) not null default localtimestamp(0),
  owner                bigint,
  changed              timestamp(0),
  changer              bigint
);
create index if not exists tariff_codes_files_name_ix on tariff_codes_files (name, file_age);
create index if not exists tariff_codes_files_actual_ix on tariff_codes_files (tariff_codes_file_id) where actual = 1;

create table if not exists tariff_codes_file_lines (
  line_id              bigint primary key default nextval('tariff_codes_file_lines_seq'),
  tariff_codes_file_id bigint not null references tariff_codes_files on delete cascade,
  file_line_no         integer,
  process_type         smallint check (process_type in (0, 1)),
  date_on              date,
  country_code         varchar(16),
  par_phone_code_name  varchar(4000),
  par_phone_code       varchar(4000),
  old_codes            varchar(4000),
  new_codes            varchar(4000),
  call_type            varchar(16),
  phone_code           varchar(256),
  zone                 varchar(256),
  actual               smallint not null default 1,
  error                varchar(256),
  process_dt           timestamp(0),
  process_user         bigint
);
create index if not exists tariff_codes_file_lines_file_ix on tariff_codes_file_lines (tariff_codes_file_id, line_id);

create table if not exists tariffs_file_lines (
  line_id              bigint primary key default nextval('tariffs_file_lines_seq'),
  tariff_codes_file_id bigint not null references tariff_codes_files on delete cascade,
  file_line_no         integer,
  process_type         smallint check (process_type in (0, 1)),
  date_on              date,
  phone_code           varchar(256),
  par_phone_code       varchar(4000),
  tariff               numeric,
  currency             varchar(3),
  actual               smallint not null default 1,
  day_group_name       varchar(32),
  zone                 varchar(256),
  call_type            varchar(16),
  error                varchar(256),
  time_start           varchar(4),
  time_end             varchar(4),
  process_dt           timestamp(0),
  process_user         bigint
);
create index if not exists tariffs_file_lines_file_ix on tariffs_file_lines (tariff_codes_file_id, line_id);

-- The option flags, one bit per option; one row, 1 (replace files of one name and date) until
-- someone saves them.
create table if not exists import_tariffs_codes_options (
  id             smallint primary key default 1 check (id = 1),
  import_options bigint not null default 1
);

grant select on tariff_codes_files, tariff_codes_file_lines, tariffs_file_lines, import_tariffs_codes_options
  to brovix_staff;
revoke insert, update, delete on tariff_codes_files, tariff_codes_file_lines, tariffs_file_lines,
  import_tariffs_codes_options from brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, v.verbs, 'Импорт кодов и тарифов'
  from (values ('Файлы кодов направлений и тарифов', 'tariff_codes_files', 'BCED'),
               ('Настройки импорта кодов направлений и тарифов', 'import_tariffs_codes_options', 'E')) v(name, code, verbs)
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = v.code);

insert into parameter_categories (category_type, name, code)
select 'G', 'Импорт', 'IMPORT' where not exists (select 1 from parameter_categories where code = 'IMPORT');
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'C', '0', v.position, null
  from (values ('use_import_tariff_codes', 'Импорт кодов направлений и тарифов', 1),
               ('use_import_opc', 'Импорт файлов операторов', 2)) as v(code, name, position)
  join parameter_categories c on c.code = 'IMPORT'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);

-- Options -----------------------------------------------------------------------------------

create or replace function bvx_imp.options()
returns bigint
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ select coalesce((select import_options from import_tariffs_codes_options where id = 1), 1) $$;

create or replace procedure bvx_imp.set_options(a_options bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_tariffs_codes_options', 'E');
  if a_options is null or a_options < 0 or a_options >= 16384 then
    perform raise_application_error(-20900, 'Неверный набор опций импорта');
  end if;
  insert into import_tariffs_codes_options (id, import_options) values (1, a_options)
  on conflict (id) do update set import_options = excluded.import_options;
end
$$;

create or replace function bvx_imp.has_option(a_options bigint, a_bit bigint)
returns boolean
language sql immutable
as $$ select (a_options >> a_bit::integer) & 1 = 1 $$;

-- Import -----------------------------------------------------------------------------------

-- Imports the lines of one kind (0 destination codes, 1 tariffs) of a file: a json array of
-- objects named as the line columns. With replacement on, the current file of the same name and
-- date keeps its record: its lines of this kind are replaced and it waits for processing again.
-- Then this file becomes the only current one (and, in replace mode, other records of the same
-- name and date go). Imports are serialised, so that two workstations do not both win.
-- stale: a current file of the same name is newer than this one (imported all the same).
create or replace function bvx_imp.import_file(a_kind bigint, a_name varchar, a_file_age timestamp,
                                               a_zone_group_id bigint, a_zone_group varchar,
                                               a_tariff_plan_id bigint, a_tariff_plan varchar, a_lines jsonb,
                                               out file_id bigint, out replaced boolean, out stale boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_replace boolean := bvx_imp.has_option(bvx_imp.options(), 0);
  v_name    varchar := left(nullif(trim(a_name), ''), 64);
  v_me      bigint := bvx_current_personal_id();
  v_msg     text;
  v_state   text;
begin
  perform bvx_rights.check('tariff_codes_files', 'C');
  if a_kind is null or a_kind not in (0, 1) then
    perform raise_application_error(-20901, 'Неизвестный вид импорта');
  end if;
  if v_name is null then
    perform raise_application_error(-20902, 'Укажите имя файла');
  end if;
  if a_lines is null or jsonb_typeof(a_lines) <> 'array' or jsonb_array_length(a_lines) = 0 then
    perform raise_application_error(-20903, 'Не импортировано ни одной записи');
  end if;
  perform pg_advisory_xact_lock(hashtext('bvx_imp.import_file'));
  a_file_age := date_trunc('second', a_file_age);
  stale := exists (select 1 from tariff_codes_files f
                    where f.name = v_name and f.actual = 1 and f.file_age > a_file_age);
  replaced := false;
  if v_replace then
    select f.tariff_codes_file_id into file_id
      from tariff_codes_files f
     where f.name = v_name and f.file_age is not distinct from a_file_age and f.actual = 1
     order by f.tariff_codes_file_id desc limit 1
       for update;
  end if;
  if file_id is not null then
    replaced := true;
    -- A failure says which step failed; the whole import is undone with it.
    begin
      if a_kind = 0 then
        delete from tariff_codes_file_lines where tariff_codes_file_id = file_id;
      else
        delete from tariffs_file_lines where tariff_codes_file_id = file_id;
      end if;
    exception when others then
      get stacked diagnostics v_msg = message_text, v_state = returned_sqlstate;
      raise exception using errcode = v_state,
        message = v_msg || E'\r\n' || 'при удалении устаревших данных по кодам и тарифам ';
    end;
    update tariff_codes_files
       set process_type = null, zone_group_id = a_zone_group_id, zone_group = a_zone_group,
           tariff_plan_id = a_tariff_plan_id, tariff_plan = a_tariff_plan, create_dt = localtimestamp(0),
           changed = localtimestamp(0), changer = v_me
     where tariff_codes_file_id = file_id;
  else
    insert into tariff_codes_files (name, file_age, zone_group_id, zone_group, tariff_plan_id, tariff_plan, owner)
    values (v_name, a_file_age, a_zone_group_id, nullif(trim(a_zone_group), ''), a_tariff_plan_id,
            nullif(trim(a_tariff_plan), ''), v_me)
    returning tariff_codes_file_id into file_id;
  end if;
  if a_kind = 0 then
    insert into tariff_codes_file_lines (tariff_codes_file_id, file_line_no, date_on, country_code, par_phone_code_name,
                                         par_phone_code, old_codes, new_codes, call_type, phone_code, zone)
    select file_id, r.file_line_no, r.date_on, nullif(trim(r.country_code), ''), nullif(trim(r.par_phone_code_name), ''),
           nullif(trim(r.par_phone_code), ''), nullif(trim(r.old_codes), ''), nullif(trim(r.new_codes), ''),
           nullif(trim(r.call_type), ''), nullif(trim(r.phone_code), ''), nullif(trim(r.zone), '')
      from jsonb_populate_recordset(null::tariff_codes_file_lines, a_lines) r;
  else
    insert into tariffs_file_lines (tariff_codes_file_id, file_line_no, date_on, phone_code, par_phone_code, tariff,
                                    currency, day_group_name, zone, call_type, time_start, time_end)
    select file_id, r.file_line_no, r.date_on, nullif(trim(r.phone_code), ''), nullif(trim(r.par_phone_code), ''),
           r.tariff, nullif(trim(r.currency), ''), nullif(trim(r.day_group_name), ''), nullif(trim(r.zone), ''),
           nullif(trim(r.call_type), ''), nullif(trim(r.time_start), ''), nullif(trim(r.time_end), '')
      from jsonb_populate_recordset(null::tariffs_file_lines, a_lines) r;
  end if;
  -- Actualisation: this file is the current one.
  begin
    if v_replace then
      delete from tariff_codes_files f
       where f.name = v_name and f.file_age is not distinct from a_file_age and f.tariff_codes_file_id <> file_id;
    end if;
    update tariff_codes_files set actual = 0 where actual = 1 and tariff_codes_file_id <> file_id;
    update tariff_codes_files f
       set rec_count = (select count(*) from tariff_codes_file_lines l where l.tariff_codes_file_id = file_id)
                     + (select count(*) from tariffs_file_lines l where l.tariff_codes_file_id = file_id)
     where f.tariff_codes_file_id = file_id;
  exception when others then
    get stacked diagnostics v_msg = message_text, v_state = returned_sqlstate;
    raise exception using errcode = v_state,
      message = v_msg || E'\r\n' || 'при актуализации данных по кодам и тарифам ';
  end;
end
$$;

-- A file that was processed keeps its record: it is the history of what was made from it.
create or replace procedure bvx_imp.delete_file(a_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('tariff_codes_files', 'D');
  if exists (select 1 from tariff_codes_files where tariff_codes_file_id = a_file_id and process_type = 1) then
    perform raise_application_error(-20904, 'Обработанный файл удалить нельзя');
  end if;
  delete from tariff_codes_files where tariff_codes_file_id = a_file_id;
end
$$;

-- Lines deleted by hand (a_kind 0 codes, 1 tariffs); processed lines stay.
create or replace procedure bvx_imp.delete_lines(a_kind bigint, a_line_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_files bigint[];
begin
  perform bvx_rights.check('tariff_codes_files', 'E');
  if a_kind = 0 then
    with d as (delete from tariff_codes_file_lines where line_id = any (a_line_ids) and process_type is distinct from 1
               returning tariff_codes_file_id)
    select array_agg(distinct tariff_codes_file_id) into v_files from d;
  else
    with d as (delete from tariffs_file_lines where line_id = any (a_line_ids) and process_type is distinct from 1
               returning tariff_codes_file_id)
    select array_agg(distinct tariff_codes_file_id) into v_files from d;
  end if;
  update tariff_codes_files f
     set rec_count = (select count(*) from tariff_codes_file_lines l where l.tariff_codes_file_id = f.tariff_codes_file_id)
                   + (select count(*) from tariffs_file_lines l where l.tariff_codes_file_id = f.tariff_codes_file_id)
   where f.tariff_codes_file_id = any (v_files);
end
$$;

-- Processing --------------------------------------------------------------------------------

-- The codes of a list: separated by commas, semicolons or blanks; "a-b" of equal length is the
-- run of codes from a to b (at most 10000 of them).
create or replace function bvx_imp.expand_codes(a_list text)
returns setof text
language sql immutable
as $$
  with parts as (
    select trim(p) p from regexp_split_to_table(coalesce(a_list, ''), '[,; ]+') p where trim(p) <> ''
  )
  select p from parts where p !~ '^[0-9]+-[0-9]+$'
  union all
  select lpad(g::text, length(split_part(p, '-', 1)), '0')
    from parts
   cross join lateral generate_series(split_part(p, '-', 1)::numeric, split_part(p, '-', 2)::numeric) g
   where p ~ '^[0-9]+-[0-9]+$' and length(split_part(p, '-', 1)) = length(split_part(p, '-', 2))
     and split_part(p, '-', 2)::numeric - split_part(p, '-', 1)::numeric between 0 and 9999
$$;

-- A code of a file line with its country code: a country code given on the line goes before the
-- code unless the codes already hold it (a_in_code); one taken from the call type only where the
-- code does not begin with it already.
create or replace function bvx_imp.with_country(a_code text, a_country text, a_given boolean, a_in_code boolean)
returns text
language sql immutable
as $$
  select case when a_code is null or a_country is null then a_code
              when a_given then case when a_in_code then a_code else a_country || a_code end
              when starts_with(a_code, a_country) then a_code
              else a_country || a_code end
$$;

-- The codes of a parent's hierarchy written through "\" (the root first), each as its full code:
-- the first takes the country code as a line's code does; a later one continues the one before
-- it unless it already begins with it. Null when a level does not make its parent's code longer.
create or replace function bvx_imp.code_chain(a_codes text, a_country text, a_given boolean, a_in_code boolean)
returns text[]
language plpgsql immutable
as $$
declare
  v_out text[] := '{}';
  v_raw text;
  v_prev_raw text;
  v_full text;
begin
  foreach v_raw in array coalesce(string_to_array(a_codes, '\'), '{}') loop
    v_raw := nullif(btrim(v_raw), '');
    continue when v_raw is null;
    if cardinality(v_out) = 0 or starts_with(v_raw, v_prev_raw) then
      v_full := bvx_imp.with_country(v_raw, a_country, a_given, a_in_code);
    elsif starts_with(v_raw, v_out[cardinality(v_out)]) then
      v_full := v_raw;
    else
      v_full := v_out[cardinality(v_out)] || v_raw;
    end if;
    if cardinality(v_out) > 0 and length(v_full) <= length(v_out[cardinality(v_out)]) then
      return null;
    end if;
    v_out := v_out || v_full;
    v_prev_raw := v_raw;
  end loop;
  return nullif(v_out, '{}');
end
$$;

-- A code import works in these tables, the transaction's rows seen through the views: tables
-- of the owner's, as a temporary one by name would be the caller's.
create unlogged table if not exists bvx_imp.imp_cl_work (
  xact xid8 not null default pg_current_xact_id(),
  line_id bigint, file_id bigint, date_on timestamp, country_code varchar(16), new_codes varchar(4000),
    old_codes varchar(4000), call_type varchar(16), phone_code varchar(256), zone varchar(256), par_phone_code
    text, par_phone_code_name text, ct char(1), ct_country varchar(64), par_full text, par_chain text[], err
    varchar(256)
);
create index if not exists imp_cl_work_line_id on bvx_imp.imp_cl_work (xact, line_id);
create index if not exists imp_cl_work_file_id on bvx_imp.imp_cl_work (xact, file_id);
create or replace view bvx_imp.imp_cl as
  select w.line_id, w.file_id, w.date_on, w.country_code, w.new_codes, w.old_codes, w.call_type,
      w.phone_code, w.zone, w.par_phone_code, w.par_phone_code_name, w.ct, w.ct_country, w.par_full,
      w.par_chain, w.err
    from bvx_imp.imp_cl_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_imp.imp_tl_work (
  xact xid8 not null default pg_current_xact_id(),
  line_id bigint, file_id bigint, date_on timestamp, zone varchar(256), tariff numeric, day_group_name
    varchar(32), time_start varchar(4), time_end varchar(4), phone_code text, zone_id bigint, dg_id bigint, err
    varchar(256)
);
create index if not exists imp_tl_work_line_id on bvx_imp.imp_tl_work (xact, line_id);
create index if not exists imp_tl_work_file_id on bvx_imp.imp_tl_work (xact, file_id);
create or replace view bvx_imp.imp_tl as
  select w.line_id, w.file_id, w.date_on, w.zone, w.tariff, w.day_group_name, w.time_start, w.time_end,
      w.phone_code, w.zone_id, w.dg_id, w.err
    from bvx_imp.imp_tl_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_imp.imp_cc_work (
  xact xid8 not null default pg_current_xact_id(),
  line_id bigint, date_on timestamp, zone varchar(256), call_type char(1), phone_code varchar(256), kind text,
    par_full text, full_code text, zone_id bigint, par_id bigint
);
create index if not exists imp_cc_work_line_id on bvx_imp.imp_cc_work (xact, line_id);
create index if not exists imp_cc_work_full_code on bvx_imp.imp_cc_work (xact, full_code);
create or replace view bvx_imp.imp_cc as
  select w.line_id, w.date_on, w.zone, w.call_type, w.phone_code, w.kind, w.par_full, w.full_code,
      w.zone_id, w.par_id
    from bvx_imp.imp_cc_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_imp.imp_cv_work (
  xact xid8 not null default pg_current_xact_id(),
  line_id bigint, full_code text, cover_id bigint, same_zone boolean
);
create index if not exists imp_cv_work_line_id on bvx_imp.imp_cv_work (xact, line_id);
create or replace view bvx_imp.imp_cv as
  select w.line_id, w.full_code, w.cover_id, w.same_zone
    from bvx_imp.imp_cv_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_imp.imp_cz_work (
  xact xid8 not null default pg_current_xact_id(),
  phone_code_id bigint, zone_id bigint, date_on timestamp, kind text
);
create index if not exists imp_cz_work_phone_code_id on bvx_imp.imp_cz_work (xact, phone_code_id);
create or replace view bvx_imp.imp_cz as
  select w.phone_code_id, w.zone_id, w.date_on, w.kind
    from bvx_imp.imp_cz_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_imp.imp_tc_work (
  xact xid8 not null default pg_current_xact_id(),
  line_id bigint, code text, phone_code_id bigint, zone_id bigint
);
create index if not exists imp_tc_work_line_id on bvx_imp.imp_tc_work (xact, line_id);
create or replace view bvx_imp.imp_tc as
  select w.line_id, w.code, w.phone_code_id, w.zone_id
    from bvx_imp.imp_tc_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_imp.imp_tn_work (
  xact xid8 not null default pg_current_xact_id(),
  line_id bigint, file_id bigint, date_on timestamp, zone varchar(256), tariff numeric, day_group_name
    varchar(32), time_start varchar(4), time_end varchar(4), phone_code text, zone_id bigint, dg_id bigint, err
    varchar(256), pc_id bigint, open_id bigint
);
create index if not exists imp_tn_work_line_id on bvx_imp.imp_tn_work (xact, line_id);
create or replace view bvx_imp.imp_tn as
  select w.line_id, w.file_id, w.date_on, w.zone, w.tariff, w.day_group_name, w.time_start, w.time_end,
      w.phone_code, w.zone_id, w.dg_id, w.err, w.pc_id, w.open_id
    from bvx_imp.imp_tn_work w where w.xact = pg_current_xact_id();
revoke all on bvx_imp.imp_cl_work, bvx_imp.imp_cl, bvx_imp.imp_tl_work, bvx_imp.imp_tl, bvx_imp.imp_cc_work,
  bvx_imp.imp_cc, bvx_imp.imp_cv_work, bvx_imp.imp_cv, bvx_imp.imp_cz_work, bvx_imp.imp_cz,
  bvx_imp.imp_tc_work, bvx_imp.imp_tc, bvx_imp.imp_tn_work, bvx_imp.imp_tn from public, brovix_staff;

-- Rows a statement wrote that the planner's statistics of the table do not know of yet, past
-- the share at which autovacuum would analyse it: it cannot see them before the commit, and a
-- join planned for a table it takes for empty loops over every row.
create or replace function bvx_imp.stats_stale(a_rel regclass, a_rows bigint)
returns boolean
language sql stable
set search_path = pg_catalog, pg_temp
as $$ select a_rows > 50 + 0.1 * greatest((select c.reltuples from pg_catalog.pg_class c where c.oid = a_rel), 0) $$;

-- Processes the staged lines not yet processed: those of a file, the lines listed (codes and
-- tariffs), or without either the lines of the current files. Codes first: the scheme (made by
-- the name given at import when it has none), its zones by name, the codes by full code, each
-- code linked to its line's zone from the line's date (an earlier link to another zone closes
-- the day before); old codes have their links closed. A line's parent code holds its codes in
-- the tree (made when missing). Then tariffs: each line's zone of the plan's scheme (or each of
-- its codes) gets a row of the price from the date, the earlier open row of another price
-- closing before it. A line that cannot be processed keeps its message and stays for another
-- run; a processed line is never processed again, so a second run changes nothing.
-- Option bits: 1 a country code from the call type's code, 2 the last row is closed again at
-- the new date even when it already ended, 3 only that (no new row), 4 the country code is part
-- of the codes, 5 a tariff's code range stands for the codes in it, 6 existing codes keep their
-- names, 7 a code without a name takes its zone's, 8 a zone not found by name is the one the
-- line's code is linked to, 9 a new code inside an existing shorter code of its zone is not
-- made (inside another zone's it becomes its child), 10 a tariff's code not found is the
-- longest existing code it begins with, 11 the zone's common row ends once every code of the
-- zone has its own, 12 codes may hold letters, 13 existing longer codes inside a line's new
-- codes end the day before.
create or replace procedure bvx_imp.imp_tariffs_f(a_file_id bigint default null, a_code_line_ids bigint[] default null,
                                                  a_tariff_line_ids bigint[] default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set jit = off
set client_min_messages = warning
as $$
declare
  v_opt  bigint := bvx_imp.options();
  v_me   bigint := bvx_current_personal_id();
  v_now  timestamp := localtimestamp(0);
  f      record;
  v_zg   bigint;
  v_tzg  bigint;
  v_tp   bigint;
  v_dg   bigint;
  v_level bigint;
  v_rows bigint;
  o1 boolean := bvx_imp.has_option(v_opt, 1);
  o2 boolean := bvx_imp.has_option(v_opt, 2);
  o3 boolean := bvx_imp.has_option(v_opt, 3);
  o4 boolean := bvx_imp.has_option(v_opt, 4);
  o5 boolean := bvx_imp.has_option(v_opt, 5);
  o8 boolean := bvx_imp.has_option(v_opt, 8);
  o9 boolean := bvx_imp.has_option(v_opt, 9);
  o10 boolean := bvx_imp.has_option(v_opt, 10);
  o11 boolean := bvx_imp.has_option(v_opt, 11);
  o13 boolean := bvx_imp.has_option(v_opt, 13);
begin
  perform bvx_rights.check('tariff_codes_files', 'E');
  perform pg_advisory_xact_lock(hashtext('bvx_imp.imp_tariffs_f'));
  delete from bvx_imp.imp_cl;
  insert into bvx_imp.imp_cl (line_id, file_id, date_on, country_code, new_codes, old_codes, call_type, phone_code,
                              zone, par_phone_code, par_phone_code_name, ct, ct_country, par_full, par_chain, err)
  select l.line_id, l.tariff_codes_file_id file_id, coalesce(l.date_on, current_date)::timestamp date_on,
         l.country_code, l.new_codes, l.old_codes, l.call_type, l.phone_code, l.zone,
         nullif(trim(l.par_phone_code), '') par_phone_code, nullif(trim(l.par_phone_code_name), '') par_phone_code_name,
         ct.call_type ct, cc.full_phone_code ct_country, null::text par_full, null::text[] par_chain,
         null::varchar(256) err
    from tariff_codes_file_lines l join tariff_codes_files fl on fl.tariff_codes_file_id = l.tariff_codes_file_id
    left join lateral (select t.call_type, t.phone_code_id from call_types t
                        where t.service_class = 'T' and (t.call_type = l.call_type or t.name = l.call_type)
                        order by t.call_type = l.call_type desc, t.call_type limit 1) ct on true
    left join phone_codes cc on cc.phone_code_id = ct.phone_code_id
   where l.process_type is distinct from 1
     and case when a_code_line_ids is not null or a_tariff_line_ids is not null
                then l.line_id = any (coalesce(a_code_line_ids, '{}'))
              when a_file_id is not null then l.tariff_codes_file_id = a_file_id
              else fl.actual = 1 end;
  -- A parent's codes and names may be a hierarchy through "\": the line's codes go under its last code.
  update bvx_imp.imp_cl set par_chain = bvx_imp.code_chain(par_phone_code, coalesce(country_code, case when o1 then ct_country end),
                                                   country_code is not null, o4);
  update bvx_imp.imp_cl set par_full = par_chain[cardinality(par_chain)];
  -- The work tables are analysed once filled: the later joins are planned on their sizes.
  analyze bvx_imp.imp_cl_work;
  delete from bvx_imp.imp_tl;
  insert into bvx_imp.imp_tl (line_id, file_id, date_on, zone, tariff, day_group_name, time_start, time_end,
                              phone_code, zone_id, dg_id, err)
  select l.line_id, l.tariff_codes_file_id file_id, coalesce(l.date_on, current_date)::timestamp date_on,
         l.zone, l.tariff, l.day_group_name, l.time_start, l.time_end, nullif(trim(l.phone_code), '') phone_code,
         null::bigint zone_id, null::bigint dg_id, null::varchar(256) err
    from tariffs_file_lines l join tariff_codes_files fl on fl.tariff_codes_file_id = l.tariff_codes_file_id
   where l.process_type is distinct from 1
     and case when a_code_line_ids is not null or a_tariff_line_ids is not null
                then l.line_id = any (coalesce(a_tariff_line_ids, '{}'))
              when a_file_id is not null then l.tariff_codes_file_id = a_file_id
              else fl.actual = 1 end;
  analyze bvx_imp.imp_tl_work;

  for f in select fl.* from tariff_codes_files fl
            where fl.tariff_codes_file_id in (select file_id from bvx_imp.imp_cl union select file_id from bvx_imp.imp_tl)
            order by fl.tariff_codes_file_id for update of fl loop
    -- The scheme: the chosen one, else one of the name given, else a new one of that name.
    v_zg := f.zone_group_id;
    if v_zg is null and f.zone_group is not null then
      select zone_group_id into v_zg from zone_groups where name = f.zone_group order by zone_group_id limit 1;
      if v_zg is null then
        insert into zone_groups (zone_group_id, name, service_class)
        values (nextval('zone_groups_seq'), f.zone_group, 'T') returning zone_group_id into v_zg;
      end if;
      update tariff_codes_files set zone_group_id = v_zg where tariff_codes_file_id = f.tariff_codes_file_id;
    end if;

    if exists (select 1 from bvx_imp.imp_cl where file_id = f.tariff_codes_file_id) then
      update bvx_imp.imp_cl set err = 'Не указана схема зон' where file_id = f.tariff_codes_file_id and v_zg is null;
      update bvx_imp.imp_cl set err = 'Не указана зона' where file_id = f.tariff_codes_file_id and err is null and zone is null;
      update bvx_imp.imp_cl set err = 'Не указаны коды' where file_id = f.tariff_codes_file_id and err is null
                                                 and new_codes is null and old_codes is null;
      delete from bvx_imp.imp_cc;
      insert into bvx_imp.imp_cc (line_id, date_on, zone, call_type, phone_code, kind, par_full, full_code,
                                  zone_id, par_id)
      select c.line_id, c.date_on, c.zone, c.ct call_type, c.phone_code, x.kind, c.par_full,
             bvx_imp.with_country(x.code, coalesce(c.country_code, case when o1 then c.ct_country end),
                                  c.country_code is not null, o4) full_code,
             null::bigint zone_id, null::bigint par_id
        from bvx_imp.imp_cl c
       cross join lateral (select 'N' kind, e from bvx_imp.expand_codes(c.new_codes) e
                           union all select 'O', e from bvx_imp.expand_codes(c.old_codes) e) x(kind, code)
       where c.file_id = f.tariff_codes_file_id and c.err is null;
      update bvx_imp.imp_cl c set err = 'Неверный код направления'
       where c.err is null and exists (
               select 1 from bvx_imp.imp_cc x where x.line_id = c.line_id
                  and (length(x.full_code) > 64
                       or (not bvx_imp.has_option(v_opt, 12) and x.full_code !~ '^[0-9]+$')));
      update bvx_imp.imp_cl c set err = 'Неверный родительский код'
       where c.err is null and c.file_id = f.tariff_codes_file_id and c.par_phone_code is not null
         and (c.par_chain is null
              or exists (select 1 from unnest(c.par_chain) z
                          where length(z) > 64 or (not bvx_imp.has_option(v_opt, 12) and z !~ '^[0-9]+$')));
      update bvx_imp.imp_cl c set err = 'Код направления не входит в родительский код'
       where c.err is null and c.par_full is not null
         and exists (select 1 from bvx_imp.imp_cc x where x.line_id = c.line_id and x.kind = 'N'
                        and not starts_with(x.full_code, c.par_full));
      update bvx_imp.imp_cl c set err = 'Код направления указан в двух зонах'
        from (select distinct x.line_id from bvx_imp.imp_cc x
                join (select full_code from bvx_imp.imp_cc where kind = 'N' group by full_code
                      having count(distinct zone) > 1) d on d.full_code = x.full_code
               where x.kind = 'N') d
       where d.line_id = c.line_id and c.err is null;
      delete from bvx_imp.imp_cc x using bvx_imp.imp_cl c where c.line_id = x.line_id and c.err is not null;
      analyze bvx_imp.imp_cc_work;

      -- Zones of the scheme by name; with bit 8 a name not found is the zone the line's code is
      -- linked to on its date; the rest are made.
      update bvx_imp.imp_cc x set zone_id = z.zone_id from zones z
       where z.zone_group_id = v_zg and z.zone_name = x.zone and x.kind = 'N';
      if o8 then
        update bvx_imp.imp_cc x set zone_id = s.zone_id
          from (select distinct on (y.line_id) y.line_id, zl.zone_id
                  from bvx_imp.imp_cc y
                  join phone_codes p on p.zone_group_id = v_zg and p.full_phone_code = y.full_code
                  join zones_phone_codes zl on zl.phone_code_id = p.phone_code_id and zl.zone_group_id = v_zg
                                           and zl.service_group_id = 0
                                           and (zl.begin_dt is null or zl.begin_dt <= y.date_on)
                                           and (zl.end_dt is null or zl.end_dt >= y.date_on)
                 where y.kind = 'N' and y.zone_id is null
                 order by y.line_id, y.full_code) s
         where s.line_id = x.line_id and x.kind = 'N' and x.zone_id is null;
      end if;
      insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type)
      select nextval('zones_seq'), v_zg, z.zone, 'T', z.call_type
        from (select x.zone, min(x.call_type) call_type from bvx_imp.imp_cc x
               where x.kind = 'N' and x.zone_id is null group by x.zone) z;
      get diagnostics v_rows = row_count;
      if bvx_imp.stats_stale('brovix.zones', v_rows) then
        analyze brovix.zones;
      end if;
      update bvx_imp.imp_cc x set zone_id = z.zone_id from zones z
       where z.zone_group_id = v_zg and z.zone_name = x.zone and x.kind = 'N' and x.zone_id is null;

      -- The lines' parent codes, made where missing: a hierarchy level by level from its root,
      -- each under the level before it, named by the names of the hierarchy counted from its end.
      for v_level in 1 .. coalesce((select max(cardinality(c.par_chain)) from bvx_imp.imp_cl c
                                     where c.file_id = f.tariff_codes_file_id and c.err is null), 0) loop
        insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, zone_group_id, service_class,
                                 call_type, begin_dt, par_phone_code_id)
        select nextval('phone_codes_seq'), n.code,
               case when up.phone_code_id is null then n.code else substr(n.code, length(up.full_phone_code) + 1) end,
               n.name, v_zg, 'T', n.ct, n.date_on, up.phone_code_id
          from (select distinct on (c.par_chain[v_level]) c.par_chain[v_level] code, c.par_chain[v_level - 1] up_code,
                       nullif(btrim((string_to_array(c.par_phone_code_name, '\'))[
                         v_level + coalesce(cardinality(string_to_array(c.par_phone_code_name, '\')), 0)
                         - cardinality(c.par_chain)]), '') name,
                       c.ct, c.date_on
                  from bvx_imp.imp_cl c
                 where c.file_id = f.tariff_codes_file_id and c.err is null and cardinality(c.par_chain) >= v_level
                   and not exists (select 1 from phone_codes p
                                    where p.zone_group_id = v_zg and p.full_phone_code = c.par_chain[v_level])
                 order by c.par_chain[v_level], c.date_on) n
          left join lateral (select p.phone_code_id, p.full_phone_code from phone_codes p
                              where p.zone_group_id = v_zg and p.full_phone_code = n.up_code
                              order by p.phone_code_id limit 1) up on true;
      end loop;
      update bvx_imp.imp_cc x set par_id = p.phone_code_id
        from phone_codes p where p.zone_group_id = v_zg and p.full_phone_code = x.par_full and x.full_code <> x.par_full;

      if o9 then
        -- A new code inside an existing shorter code of the scheme: linked to the same zone on
        -- the line's date it is there already; else it becomes that code's child.
        delete from bvx_imp.imp_cv;
        insert into bvx_imp.imp_cv (line_id, full_code, cover_id, same_zone)
        select x.line_id, x.full_code, cv.phone_code_id cover_id, cv.same_zone
          from bvx_imp.imp_cc x
         cross join lateral (
           select p.phone_code_id,
                  exists (select 1 from zones_phone_codes zl
                           where zl.phone_code_id = p.phone_code_id and zl.zone_id = x.zone_id and zl.service_group_id = 0
                             and (zl.begin_dt is null or zl.begin_dt <= x.date_on)
                             and (zl.end_dt is null or zl.end_dt >= x.date_on)) same_zone
             from phone_codes p
            where p.zone_group_id = v_zg
              and p.full_phone_code = any (array(select left(x.full_code, n) from generate_series(1, length(x.full_code) - 1) n))
              and (p.end_dt is null or p.end_dt >= x.date_on)
            order by length(p.full_phone_code) desc limit 1) cv
         where x.kind = 'N'
           and not exists (select 1 from phone_codes p where p.zone_group_id = v_zg and p.full_phone_code = x.full_code);
        analyze bvx_imp.imp_cv_work;
        delete from bvx_imp.imp_cc x using bvx_imp.imp_cv v where v.line_id = x.line_id and v.full_code = x.full_code and v.same_zone;
        update bvx_imp.imp_cc x set par_id = v.cover_id
          from bvx_imp.imp_cv v where v.line_id = x.line_id and v.full_code = x.full_code and not v.same_zone
           and (x.par_id is null or length(x.par_full) < length((select full_phone_code from phone_codes
                                                                  where phone_code_id = v.cover_id)));
      end if;

      -- Codes of the scheme by full code.
      insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, zone_group_id, service_class,
                               call_type, begin_dt, par_phone_code_id)
      select nextval('phone_codes_seq'), n.full_code,
             case when n.par_id is null then n.full_code
                  else substr(n.full_code, length((select full_phone_code from phone_codes where phone_code_id = n.par_id)) + 1) end,
             n.name, v_zg, 'T', n.call_type, n.date_on, n.par_id
        from (select distinct on (x.full_code) x.full_code,
                     coalesce(x.phone_code, case when bvx_imp.has_option(v_opt, 7) then x.zone end) name,
                     x.call_type, x.date_on, x.par_id
                from bvx_imp.imp_cc x
               where x.kind = 'N'
                 and not exists (select 1 from phone_codes p where p.zone_group_id = v_zg and p.full_phone_code = x.full_code)
               order by x.full_code, x.date_on) n;
      get diagnostics v_rows = row_count;
      if bvx_imp.stats_stale('brovix.phone_codes', v_rows) then
        analyze brovix.phone_codes;
      end if;
      -- An existing code without a parent goes under the one its line names.
      update phone_codes p set par_phone_code_id = x.par_id,
                               phone_code = substr(p.full_phone_code, length(x.par_full) + 1)
        from (select distinct on (full_code) full_code, par_id, par_full from bvx_imp.imp_cc
               where kind = 'N' and par_id is not null and par_full is not null order by full_code, date_on) x
       where p.zone_group_id = v_zg and p.full_phone_code = x.full_code and p.par_phone_code_id is null
         and p.phone_code_id <> x.par_id;
      if not bvx_imp.has_option(v_opt, 6) then
        update phone_codes p set phone_code_name = x.phone_code
          from (select distinct on (full_code) full_code, phone_code from bvx_imp.imp_cc
                 where kind = 'N' and phone_code is not null order by full_code, date_on desc) x
         where p.zone_group_id = v_zg and p.full_phone_code = x.full_code
           and p.phone_code_name is distinct from x.phone_code;
      end if;

      delete from bvx_imp.imp_cz;
      insert into bvx_imp.imp_cz (phone_code_id, zone_id, date_on, kind)
      select distinct on (p.phone_code_id) p.phone_code_id, x.zone_id, x.date_on, x.kind
        from bvx_imp.imp_cc x
        join phone_codes p on p.zone_group_id = v_zg and p.full_phone_code = x.full_code
       order by p.phone_code_id, (x.kind = 'N') desc, x.date_on, x.zone_id;
      analyze bvx_imp.imp_cz_work;
      if o13 then
        -- Existing longer codes of the same call type in force on the date inside a new code
        -- (and not named by the file) are closed with it: their links end the day before.
        insert into bvx_imp.imp_cz (phone_code_id, zone_id, date_on, kind)
        select distinct on (p.phone_code_id) p.phone_code_id, null, x.date_on, 'O'
          from bvx_imp.imp_cc x
          join phone_codes p on p.zone_group_id = v_zg and starts_with(p.full_phone_code, x.full_code)
                            and p.full_phone_code <> x.full_code
         where x.kind = 'N'
           and p.call_type is not distinct from x.call_type
           and (p.begin_dt is null or p.begin_dt < x.date_on) and (p.end_dt is null or p.end_dt >= x.date_on)
           and not exists (select 1 from bvx_imp.imp_cc y where y.full_code = p.full_phone_code)
         order by p.phone_code_id, x.date_on;
        analyze bvx_imp.imp_cz_work;
        update phone_codes p set end_dt = c.date_on - interval '1 day'
          from bvx_imp.imp_cz c where c.phone_code_id = p.phone_code_id and c.zone_id is null and c.kind = 'O'
           and p.zone_group_id = v_zg and (p.begin_dt is null or p.begin_dt < c.date_on)
           and (p.end_dt is null or p.end_dt >= c.date_on)
           and not exists (select 1 from bvx_imp.imp_cc y where y.full_code = p.full_phone_code);
      end if;
      -- A link to another zone (or of an old code) ends the day before; one that starts on
      -- that day or later goes.
      delete from zones_phone_codes l using bvx_imp.imp_cz c
       where l.phone_code_id = c.phone_code_id and l.zone_group_id = v_zg and l.service_group_id = 0
         and l.zone_id is distinct from c.zone_id and l.begin_dt >= c.date_on;
      update zones_phone_codes l set end_dt = c.date_on - interval '1 day'
        from bvx_imp.imp_cz c
       where l.phone_code_id = c.phone_code_id and l.zone_group_id = v_zg and l.service_group_id = 0
         and l.zone_id is distinct from c.zone_id
         and (l.end_dt is null or l.end_dt >= c.date_on);
      insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt)
      select c.phone_code_id, c.zone_id, 0, c.date_on
        from bvx_imp.imp_cz c
       where c.kind = 'N' and c.zone_id is not null
         and not exists (select 1 from zones_phone_codes l
                          where l.phone_code_id = c.phone_code_id and l.zone_id = c.zone_id and l.service_group_id = 0
                            and (l.end_dt is null or l.end_dt >= c.date_on));
      get diagnostics v_rows = row_count;
      if bvx_imp.stats_stale('brovix.zones_phone_codes', v_rows) then
        analyze brovix.zones_phone_codes;
      end if;
    end if;

    if exists (select 1 from bvx_imp.imp_tl where file_id = f.tariff_codes_file_id) then
      -- The plan: the chosen one, else one of the name given, else a new one of that name.
      v_tp := f.tariff_plan_id;
      if v_tp is null and f.tariff_plan is not null then
        select tariff_plan_id into v_tp from tariff_plans where name = f.tariff_plan order by tariff_plan_id limit 1;
        if v_tp is null then
          insert into tariff_plans (tariff_plan_id, name, zone_group_id, service_class)
          values (nextval('tariff_plans_seq'), f.tariff_plan, v_zg, 'T') returning tariff_plan_id into v_tp;
        end if;
        update tariff_codes_files set tariff_plan_id = v_tp where tariff_codes_file_id = f.tariff_codes_file_id;
      end if;
      v_tzg := coalesce((select zone_group_id from tariff_plans where tariff_plan_id = v_tp), v_zg);
      select day_group_id into v_dg from day_groups where weekdays = 127 order by day_group_id limit 1;

      -- A tariff for codes: each code of the line's list (a range only with bit 5) found by its
      -- full code in the plan's scheme, with bit 10 else the longest code it begins with.
      delete from bvx_imp.imp_tc;
      insert into bvx_imp.imp_tc (line_id, code, phone_code_id, zone_id)
      select t.line_id, x.code, p.phone_code_id, zl.zone_id
        from bvx_imp.imp_tl t
       cross join lateral (select e from bvx_imp.expand_codes(t.phone_code) e where o5
                           union all
                           select trim(e) from regexp_split_to_table(t.phone_code, '[,; ]+') e
                            where not o5 and trim(e) <> '') x(code)
        left join lateral (
          select pc.phone_code_id from phone_codes pc
           where pc.zone_group_id = v_tzg
             and (pc.full_phone_code = x.code
                  or (o10 and pc.full_phone_code = any (array(select left(x.code, n) from generate_series(1, length(x.code)) n))))
             and (pc.end_dt is null or pc.end_dt >= t.date_on)
           order by length(pc.full_phone_code) desc limit 1) p on true
        left join lateral (
          select l.zone_id from zones_phone_codes l
           where l.phone_code_id = p.phone_code_id and l.zone_group_id = v_tzg and l.service_group_id = 0
             and (l.begin_dt is null or l.begin_dt <= t.date_on) and (l.end_dt is null or l.end_dt >= t.date_on)
           limit 1) zl on true
       where t.file_id = f.tariff_codes_file_id and t.phone_code is not null;
      analyze bvx_imp.imp_tc_work;
      update bvx_imp.imp_tl t set zone_id = z.zone_id
        from zones z where z.zone_group_id = v_tzg and z.zone_name = t.zone and t.file_id = f.tariff_codes_file_id;
      -- A line without a zone, or (bit 8) with one not found, takes its codes' zone.
      update bvx_imp.imp_tl t set zone_id = c.zone_id
        from (select line_id, min(zone_id) zone_id from bvx_imp.imp_tc group by line_id having count(distinct zone_id) = 1
                 and count(*) = count(zone_id)) c
       where c.line_id = t.line_id and t.file_id = f.tariff_codes_file_id and t.zone_id is null
         and (t.zone is null or o8);
      update bvx_imp.imp_tl t set dg_id = coalesce((select g.day_group_id from day_groups g where g.name = t.day_group_name
                                             order by g.day_group_id limit 1),
                                           case when t.day_group_name is null then v_dg end)
       where t.file_id = f.tariff_codes_file_id;
      update bvx_imp.imp_tl t
         set err = case when v_tp is null then 'Не указан тарифный план'
                        when t.tariff is null and not o3 then 'Не указан тариф'
                        when t.tariff < 0 then 'Тариф не может быть меньше нуля'
                        when exists (select 1 from bvx_imp.imp_tc c where c.line_id = t.line_id and c.phone_code_id is null)
                          then 'Код направления не найден'
                        when t.zone_id is null then 'Зона не найдена'
                        when exists (select 1 from bvx_imp.imp_tc c where c.line_id = t.line_id
                                        and c.zone_id is distinct from t.zone_id)
                          then 'Код направления не связан с зоной тарифа'
                        when t.dg_id is null then 'Группа дней не найдена'
                        when bvx_tariff.band_minute(coalesce(t.time_start, '0000')) is null
                          or bvx_tariff.band_minute(coalesce(t.time_end, '2400')) is null
                          or bvx_tariff.band_minute(coalesce(t.time_start, '0000'))
                             >= bvx_tariff.band_minute(coalesce(t.time_end, '2400')) then 'Неверное время [hhmm]'
                   end
       where t.file_id = f.tariff_codes_file_id;
      delete from bvx_imp.imp_tn;
      insert into bvx_imp.imp_tn (line_id, file_id, date_on, zone, tariff, day_group_name, time_start, time_end,
                                  phone_code, zone_id, dg_id, err, pc_id)
      select t.*, c.phone_code_id pc_id
        from bvx_imp.imp_tl t
        left join (select distinct line_id, phone_code_id from bvx_imp.imp_tc) c on c.line_id = t.line_id
       where t.file_id = f.tariff_codes_file_id and t.err is null;
      analyze bvx_imp.imp_tn_work;
      update bvx_imp.imp_tl t set err = 'Тариф указан дважды'
        from (select zone_id, dg_id, pc_id, coalesce(time_start, '0000') ts, coalesce(time_end, '2400') te from bvx_imp.imp_tn
               group by 1, 2, 3, 4, 5 having count(distinct line_id) > 1) d,
             bvx_imp.imp_tn n
       where n.line_id = t.line_id and t.err is null and d.zone_id = n.zone_id and d.dg_id = n.dg_id
         and d.pc_id is not distinct from n.pc_id
         and d.ts = coalesce(n.time_start, '0000') and d.te = coalesce(n.time_end, '2400');
      delete from bvx_imp.imp_tn n using bvx_imp.imp_tl t where t.line_id = n.line_id and t.err is not null;
      -- The row each line continues: the one in force after its date, with bits 2 and 3 the last
      -- one even when it already ended.
      update bvx_imp.imp_tn n set open_id = (
        select r.tariff_table_id from tariff_tables r
         where r.tariff_plan_id = v_tp and r.zone_id = n.zone_id and r.day_group_id = n.dg_id
           and coalesce(r.time_start, '0000') = coalesce(n.time_start, '0000')
           and coalesce(r.time_end, '2400') = coalesce(n.time_end, '2400')
           and coalesce(r.tt_code_ids, '{}') = case when n.pc_id is null then '{}'::bigint[] else array[n.pc_id] end
           and r.tt_masks is null and r.is_active = 1
           and (o2 or o3 or r.end_dt is null or r.end_dt > n.date_on)
         order by r.start_dt desc nulls last limit 1);
      if o3 then
        -- Only the last row's end moves to the new date; no price is written.
        update tariff_tables r set end_dt = n.date_on, changed = v_now, changer = v_me
          from bvx_imp.imp_tn n where r.tariff_table_id = n.open_id and r.start_dt < n.date_on
           and r.end_dt is distinct from n.date_on;
      else
        -- The same price already in force: nothing to write.
        delete from bvx_imp.imp_tn n using tariff_tables r
         where r.tariff_table_id = n.open_id and r.qty_units = n.tariff and r.start_dt <= n.date_on
           and (r.end_dt is null or r.end_dt > n.date_on);
        update tariff_tables r set end_dt = n.date_on, changed = v_now, changer = v_me
          from bvx_imp.imp_tn n where r.tariff_table_id = n.open_id and r.start_dt < n.date_on;
        delete from tariff_tables r using bvx_imp.imp_tn n where r.tariff_table_id = n.open_id and r.start_dt >= n.date_on;
        insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, phone_code_id, day_group_id, start_dt,
                                   time_start, time_end, qty_units, is_active, create_dt, owner)
        select nextval('tariff_tables_seq'), v_tp, n.zone_id, n.pc_id, n.dg_id, n.date_on, coalesce(n.time_start, '0000'),
               coalesce(n.time_end, '2400'), n.tariff, 1, v_now, v_me
          from bvx_imp.imp_tn n;
        if o11 then
          -- A zone whose every code linked on the date now has its own row: the common row ends.
          update tariff_tables r set end_dt = z.date_on, changed = v_now, changer = v_me
            from (select n.zone_id, n.dg_id, coalesce(n.time_start, '0000') ts, coalesce(n.time_end, '2400') te,
                         min(n.date_on) date_on
                    from bvx_imp.imp_tl n
                   where n.file_id = f.tariff_codes_file_id and n.err is null and n.phone_code is not null
                   group by 1, 2, 3, 4) z
           where r.tariff_plan_id = v_tp and r.zone_id = z.zone_id and r.day_group_id = z.dg_id
             and coalesce(r.time_start, '0000') = z.ts and coalesce(r.time_end, '2400') = z.te
             and r.tt_code_ids is null and r.tt_masks is null and r.is_active = 1
             and r.start_dt < z.date_on and (r.end_dt is null or r.end_dt > z.date_on)
             and not exists (
                   select 1 from zones_phone_codes l
                    where l.zone_id = z.zone_id and l.service_group_id = 0
                      and (l.begin_dt is null or l.begin_dt <= z.date_on) and (l.end_dt is null or l.end_dt >= z.date_on)
                      and not exists (select 1 from tariff_tables c
                                       where c.tariff_plan_id = v_tp and c.zone_id = z.zone_id and c.day_group_id = z.dg_id
                                         and coalesce(c.time_start, '0000') = z.ts and coalesce(c.time_end, '2400') = z.te
                                         and c.tt_code_ids = array[l.phone_code_id] and c.is_active = 1
                                         and c.start_dt <= z.date_on and (c.end_dt is null or c.end_dt > z.date_on)));
        end if;
      end if;
    end if;
  end loop;

  update tariff_codes_file_lines l
     set process_type = case when c.err is null then 1 else 0 end, error = c.err, process_dt = v_now, process_user = v_me
    from bvx_imp.imp_cl c where c.line_id = l.line_id;
  update tariffs_file_lines l
     set process_type = case when t.err is null then 1 else 0 end, error = t.err, process_dt = v_now, process_user = v_me
    from bvx_imp.imp_tl t where t.line_id = l.line_id;
  update tariff_codes_files fl
     set processed_count = (select count(*) from bvx_imp.imp_cl c where c.file_id = fl.tariff_codes_file_id)
                         + (select count(*) from bvx_imp.imp_tl t where t.file_id = fl.tariff_codes_file_id),
         ok_count = (select count(*) from tariff_codes_file_lines l where l.tariff_codes_file_id = fl.tariff_codes_file_id
                        and l.process_type = 1)
                  + (select count(*) from tariffs_file_lines l where l.tariff_codes_file_id = fl.tariff_codes_file_id
                        and l.process_type = 1),
         process_type = case when exists (select 1 from tariff_codes_file_lines l
                                           where l.tariff_codes_file_id = fl.tariff_codes_file_id
                                             and l.process_type is distinct from 1)
                               or exists (select 1 from tariffs_file_lines l
                                           where l.tariff_codes_file_id = fl.tariff_codes_file_id
                                             and l.process_type is distinct from 1)
                             then 0 else 1 end,
         process_dt = v_now, process_user = v_me
   where fl.tariff_codes_file_id in (select file_id from bvx_imp.imp_cl union select file_id from bvx_imp.imp_tl);
  -- The run's work rows go with it.
  delete from bvx_imp.imp_cl;
  delete from bvx_imp.imp_tl;
  delete from bvx_imp.imp_cc;
  delete from bvx_imp.imp_cv;
  delete from bvx_imp.imp_cz;
  delete from bvx_imp.imp_tc;
  delete from bvx_imp.imp_tn;
end
$$;

revoke execute on all functions in schema bvx_imp from public;
revoke execute on all procedures in schema bvx_imp from public;
grant execute on function bvx_imp.options(), bvx_imp.has_option(bigint, bigint), bvx_imp.expand_codes(text),
  bvx_imp.with_country(text, text, boolean, boolean),
  bvx_imp.import_file(bigint, varchar, timestamp, bigint, varchar, bigint, varchar, jsonb) to brovix_staff;
grant execute on procedure bvx_imp.set_options(bigint), bvx_imp.delete_file(bigint),
  bvx_imp.delete_lines(bigint, bigint[]), bvx_imp.imp_tariffs_f(bigint, bigint[], bigint[]) to brovix_staff;
