-- Operators' price files: a file's rows staged as they stand (codes as the file writes them,
-- prices exact) under a file record that carries how the file is to be processed. Processing
-- makes the file's code grid, codes, zone scheme, zones and the links of codes to zones, and the
-- tariff rows of its plan; whatever it makes or closes is recorded against the file, so that a
-- processing can be undone. Price lists and routing tables are built on these tables later:
-- opc_file_lines holds one row per file row, price numeric, codes as text.

create schema if not exists bvx_import_opc authorization brovix_owner;
grant usage on schema bvx_import_opc to brovix_staff;

create sequence if not exists opc_files_seq;
create sequence if not exists opc_file_lines_seq;

create table if not exists opc_files (
  opc_file_id            bigint primary key default nextval('opc_files_seq'),
  -- ' ' not processed, 'E' processed with errors, 'X' processed
  process_state          char(1) not null default ' ',
  create_dt              timestamp(0) not null default localtimestamp(0),
  process_dt             timestamp(0),
  file_name              varchar(256) not null,
  phone_code_group_id    bigint references phone_code_groups on delete set null,
  zone_group_id          bigint references zone_groups on delete set null,
  tariff_plan_group_id   bigint references tariff_plan_groups on delete set null,
  tariff_plan_id         bigint references tariff_plans on delete set null,
  phone_code_group_name  varchar(256),
  zone_group_name        varchar(256),
  tariff_plan_group_name varchar(256),
  tariff_plan_name       varchar(256),
  oper_code              varchar(16) references operators,
  pc_del_prefix          varchar(64),
  pc_prefix              varchar(64),
  call_type              char(1) not null,
  currency               varchar(3) not null references currencies,
  cnt                    integer not null default 0,
  err_cnt                integer,
  skp_cnt                integer,
  del_pc_cnt             integer,
  process_options        varchar(256),
  process_msg            varchar(4000),
  process_flags          varchar(256),
  owner                  bigint
);
create index if not exists opc_files_dt_ix on opc_files (create_dt);

create table if not exists opc_file_lines (
  opc_file_line_id bigint primary key default nextval('opc_file_lines_seq'),
  opc_file_id      bigint not null references opc_files on delete cascade,
  file_line_no     integer,
  -- ' ' not processed, '-' skipped, '.' marked not to process, 'E' error, 'P' processed
  process_state    char(1) not null default ' ',
  par_zone_name    varchar(256),
  zone_name        varchar(256),
  par_area_name    varchar(256),
  area_name        varchar(256),
  codes            text,
  child_codes      text,
  price            numeric,
  begin_dt         date,
  cli              varchar(64),
  flags            varchar(256),
  changes          varchar(256),
  remark           varchar(1000),
  del_pc_cnt       integer,
  process_msg      varchar(1000),
  process_flags    varchar(256)
);
-- Zones and codes are found by name and by code within their scheme.
create index if not exists zones_zg_name_ix on zones (zone_group_id, zone_name);
create index if not exists phone_codes_zg_full_ix on phone_codes (zone_group_id, full_phone_code);
create index if not exists opc_file_lines_file_ix on opc_file_lines (opc_file_id, opc_file_line_id);

-- What a processing made (kind C code, Z zone, L link, T tariff row) and the rows it closed
-- (kind l link, t tariff row, with the end they had before).
create table if not exists opc_file_objects (
  opc_file_id bigint not null references opc_files on delete cascade,
  kind        char(1) not null check (kind in ('C', 'Z', 'L', 'T', 'l', 't', 'G', 'S', 'P')),
  obj_id      bigint not null,
  old_end_dt  timestamp(0),
  primary key (opc_file_id, kind, obj_id)
);

grant select on opc_files, opc_file_lines, opc_file_objects to brovix_staff;
revoke insert, update, delete on opc_files, opc_file_lines, opc_file_objects from brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Импорт файлов операторов', 'import_opc', 'BCED', 'Импорт кодов и тарифов'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'import_opc');

-- The option codes the processing knows.
create or replace function bvx_import_opc.known_file_process_options()
returns varchar
language sql immutable
as $$ select 'PCRM,PCG,PCN,PC,ZG,Z,ZPC,ZFP,TPG,TP,TT,NOTTPC'::varchar $$;

create or replace function bvx_import_opc.has_option(a_options varchar, a_code varchar)
returns boolean
language sql immutable
as $$ select position(',' || upper(a_code) || ',' in ',' || upper(coalesce(a_options, '')) || ',') > 0 $$;

-- Lines still to process: not processed, skipped or failed.
create or replace function bvx_import_opc.line_needs_process(a_state char)
returns boolean
language sql immutable
as $$ select coalesce(a_state, ' ') in (' ', '-', 'E') $$;

create or replace function bvx_import_opc.need_process_line(a_opc_file_line_id bigint)
returns integer
language sql stable
as $$
  select case when bvx_import_opc.line_needs_process(l.process_state) then 1 else 0 end
    from brovix.opc_file_lines l where l.opc_file_line_id = a_opc_file_line_id
$$;

create or replace procedure bvx_import_opc.update_counts(a_file_id bigint)
language sql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  update opc_files f
     set cnt = (select count(*) from opc_file_lines l where l.opc_file_id = f.opc_file_id),
         err_cnt = nullif((select count(*) from opc_file_lines l where l.opc_file_id = f.opc_file_id
                              and l.process_state = 'E'), 0),
         skp_cnt = nullif((select count(*) from opc_file_lines l where l.opc_file_id = f.opc_file_id
                              and l.process_state in ('-', '.')), 0)
   where f.opc_file_id = a_file_id
$$;
revoke execute on procedure bvx_import_opc.update_counts(bigint) from public, brovix_staff;

-- Imports a file: the record and its lines (a json array of objects named as the columns of
-- opc_file_lines) in the caller's piece of work.
create or replace function bvx_import_opc.import_file(a_file_name varchar, a_oper_code varchar, a_call_type varchar,
                                                      a_currency varchar, a_lines jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('import_opc', 'C');
  if nullif(trim(a_call_type), '') is null then
    perform raise_application_error(-20920, 'Укажите тип направления');
  end if;
  if nullif(trim(a_currency), '') is null then
    perform raise_application_error(-20921, 'Укажите валюту');
  end if;
  if a_lines is null or jsonb_typeof(a_lines) <> 'array' or jsonb_array_length(a_lines) = 0 then
    perform raise_application_error(-20922, 'Не импортировано ни одной записи');
  end if;
  insert into opc_files (file_name, oper_code, call_type, currency, owner)
  values (left(coalesce(nullif(trim(a_file_name), ''), '?'), 256), nullif(trim(a_oper_code), ''), trim(a_call_type),
          trim(a_currency), bvx_current_personal_id())
  returning opc_file_id into v_id;
  insert into opc_file_lines (opc_file_id, file_line_no, par_zone_name, zone_name, par_area_name, area_name, codes,
                              child_codes, price, begin_dt, cli, flags, changes, remark)
  select v_id, r.file_line_no, nullif(trim(r.par_zone_name), ''), nullif(trim(r.zone_name), ''),
         nullif(trim(r.par_area_name), ''), nullif(trim(r.area_name), ''), nullif(trim(r.codes), ''),
         nullif(trim(r.child_codes), ''), r.price, r.begin_dt, r.cli, r.flags, r.changes, r.remark
    from jsonb_populate_recordset(null::opc_file_lines, a_lines) r;
  call bvx_import_opc.update_counts(v_id);
  return v_id;
end
$$;

-- The processing settings of a file, only before it is processed (or after a processing with
-- errors). Ids and names both: an id names the object, a name alone one to find or make.
create or replace procedure bvx_import_opc.set_file_options(
  a_file_id bigint, a_oper_code varchar, a_call_type varchar, a_currency varchar, a_pc_prefix varchar,
  a_pc_del_prefix varchar, a_phone_code_group_id bigint, a_phone_code_group_name varchar, a_zone_group_id bigint,
  a_zone_group_name varchar, a_tariff_plan_group_id bigint, a_tariff_plan_group_name varchar, a_tariff_plan_id
    bigint,
  a_tariff_plan_name varchar, a_process_options varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_state char(1);
begin
  perform bvx_rights.check('import_opc', 'E');
  select process_state into v_state from opc_files where opc_file_id = a_file_id for update;
  if not found then
    perform raise_application_error(-20923, 'Файл не найден');
  end if;
  if v_state not in (' ', 'E') then
    perform raise_application_error(-20924, 'Параметры обработанного файла менять нельзя');
  end if;
  if nullif(trim(a_call_type), '') is null then
    perform raise_application_error(-20920, 'Укажите тип направления');
  end if;
  if nullif(trim(a_currency), '') is null then
    perform raise_application_error(-20921, 'Укажите валюту');
  end if;
  update opc_files
     set oper_code = nullif(trim(a_oper_code), ''), call_type = trim(a_call_type), currency = trim(a_currency),
         pc_prefix = nullif(trim(a_pc_prefix), ''), pc_del_prefix = nullif(trim(a_pc_del_prefix), ''),
         phone_code_group_id = a_phone_code_group_id, phone_code_group_name = nullif(trim(a_phone_code_group_name), ''),
         zone_group_id = a_zone_group_id, zone_group_name = nullif(trim(a_zone_group_name), ''),
         tariff_plan_group_id = a_tariff_plan_group_id,
         tariff_plan_group_name = nullif(trim(a_tariff_plan_group_name), ''),
         tariff_plan_id = a_tariff_plan_id, tariff_plan_name = nullif(trim(a_tariff_plan_name), ''),
         process_options = nullif(a_process_options, '')
   where opc_file_id = a_file_id;
end
$$;

-- A file's processing works in these tables, the transaction's rows seen through the views:
-- tables of the owner's, as a temporary one by name would be the caller's.
create unlogged table if not exists bvx_import_opc.opc_l_work (
  xact xid8 not null default pg_current_xact_id(),
  id bigint, zone_name varchar(256), area_name varchar(256), codes text, child_codes text, price numeric,
    begin_dt timestamp, zone_id bigint, err varchar(1000)
);
create index if not exists opc_l_work_id on bvx_import_opc.opc_l_work (xact, id);
create index if not exists opc_l_work_zone_name on bvx_import_opc.opc_l_work (xact, zone_name);
create index if not exists opc_l_work_zone_id on bvx_import_opc.opc_l_work (xact, zone_id);
create or replace view bvx_import_opc.opc_l as
  select w.id, w.zone_name, w.area_name, w.codes, w.child_codes, w.price, w.begin_dt, w.zone_id, w.err
    from bvx_import_opc.opc_l_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_import_opc.opc_c_work (
  xact xid8 not null default pg_current_xact_id(),
  id bigint, zone_name varchar(256), area_name varchar(256), begin_dt timestamp, code text
);
create index if not exists opc_c_work_id on bvx_import_opc.opc_c_work (xact, id);
create index if not exists opc_c_work_code on bvx_import_opc.opc_c_work (xact, code);
create or replace view bvx_import_opc.opc_c as
  select w.id, w.zone_name, w.area_name, w.begin_dt, w.code
    from bvx_import_opc.opc_c_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_import_opc.opc_g_work (
  xact xid8 not null default pg_current_xact_id(),
  id bigint, p text
);
create index if not exists opc_g_work_id on bvx_import_opc.opc_g_work (xact, id);
create or replace view bvx_import_opc.opc_g as
  select w.id, w.p
    from bvx_import_opc.opc_g_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_import_opc.opc_cz_work (
  xact xid8 not null default pg_current_xact_id(),
  phone_code_id bigint, zone_id bigint, begin_dt timestamp
);
create index if not exists opc_cz_work_phone_code_id on bvx_import_opc.opc_cz_work (xact, phone_code_id);
create or replace view bvx_import_opc.opc_cz as
  select w.phone_code_id, w.zone_id, w.begin_dt
    from bvx_import_opc.opc_cz_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_import_opc.opc_bad_work (
  xact xid8 not null default pg_current_xact_id(),
  phone_code_id bigint
);
create index if not exists opc_bad_work_phone_code_id on bvx_import_opc.opc_bad_work (xact, phone_code_id);
create or replace view bvx_import_opc.opc_bad as
  select w.phone_code_id
    from bvx_import_opc.opc_bad_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_import_opc.opc_split_work (
  xact xid8 not null default pg_current_xact_id(),
  zone_id bigint, begin_dt timestamp
);
create index if not exists opc_split_work_zone_id on bvx_import_opc.opc_split_work (xact, zone_id);
create or replace view bvx_import_opc.opc_split as
  select w.zone_id, w.begin_dt
    from bvx_import_opc.opc_split_work w where w.xact = pg_current_xact_id();
create unlogged table if not exists bvx_import_opc.opc_t_work (
  xact xid8 not null default pg_current_xact_id(),
  zone_id bigint, pc_id bigint, begin_dt timestamp, price numeric, open_id bigint
);
create index if not exists opc_t_work_open_id on bvx_import_opc.opc_t_work (xact, open_id);
create or replace view bvx_import_opc.opc_t as
  select w.zone_id, w.pc_id, w.begin_dt, w.price, w.open_id
    from bvx_import_opc.opc_t_work w where w.xact = pg_current_xact_id();
revoke all on bvx_import_opc.opc_l_work, bvx_import_opc.opc_l, bvx_import_opc.opc_c_work,
  bvx_import_opc.opc_c, bvx_import_opc.opc_g_work, bvx_import_opc.opc_g, bvx_import_opc.opc_cz_work,
  bvx_import_opc.opc_cz, bvx_import_opc.opc_bad_work, bvx_import_opc.opc_bad, bvx_import_opc.opc_split_work,
  bvx_import_opc.opc_split, bvx_import_opc.opc_t_work, bvx_import_opc.opc_t from public, brovix_staff;

-- Processes a file by its options: the lines that still need it. A line's codes (and child
-- codes) are lists with ranges; "- Префикс" is cut from and "+ Префикс" put before each code.
-- PCG/ZG/TPG allow making the grid, scheme and plan group named; PC making codes, PCN renaming
-- them; Z making zones, ZPC linking codes to them (from the line's date, an earlier link to
-- another zone closing the day before); TP/TT the plan's rows of each zone (TT also closes rows
-- of zones the file no longer prices); lines of a zone at different prices price their own
-- codes, unless NOTTPC (zones only) makes that an error. PCRM folds full runs of ten codes into
-- the shorter code. A line that cannot be processed gets state E and its
-- message; a processed one P and is not processed again: a second run changes nothing.
create or replace procedure bvx_import_opc.process_file(a_opc_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set jit = off
set client_min_messages = warning
as $$
declare
  f     opc_files%rowtype;
  o     varchar;
  v_pcg bigint;
  v_zg  bigint;
  v_tpg bigint;
  v_tp  bigint;
  v_dg  bigint;
  v_me  bigint := bvx_current_personal_id();
  v_now timestamp := localtimestamp(0);
  v_msg varchar;
  n     bigint;
  v_rows bigint;
begin
  perform bvx_rights.check('import_opc', 'E');
  select * into f from opc_files where opc_file_id = a_opc_file_id for update;
  if not found then
    perform raise_application_error(-20923, 'Файл не найден');
  end if;
  if f.process_state = 'X' then
    -- Every line is processed: nothing to do again.
    return;
  end if;
  o := coalesce(f.process_options, '');

  -- Grid, scheme, plan group and plan: by id, by name, or made when allowed.
  v_pcg := f.phone_code_group_id;
  if v_pcg is null and f.phone_code_group_name is not null then
    select phone_code_group_id into v_pcg from phone_code_groups where name = f.phone_code_group_name
     order by phone_code_group_id limit 1;
    if v_pcg is null and bvx_import_opc.has_option(o, 'PCG') then
      insert into phone_code_groups (name, service_class) values (f.phone_code_group_name, 'T')
      returning phone_code_group_id into v_pcg;
      insert into opc_file_objects (opc_file_id, kind, obj_id) values (f.opc_file_id, 'G', v_pcg);
    end if;
  end if;
  v_zg := f.zone_group_id;
  if v_zg is null then
    select zone_group_id into v_zg from zone_groups
     where name = coalesce(f.zone_group_name, f.file_name) and (oper_code is null or oper_code = f.oper_code)
     order by zone_group_id limit 1;
    if v_zg is null and bvx_import_opc.has_option(o, 'ZG') then
      insert into zone_groups (zone_group_id, name, service_class, phone_code_group_id, oper_code)
      values (nextval('zone_groups_seq'), coalesce(f.zone_group_name, f.file_name), 'T', v_pcg, f.oper_code)
      returning zone_group_id into v_zg;
      insert into opc_file_objects (opc_file_id, kind, obj_id) values (f.opc_file_id, 'S', v_zg);
    end if;
  end if;
  if v_zg is null then
    perform raise_application_error(-20926, 'Схема зон не найдена: укажите её или разрешите создание');
  end if;
  update opc_files set phone_code_group_id = v_pcg, zone_group_id = v_zg where opc_file_id = f.opc_file_id;

  delete from bvx_import_opc.opc_l;
  insert into bvx_import_opc.opc_l (id, zone_name, area_name, codes, child_codes, price, begin_dt, zone_id, err)
  select l.opc_file_line_id id, l.zone_name, l.area_name, l.codes, l.child_codes, l.price,
         coalesce(l.begin_dt, current_date)::timestamp begin_dt, null::bigint zone_id, null::varchar(1000) err
    from opc_file_lines l
   where l.opc_file_id = f.opc_file_id and bvx_import_opc.line_needs_process(l.process_state);
  update bvx_import_opc.opc_l set err = case when zone_name is null then 'Не указана зона'
                              when codes is null and child_codes is null then 'Не указаны коды'
                              when price is null then 'Не указана стоимость'
                              when price < 0 then 'Стоимость не может быть меньше нуля' end;
  -- The work tables are analysed once filled: the later joins are planned on their sizes.
  analyze bvx_import_opc.opc_l_work;
  delete from bvx_import_opc.opc_c;
  insert into bvx_import_opc.opc_c (id, zone_name, area_name, begin_dt, code)
  select l.id, l.zone_name, l.area_name, l.begin_dt,
         coalesce(f.pc_prefix, '') || case when f.pc_del_prefix is not null and left(e, length(f.pc_del_prefix)) = f.pc_del_prefix
                                           then substr(e, length(f.pc_del_prefix) + 1) else e end code
    from bvx_import_opc.opc_l l
   cross join lateral (select bvx_imp.expand_codes(l.codes) union all select bvx_imp.expand_codes(l.child_codes)) x(e)
   where l.err is null;
  update bvx_import_opc.opc_l l set err = 'Неверный код направления: ' || c.code
    from (select distinct on (id) id, code from bvx_import_opc.opc_c where code !~ '^[0-9]{1,64}$' order by id, code) c
   where c.id = l.id and l.err is null;
  update bvx_import_opc.opc_l l set err = 'Код направления указан в другой зоне файла'
    from (select distinct c.id from bvx_import_opc.opc_c c
            join (select code from bvx_import_opc.opc_c group by code having count(distinct zone_name) > 1) d on d.code = c.code) x
   where x.id = l.id and l.err is null;
  delete from bvx_import_opc.opc_c c using bvx_import_opc.opc_l l where l.id = c.id and l.err is not null;
  analyze bvx_import_opc.opc_c_work;
  if bvx_import_opc.has_option(o, 'PCRM') then
    -- Fewer codes: the ten codes one digit below a code of a line stand for that code, again
    -- and again (7910-7919 is 791).
    loop
      delete from bvx_import_opc.opc_g;
      insert into bvx_import_opc.opc_g (id, p)
      select id, left(code, length(code) - 1) p from bvx_import_opc.opc_c
       where length(code) > 1
       group by 1, 2 having count(distinct right(code, 1)) = 10;
      exit when not exists (select 1 from bvx_import_opc.opc_g);
      delete from bvx_import_opc.opc_c c using bvx_import_opc.opc_g g
       where c.id = g.id and length(c.code) = length(g.p) + 1 and left(c.code, length(g.p)) = g.p;
      insert into bvx_import_opc.opc_c (id, zone_name, area_name, begin_dt, code)
      select g.id, l.zone_name, l.area_name, l.begin_dt, g.p from bvx_import_opc.opc_g g join bvx_import_opc.opc_l l on l.id = g.id
       where not exists (select 1 from bvx_import_opc.opc_c c where c.id = g.id and c.code = g.p);
    end loop;
  end if;

  -- Zones by name.
  if bvx_import_opc.has_option(o, 'Z') then
    with z as (
      insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type)
      select nextval('zones_seq'), v_zg, x.zone_name, 'T', f.call_type
        from (select distinct zone_name from bvx_import_opc.opc_l where err is null) x
       where not exists (select 1 from zones z where z.zone_group_id = v_zg and z.zone_name = x.zone_name)
      returning zone_id)
    insert into opc_file_objects (opc_file_id, kind, obj_id) select f.opc_file_id, 'Z', zone_id from z;
    get diagnostics v_rows = row_count;
    if bvx_imp.stats_stale('brovix.zones', v_rows) then
      analyze brovix.zones;
    end if;
  end if;
  update bvx_import_opc.opc_l l set zone_id = z.zone_id from zones z where z.zone_group_id = v_zg and z.zone_name = l.zone_name;
  if not bvx_import_opc.has_option(o, 'ZFP') then
    -- A zone not found by name: the zone its first code is linked to now.
    update bvx_import_opc.opc_l l set zone_id = (select zl.zone_id from bvx_import_opc.opc_c c
                                    join phone_codes p on p.zone_group_id = v_zg and p.full_phone_code = c.code
                                    join zones_phone_codes zl on zl.phone_code_id = p.phone_code_id and zl.end_dt is null
                                   where c.id = l.id order by c.code limit 1)
     where l.zone_id is null and l.err is null;
  end if;
  update bvx_import_opc.opc_l set err = 'Зона не найдена' where err is null and zone_id is null;
  delete from bvx_import_opc.opc_c c using bvx_import_opc.opc_l l where l.id = c.id and l.err is not null;

  -- Codes of the scheme by full code.
  if bvx_import_opc.has_option(o, 'PC') then
    with p as (
      insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, phone_code_group_id,
                               zone_group_id, service_class, call_type, begin_dt)
      select nextval('phone_codes_seq'), x.code, x.code, x.area_name, v_pcg, v_zg, 'T', f.call_type, x.begin_dt
        from (select distinct on (code) code, area_name, begin_dt from bvx_import_opc.opc_c order by code, begin_dt) x
       where not exists (select 1 from phone_codes p where p.zone_group_id = v_zg and p.full_phone_code = x.code)
      returning phone_code_id)
    insert into opc_file_objects (opc_file_id, kind, obj_id) select f.opc_file_id, 'C', phone_code_id from p;
    get diagnostics v_rows = row_count;
    if bvx_imp.stats_stale('brovix.phone_codes', v_rows) then
      analyze brovix.phone_codes;
    end if;
  end if;
  if bvx_import_opc.has_option(o, 'PCN') then
    update phone_codes p set phone_code_name = x.area_name
      from (select distinct on (code) code, area_name from bvx_import_opc.opc_c where area_name is not null order by code) x
     where p.zone_group_id = v_zg and p.full_phone_code = x.code and p.phone_code_name is distinct from x.area_name;
  end if;
  update bvx_import_opc.opc_l l set err = 'Код направления не найден'
   where l.err is null and exists (select 1 from bvx_import_opc.opc_c c where c.id = l.id
                                      and not exists (select 1 from phone_codes p
                                                       where p.zone_group_id = v_zg and p.full_phone_code = c.code));
  delete from bvx_import_opc.opc_c c using bvx_import_opc.opc_l l where l.id = c.id and l.err is not null;

  if bvx_import_opc.has_option(o, 'ZPC') then
    delete from bvx_import_opc.opc_cz;
    insert into bvx_import_opc.opc_cz (phone_code_id, zone_id, begin_dt)
    select distinct on (p.phone_code_id) p.phone_code_id, l.zone_id, c.begin_dt
      from bvx_import_opc.opc_c c join bvx_import_opc.opc_l l on l.id = c.id
      join phone_codes p on p.zone_group_id = v_zg and p.full_phone_code = c.code
     order by p.phone_code_id, c.begin_dt;
    analyze bvx_import_opc.opc_cz_work;
    insert into opc_file_objects (opc_file_id, kind, obj_id, old_end_dt)
    select f.opc_file_id, 'l', zl.zpc_id, zl.end_dt
      from zones_phone_codes zl join bvx_import_opc.opc_cz c on c.phone_code_id = zl.phone_code_id
     where zl.zone_group_id = v_zg and zl.service_group_id = 0 and zl.zone_id <> c.zone_id
       and zl.begin_dt < c.begin_dt and (zl.end_dt is null or zl.end_dt >= c.begin_dt)
    on conflict do nothing;
    update zones_phone_codes zl set end_dt = c.begin_dt - interval '1 day'
      from bvx_import_opc.opc_cz c
     where c.phone_code_id = zl.phone_code_id and zl.zone_group_id = v_zg and zl.service_group_id = 0
       and zl.zone_id <> c.zone_id and zl.begin_dt < c.begin_dt and (zl.end_dt is null or zl.end_dt >= c.begin_dt);
    -- A link to another zone that starts on the line's date or later: the line fails.
    update bvx_import_opc.opc_l l set err = 'Код направления уже связан с другой зоной с этой даты'
      from (select distinct c.id from bvx_import_opc.opc_c c
              join bvx_import_opc.opc_l x on x.id = c.id
              join phone_codes p on p.zone_group_id = v_zg and p.full_phone_code = c.code
              join zones_phone_codes zl on zl.phone_code_id = p.phone_code_id and zl.service_group_id = 0
                                        and zl.zone_group_id = v_zg and zl.zone_id <> x.zone_id
                                        and (zl.end_dt is null or zl.end_dt >= c.begin_dt)) b
     where b.id = l.id;
    delete from bvx_import_opc.opc_bad;
    insert into bvx_import_opc.opc_bad (phone_code_id)
    select distinct p.phone_code_id from bvx_import_opc.opc_l l join bvx_import_opc.opc_c c on c.id = l.id
      join phone_codes p on p.zone_group_id = v_zg and p.full_phone_code = c.code
     where l.err is not null;
    with k as (
      insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt)
      select c.phone_code_id, c.zone_id, 0, c.begin_dt from bvx_import_opc.opc_cz c
       where not exists (select 1 from bvx_import_opc.opc_bad b where b.phone_code_id = c.phone_code_id)
         and not exists (select 1 from zones_phone_codes zl
                          where zl.phone_code_id = c.phone_code_id and zl.zone_id = c.zone_id and zl.service_group_id = 0
                            and (zl.end_dt is null or zl.end_dt >= c.begin_dt))
      returning zpc_id)
    insert into opc_file_objects (opc_file_id, kind, obj_id) select f.opc_file_id, 'L', zpc_id from k;
    get diagnostics v_rows = row_count;
    if bvx_imp.stats_stale('brovix.zones_phone_codes', v_rows) then
      analyze brovix.zones_phone_codes;
    end if;
  end if;

  -- Tariffs: one row per zone and date at the zone's price.
  if bvx_import_opc.has_option(o, 'TP') or bvx_import_opc.has_option(o, 'TT') then
    v_tpg := f.tariff_plan_group_id;
    if v_tpg is null and f.tariff_plan_group_name is not null then
      select tariff_plan_group_id into v_tpg from tariff_plan_groups where name = f.tariff_plan_group_name
       order by tariff_plan_group_id limit 1;
      if v_tpg is null and bvx_import_opc.has_option(o, 'TPG') then
        insert into tariff_plan_groups (tariff_plan_group_id, name, zone_group_id)
        values (nextval('tariff_plan_groups_seq'), f.tariff_plan_group_name, v_zg) returning tariff_plan_group_id into v_tpg;
        insert into opc_file_objects (opc_file_id, kind, obj_id) values (f.opc_file_id, 'P', v_tpg);
      end if;
    end if;
    v_tp := f.tariff_plan_id;
    if v_tp is null and f.tariff_plan_name is not null then
      -- Of equal names the plan of the group current on the file's first date.
      select p.tariff_plan_id into v_tp from tariff_plans p
       where p.name = f.tariff_plan_name
       order by exists (select 1 from tariff_groups g where g.tariff_plan_id = p.tariff_plan_id
                           and g.tariff_plan_group_id = v_tpg
                           and g.begin_dt <= (select min(begin_dt) from bvx_import_opc.opc_l)
                           and (g.end_dt is null or g.end_dt >= (select min(begin_dt) from bvx_import_opc.opc_l))) desc,
                p.tariff_plan_id
       limit 1;
      if v_tp is null and bvx_import_opc.has_option(o, 'TP') then
        insert into tariff_plans (tariff_plan_id, name, zone_group_id, currency, service_class)
        values (nextval('tariff_plans_seq'), f.tariff_plan_name, v_zg, f.currency, 'T') returning tariff_plan_id into v_tp;
        if v_tpg is not null then
          insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt)
          values (v_tpg, v_tp, (select min(begin_dt) from bvx_import_opc.opc_l));
        end if;
      end if;
    end if;
    if v_tp is null then
      update bvx_import_opc.opc_l set err = 'Тарифный план не найден' where err is null;
    else
      update opc_files set tariff_plan_group_id = v_tpg, tariff_plan_id = v_tp where opc_file_id = f.opc_file_id;
      select day_group_id into v_dg from day_groups where weekdays = 127 order by day_group_id limit 1;
      -- Lines of one zone and date at different prices: by zones only (NOTTPC) that is an
      -- error; else each of those lines prices its own codes.
      update bvx_import_opc.opc_l l set err = 'Код направления указан дважды по разной стоимости'
        from (select distinct c.id from bvx_import_opc.opc_c c join bvx_import_opc.opc_l x on x.id = c.id
                join (select c2.code, x2.begin_dt from bvx_import_opc.opc_c c2 join bvx_import_opc.opc_l x2 on x2.id = c2.id where x2.err is null
                       group by 1, 2 having count(distinct x2.price) > 1) d on d.code = c.code and d.begin_dt = x.begin_dt
               where x.err is null) b
       where b.id = l.id;
      delete from bvx_import_opc.opc_split;
      insert into bvx_import_opc.opc_split (zone_id, begin_dt)
      select zone_id, begin_dt from bvx_import_opc.opc_l where err is null group by zone_id, begin_dt having count(distinct price) > 1;
      if bvx_import_opc.has_option(o, 'NOTTPC') then
        update bvx_import_opc.opc_l l set err = 'Стоимость зоны указана по-разному'
          from bvx_import_opc.opc_split d where d.zone_id = l.zone_id and d.begin_dt = l.begin_dt and l.err is null;
        delete from bvx_import_opc.opc_split;
      end if;
      delete from bvx_import_opc.opc_t;
      insert into bvx_import_opc.opc_t (zone_id, pc_id, begin_dt, price, open_id)
      select y.*,
             (select r.tariff_table_id from tariff_tables r
               where r.tariff_plan_id = v_tp and r.zone_id = y.zone_id and r.day_group_id = v_dg
                 and coalesce(r.tt_code_ids, '{}') = case when y.pc_id is null then '{}'::bigint[] else array[y.pc_id] end
                 and r.tt_masks is null and r.is_active = 1
                 and (r.end_dt is null or r.end_dt > y.begin_dt)
               order by r.start_dt desc nulls last limit 1) open_id
        from ((select distinct on (x.zone_id) x.zone_id, null::bigint pc_id, x.begin_dt, x.price
                from bvx_import_opc.opc_l x where x.err is null
                 and not exists (select 1 from bvx_import_opc.opc_split d where d.zone_id = x.zone_id and d.begin_dt = x.begin_dt)
               order by x.zone_id, x.begin_dt desc)
              union all
              (select distinct on (x.zone_id, p.phone_code_id) x.zone_id, p.phone_code_id, x.begin_dt, x.price
                from bvx_import_opc.opc_l x
                join bvx_import_opc.opc_split d on d.zone_id = x.zone_id and d.begin_dt = x.begin_dt
                join bvx_import_opc.opc_c c on c.id = x.id
                join phone_codes p on p.zone_group_id = v_zg and p.full_phone_code = c.code
               where x.err is null
               order by x.zone_id, p.phone_code_id, x.begin_dt desc)) y;
      analyze bvx_import_opc.opc_t_work;
      delete from bvx_import_opc.opc_t t using tariff_tables r
       where r.tariff_table_id = t.open_id and r.qty_units = t.price and r.start_dt <= t.begin_dt;
      insert into opc_file_objects (opc_file_id, kind, obj_id, old_end_dt)
      select f.opc_file_id, 't', r.tariff_table_id, r.end_dt from tariff_tables r join bvx_import_opc.opc_t t on t.open_id = r.tariff_table_id
      on conflict do nothing;
      update tariff_tables r set end_dt = t.begin_dt, changed = v_now, changer = v_me
        from bvx_import_opc.opc_t t where r.tariff_table_id = t.open_id;
      with k as (
        insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, phone_code_id, day_group_id, start_dt, time_start, time_end,
                                   qty_units, is_active, create_dt, owner)
        select nextval('tariff_tables_seq'), v_tp, t.zone_id, t.pc_id, v_dg, t.begin_dt, '0000', '2400', t.price, 1, v_now, v_me
          from bvx_import_opc.opc_t t
        returning tariff_table_id)
      insert into opc_file_objects (opc_file_id, kind, obj_id) select f.opc_file_id, 'T', tariff_table_id from k;
      if bvx_import_opc.has_option(o, 'TT') then
        -- A full update: rows of zones the file does not price end at its first date.
        insert into opc_file_objects (opc_file_id, kind, obj_id, old_end_dt)
        select f.opc_file_id, 't', r.tariff_table_id, r.end_dt from tariff_tables r
         where r.tariff_plan_id = v_tp and r.end_dt is null and r.is_active = 1
           and r.start_dt < (select min(begin_dt) from bvx_import_opc.opc_l)
           and not exists (select 1 from bvx_import_opc.opc_l l where l.zone_id = r.zone_id)
        on conflict do nothing;
        update tariff_tables r set end_dt = (select min(begin_dt) from bvx_import_opc.opc_l), changed = v_now, changer = v_me
         where r.tariff_plan_id = v_tp and r.end_dt is null and r.is_active = 1
           and r.start_dt < (select min(begin_dt) from bvx_import_opc.opc_l)
           and not exists (select 1 from bvx_import_opc.opc_l l where l.zone_id = r.zone_id);
      end if;
    end if;
  end if;

  update opc_file_lines fl set process_state = case when l.err is null then 'P' else 'E' end, process_msg = l.err
    from bvx_import_opc.opc_l l where l.id = fl.opc_file_line_id;
  call bvx_import_opc.update_counts(f.opc_file_id);
  select count(*) into n from bvx_import_opc.opc_l where err is null;
  v_msg := format('Обработано строк: %s', n);
  if exists (select 1 from bvx_import_opc.opc_l where err is not null) then
    v_msg := v_msg || format(', с ошибками: %s', (select count(*) from bvx_import_opc.opc_l where err is not null));
  end if;
  update opc_files
     set process_state = case when exists (select 1 from opc_file_lines l where l.opc_file_id = f.opc_file_id
                                              and l.process_state = 'E') then 'E' else 'X' end,
         process_dt = v_now, process_msg = v_msg
   where opc_file_id = f.opc_file_id;
  -- The run's work rows go with it.
  delete from bvx_import_opc.opc_l;
  delete from bvx_import_opc.opc_c;
  delete from bvx_import_opc.opc_g;
  delete from bvx_import_opc.opc_cz;
  delete from bvx_import_opc.opc_bad;
  delete from bvx_import_opc.opc_split;
  delete from bvx_import_opc.opc_t;
end
$$;

-- Undoes a processing: the rows it closed get their ends back, what it made goes (a made code
-- or zone still used elsewhere is refused by its references); the file and its lines are not
-- processed again.
create or replace procedure bvx_import_opc.cancel_process_file(a_opc_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_opc', 'E');
  perform 1 from opc_files where opc_file_id = a_opc_file_id for update;
  delete from tariff_tables where tariff_table_id in (select obj_id from opc_file_objects
                                                       where opc_file_id = a_opc_file_id and kind = 'T');
  update tariff_tables r set end_dt = o.old_end_dt
    from opc_file_objects o where o.opc_file_id = a_opc_file_id and o.kind = 't' and o.obj_id = r.tariff_table_id;
  delete from zones_phone_codes where zpc_id in (select obj_id from opc_file_objects
                                                  where opc_file_id = a_opc_file_id and kind = 'L');
  update zones_phone_codes l set end_dt = o.old_end_dt
    from opc_file_objects o where o.opc_file_id = a_opc_file_id and o.kind = 'l' and o.obj_id = l.zpc_id;
  delete from tariff_groups where tariff_plan_group_id in (select obj_id from opc_file_objects
                                                            where opc_file_id = a_opc_file_id and kind = 'P');
  delete from tariff_plan_groups where tariff_plan_group_id in (select obj_id from opc_file_objects
                                                                 where opc_file_id = a_opc_file_id and kind = 'P');
  delete from phone_codes where phone_code_id in (select obj_id from opc_file_objects
                                                   where opc_file_id = a_opc_file_id and kind = 'C');
  delete from zones where zone_id in (select obj_id from opc_file_objects where opc_file_id = a_opc_file_id and kind = 'Z');
  delete from opc_file_objects where opc_file_id = a_opc_file_id and kind in ('T', 't', 'L', 'l', 'C', 'Z', 'P');
  delete from opc_file_objects where opc_file_id = a_opc_file_id;
  update opc_file_lines set process_state = ' ', process_msg = null
   where opc_file_id = a_opc_file_id and process_state <> '.';
  update opc_files set process_state = ' ', process_msg = null, process_dt = null where opc_file_id = a_opc_file_id;
  call bvx_import_opc.update_counts(a_opc_file_id);
end
$$;

create or replace procedure bvx_import_opc.cancel_process_and_delete_file(a_opc_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_opc', 'D');
  call bvx_import_opc.cancel_process_file(a_opc_file_id);
  delete from opc_files where opc_file_id = a_opc_file_id;
end
$$;

-- Forgets what the file made: the data stays, the file is not processed.
create or replace procedure bvx_import_opc.clear_file_links(a_opc_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_opc', 'E');
  delete from opc_file_objects where opc_file_id = a_opc_file_id;
  update opc_file_lines set process_state = ' ', process_msg = null
   where opc_file_id = a_opc_file_id and process_state <> '.';
  update opc_files set process_state = ' ', process_msg = null, process_dt = null where opc_file_id = a_opc_file_id;
  call bvx_import_opc.update_counts(a_opc_file_id);
end
$$;

create or replace procedure bvx_import_opc.clear_links_and_delete_file(a_opc_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_opc', 'D');
  delete from opc_files where opc_file_id = a_opc_file_id;
end
$$;

-- Marks: a line that still needs processing can be left out, and taken back.
create or replace procedure bvx_import_opc.line_mark_to_skip(a_opc_file_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_file bigint;
begin
  perform bvx_rights.check('import_opc', 'E');
  update opc_file_lines set process_state = '.'
   where opc_file_line_id = a_opc_file_line_id and process_state in (' ', '-', 'E')
  returning opc_file_id into v_file;
  if v_file is not null then
    call bvx_import_opc.update_counts(v_file);
  end if;
end
$$;

create or replace procedure bvx_import_opc.line_unmark_to_skip(a_opc_file_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_file bigint;
begin
  perform bvx_rights.check('import_opc', 'E');
  update opc_file_lines set process_state = ' '
   where opc_file_line_id = a_opc_file_line_id and process_state = '.'
  returning opc_file_id into v_file;
  if v_file is not null then
    call bvx_import_opc.update_counts(v_file);
  end if;
end
$$;

revoke execute on all functions in schema bvx_import_opc from public;
revoke execute on all procedures in schema bvx_import_opc from public;
grant execute on function bvx_import_opc.known_file_process_options(), bvx_import_opc.has_option(varchar, varchar),
  bvx_import_opc.line_needs_process(char), bvx_import_opc.need_process_line(bigint),
  bvx_import_opc.import_file(varchar, varchar, varchar, varchar, jsonb) to brovix_staff;
grant execute on procedure bvx_import_opc.set_file_options(bigint, varchar, varchar, varchar, varchar, varchar, bigint,
  varchar, bigint, varchar, bigint, varchar, bigint, varchar, varchar),
  bvx_import_opc.process_file(bigint), bvx_import_opc.cancel_process_file(bigint),
  bvx_import_opc.cancel_process_and_delete_file(bigint), bvx_import_opc.clear_file_links(bigint),
  bvx_import_opc.clear_links_and_delete_file(bigint), bvx_import_opc.line_mark_to_skip(bigint),
  bvx_import_opc.line_unmark_to_skip(bigint) to brovix_staff;
