-- Files of Internet destination codes: a file's lines (a name, a list of codes and ranges, a
-- period) are staged under a file record; processing makes the codes below the parent node the
-- file card names and links them to the line that made them, so that the processing can be
-- undone. An import is one piece of work: an unprocessed file of the same name takes the new
-- lines in place of its old ones, and the newest file of a name is the current one.
-- File states: " " not processed, "E" processed with errors (may run again), "X" processed.
-- Line states: " " new, "-" nothing to make (every code existed), "." marked to skip, "E" error,
-- "X" processed.

create schema if not exists bvx_import_ipc authorization brovix_owner;
grant usage on schema bvx_import_ipc to brovix_staff;

create sequence if not exists ipc_files_seq;
create sequence if not exists ipc_file_lines_seq;

create table if not exists ipc_files (
  ipc_file_id       bigint primary key default nextval('ipc_files_seq'),
  process_state     char(1) not null default ' ' check (process_state in (' ', 'E', 'X', 'e', 'x')),
  create_dt         timestamp(0) not null default localtimestamp(0),
  process_dt        timestamp(0),
  file_name         varchar(256) not null,
  par_phone_code_id bigint references phone_codes on delete set null,
  cnt               integer not null default 0,
  err_cnt           integer,
  skp_cnt           integer,
  del_cnt           integer,
  process_msg       varchar(4000),
  actual            smallint not null default 1 check (actual in (0, 1)),
  owner             bigint
);
create index if not exists ipc_files_create_ix on ipc_files (create_dt);
create index if not exists ipc_files_name_ix on ipc_files (file_name);

create table if not exists ipc_file_lines (
  ipc_file_line_id bigint primary key default nextval('ipc_file_lines_seq'),
  ipc_file_id      bigint not null references ipc_files on delete cascade,
  file_line_no     integer,
  process_state    char(1) not null default ' ',
  area_name        varchar(256),
  codes            varchar(4000) not null,
  begin_dt         timestamp(0),
  end_dt           timestamp(0),
  del_cnt          integer,
  process_msg      varchar(4000)
);
create index if not exists ipc_file_lines_file_ix on ipc_file_lines (ipc_file_id, ipc_file_line_id);

-- The codes a line made (created) or found already there; a code deleted by hand takes its link
-- with it and is counted on the line and the file.
create table if not exists ipc_file_codes (
  ipc_file_line_id bigint not null references ipc_file_lines on delete cascade,
  phone_code_id    bigint not null references phone_codes on delete cascade,
  created          boolean not null,
  primary key (ipc_file_line_id, phone_code_id)
);
create index if not exists ipc_file_codes_code_ix on ipc_file_codes (phone_code_id);

grant select on ipc_files, ipc_file_lines, ipc_file_codes to brovix_staff;
revoke insert, update, delete on ipc_files, ipc_file_lines, ipc_file_codes from brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Файлы Интернет-кодов направлений', 'import_ipc', 'BCED', 'Импорт кодов и тарифов'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'import_ipc');

create or replace function bvx_import_ipc.c_line_states_need_process()
returns varchar
language sql immutable
as $$ select ' E'::varchar $$;

-- Codes deleted by hand after the processing.
create or replace function bvx_import_ipc.count_deleted_t()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if coalesce(current_setting('bvx_import_ipc.own', true), '') = '1' then
    return old;
  end if;
  update ipc_file_lines set del_cnt = coalesce(del_cnt, 0) + 1 where ipc_file_line_id = old.ipc_file_line_id;
  update ipc_files f set del_cnt = coalesce(f.del_cnt, 0) + 1
    from ipc_file_lines l where l.ipc_file_line_id = old.ipc_file_line_id and f.ipc_file_id = l.ipc_file_id;
  return old;
end
$$;
drop trigger if exists ipc_file_codes_deleted_t on ipc_file_codes;
create or replace trigger ipc_file_codes_deleted_t after delete on ipc_file_codes
  for each row execute function bvx_import_ipc.count_deleted_t();

-- Import: a json array of objects with area_name, codes, begin_dt, end_dt (and file_line_no).
create or replace function bvx_import_ipc.import_file(a_file_name varchar, a_lines jsonb,
                                                      out file_id bigint, out replaced boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name varchar := left(nullif(trim(regexp_replace(coalesce(a_file_name, ''), '^.*[/\\]', '')), ''), 256);
begin
  perform bvx_rights.check('import_ipc', 'C');
  if v_name is null then
    perform raise_application_error(-20930, 'Укажите имя файла');
  end if;
  if a_lines is null or jsonb_typeof(a_lines) <> 'array' or jsonb_array_length(a_lines) = 0 then
    perform raise_application_error(-20931, 'Не импортировано ни одной записи');
  end if;
  if exists (select 1 from jsonb_array_elements(a_lines) e where nullif(trim(e ->> 'codes'), '') is null) then
    perform raise_application_error(-20932, 'Не задан код направления');
  end if;
  perform pg_advisory_xact_lock(hashtext('bvx_import_ipc.import_file'));
  select f.ipc_file_id into file_id
    from ipc_files f
   where f.file_name = v_name and f.actual = 1 and f.process_state = ' '
     and not exists (select 1 from ipc_file_lines l join ipc_file_codes c on c.ipc_file_line_id = l.ipc_file_line_id
                      where l.ipc_file_id = f.ipc_file_id)
   order by f.ipc_file_id desc limit 1
     for update;
  replaced := file_id is not null;
  if replaced then
    delete from ipc_file_lines where ipc_file_id = file_id;
    update ipc_files set create_dt = localtimestamp(0), process_msg = null, err_cnt = null, skp_cnt = null,
                         del_cnt = null, owner = bvx_current_personal_id()
     where ipc_file_id = file_id;
  else
    insert into ipc_files (file_name, owner) values (v_name, bvx_current_personal_id()) returning ipc_file_id into file_id;
  end if;
  insert into ipc_file_lines (ipc_file_id, file_line_no, area_name, codes, begin_dt, end_dt)
  select file_id, r.file_line_no, nullif(trim(r.area_name), ''), trim(r.codes), r.begin_dt, r.end_dt
    from jsonb_populate_recordset(null::ipc_file_lines, a_lines) r;
  update ipc_files set actual = 0 where file_name = v_name and actual = 1 and ipc_file_id <> file_id;
  update ipc_files set actual = 1, cnt = (select count(*) from ipc_file_lines where ipc_file_id = file_id)
   where ipc_file_id = file_id;
end
$$;

-- The parent node of a file's codes; only while nothing is made from the file.
create or replace procedure bvx_import_ipc.set_parent(a_ipc_file_id bigint, a_phone_code_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_ipc', 'E');
  if not exists (select 1 from ipc_files where ipc_file_id = a_ipc_file_id and process_state in (' ', 'E')) then
    perform raise_application_error(-20933, 'Параметры обработанного файла не меняются');
  end if;
  if a_phone_code_id is not null and not exists (select 1 from phone_codes where phone_code_id = a_phone_code_id) then
    perform raise_application_error(-20934, 'Код не выбран');
  end if;
  update ipc_files set par_phone_code_id = a_phone_code_id where ipc_file_id = a_ipc_file_id;
end
$$;

-- The node and its ancestors, topmost first (level 0); a loop in the tree ends the walk.
create or replace function bvx_import_ipc.parent_path(a_phone_code_id bigint)
returns table (lvl integer, phone_code_id bigint, phone_code_name varchar, phone_code varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with recursive up (depth, phone_code_id, par_phone_code_id, phone_code_name, phone_code) as (
    select 0, p.phone_code_id, p.par_phone_code_id, p.phone_code_name, p.phone_code
      from phone_codes p where p.phone_code_id = a_phone_code_id
    union all
    select u.depth + 1, p.phone_code_id, p.par_phone_code_id, p.phone_code_name, p.phone_code
      from up u join phone_codes p on p.phone_code_id = u.par_phone_code_id
  ) cycle phone_code_id set is_cycle using walk
  select (max(depth) over () - depth)::integer, phone_code_id, phone_code_name, phone_code
    from up where not is_cycle
   order by depth desc
$$;

-- The codes of a list, or null when one part is no code: digits, or "a-b" of digits of equal
-- length with a <= b (at most 10000 codes).
create or replace function bvx_import_ipc.line_codes(a_list text)
returns text[]
language plpgsql immutable
as $$
declare
  p text;
  r text[] := '{}';
begin
  foreach p in array regexp_split_to_array(trim(coalesce(a_list, '')), '\s*[,; ]\s*') loop
    continue when p = '';
    if p ~ '^[0-9]+$' then
      r := r || p;
    elsif p ~ '^[0-9]+-[0-9]+$' and length(split_part(p, '-', 1)) = length(split_part(p, '-', 2))
          and split_part(p, '-', 2)::numeric - split_part(p, '-', 1)::numeric between 0 and 9999 then
      r := r || array(select lpad(g::text, length(split_part(p, '-', 1)), '0')
                        from generate_series(split_part(p, '-', 1)::numeric, split_part(p, '-', 2)::numeric) g);
    else
      return null;
    end if;
  end loop;
  return case when cardinality(r) = 0 then null else r end;
end
$$;

-- Processes the file's lines that wait for it, in one piece of work: each line's codes below the
-- file's parent node for the line's period, named by the line; a code already there is linked,
-- not made again, so a second run makes nothing.
create or replace procedure bvx_import_ipc.process_file(a_ipc_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  f     ipc_files;
  par   phone_codes;
  v_new integer;
  v_lines bigint[];
  v_errs varchar[];
begin
  perform bvx_rights.check('import_ipc', 'E');
  select * into f from ipc_files where ipc_file_id = a_ipc_file_id for update;
  if f.ipc_file_id is null then
    perform raise_application_error(-20935, 'Файл не найден');
  end if;
  if f.process_state = 'X' then
    perform raise_application_error(-20936, 'Файл уже обработан');
  end if;
  select * into par from phone_codes where phone_code_id = f.par_phone_code_id;
  if par.phone_code_id is null then
    perform raise_application_error(-20937, 'Укажите родительский узел файла');
  end if;

  -- The lines and their codes in one statement; each code once, at its first line. The lines'
  -- errors are kept for their states below, which read the links written here.
  with ipc_todo as materialized (
    select l.ipc_file_line_id line_id, l.area_name, l.begin_dt, l.end_dt, bvx_import_ipc.line_codes(l.codes) codes,
           case when bvx_import_ipc.line_codes(l.codes) is null then 'Неверный список кодов: ' || l.codes
                when l.end_dt < l.begin_dt then 'Дата по раньше даты с' end::varchar err
      from ipc_file_lines l
     where l.ipc_file_id = a_ipc_file_id
       and strpos(bvx_import_ipc.c_line_states_need_process(), l.process_state) > 0
  ), found as (
    select distinct on (c.code) t.line_id, c.code, t.area_name, t.begin_dt, t.end_dt,
           (select p.phone_code_id from phone_codes p
             where p.par_phone_code_id = par.phone_code_id and p.phone_code = c.code limit 1) phone_code_id
      from ipc_todo t cross join lateral unnest(t.codes) c(code)
     where t.err is null
     order by c.code, t.line_id
  ), ipc_code as materialized (
    select d.line_id, d.code, d.area_name, d.begin_dt, d.end_dt, d.phone_code_id is null is_new,
           coalesce(d.phone_code_id, nextval('phone_codes_seq')) phone_code_id
      from found d
  ), made as (
    insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, phone_code_name,
                             zone_group_id, service_class, call_type, begin_dt, end_dt)
    select c.phone_code_id, par.phone_code_id, c.code, coalesce(par.full_phone_code, '') || c.code,
           coalesce(c.area_name, c.code), par.zone_group_id, par.service_class, par.call_type, c.begin_dt, c.end_dt
      from ipc_code c
     where c.is_new
    returning 1
  ), linked as (
    insert into ipc_file_codes (ipc_file_line_id, phone_code_id, created)
    select c.line_id, c.phone_code_id, c.is_new from ipc_code c
    on conflict do nothing
  )
  select (select count(*) from made), coalesce((select array_agg(t.line_id order by t.line_id) from ipc_todo t), '{}'),
         coalesce((select array_agg(t.err order by t.line_id) from ipc_todo t), '{}')
    into v_new, v_lines, v_errs;

  update ipc_file_lines l
     set process_state = case when t.err is not null then 'E'
                              when exists (select 1 from ipc_file_codes c where c.ipc_file_line_id = l.ipc_file_line_id and c.created) then 'X'
                              else '-' end,
         process_msg = t.err
    from unnest(v_lines, v_errs) t(line_id, err) where t.line_id = l.ipc_file_line_id;

  update ipc_files fl
     set err_cnt = nullif(s.e, 0), skp_cnt = nullif(s.s, 0), process_dt = localtimestamp(0),
         process_state = case when s.e > 0 then 'E' else 'X' end,
         process_msg = format('Обработано строк: %s, создано кодов: %s, ошибок: %s', s.x, v_new, s.e)
    from (select count(*) filter (where process_state = 'E') e, count(*) filter (where process_state in ('-', '.')) s,
                 count(*) filter (where process_state = 'X') x
            from ipc_file_lines where ipc_file_id = a_ipc_file_id) s
   where fl.ipc_file_id = a_ipc_file_id;
end
$$;

-- Undoes the processing: the codes the file made go (refused while anything uses them), the
-- links go, the file and its lines wait for processing again.
create or replace procedure bvx_import_ipc.cancel_process_file(a_ipc_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_made bigint[];
begin
  perform bvx_rights.check('import_ipc', 'E');
  perform 1 from ipc_files where ipc_file_id = a_ipc_file_id for update;
  perform set_config('bvx_import_ipc.own', '1', true);
  select array_agg(c.phone_code_id) into v_made
    from ipc_file_codes c join ipc_file_lines l on l.ipc_file_line_id = c.ipc_file_line_id
   where l.ipc_file_id = a_ipc_file_id and c.created;
  delete from ipc_file_codes c using ipc_file_lines l
   where l.ipc_file_line_id = c.ipc_file_line_id and l.ipc_file_id = a_ipc_file_id;
  begin
    delete from phone_codes where phone_code_id = any (coalesce(v_made, '{}'));
  exception when foreign_key_violation then
    perform raise_application_error(-20938, 'Коды, созданные при обработке файла, уже используются');
  end;
  perform set_config('bvx_import_ipc.own', '', true);
  update ipc_file_lines set process_state = ' ', process_msg = null, del_cnt = null
   where ipc_file_id = a_ipc_file_id and process_state <> '.';
  update ipc_files set process_state = ' ', process_msg = null, process_dt = null, err_cnt = null, skp_cnt = null,
                       del_cnt = null
   where ipc_file_id = a_ipc_file_id;
end
$$;

-- The file forgets what it made: the codes stay, the file waits for processing again.
create or replace procedure bvx_import_ipc.clear_file_links(a_ipc_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_ipc', 'E');
  perform set_config('bvx_import_ipc.own', '1', true);
  delete from ipc_file_codes c using ipc_file_lines l
   where l.ipc_file_line_id = c.ipc_file_line_id and l.ipc_file_id = a_ipc_file_id;
  perform set_config('bvx_import_ipc.own', '', true);
  update ipc_file_lines set process_state = ' ', process_msg = null, del_cnt = null
   where ipc_file_id = a_ipc_file_id and process_state <> '.';
  update ipc_files set process_state = ' ', process_msg = null, process_dt = null, err_cnt = null, skp_cnt = null,
                       del_cnt = null
   where ipc_file_id = a_ipc_file_id;
end
$$;

create or replace procedure bvx_import_ipc.clear_links_and_delete_file(a_ipc_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_ipc', 'D');
  perform set_config('bvx_import_ipc.own', '1', true);
  delete from ipc_files where ipc_file_id = a_ipc_file_id;
  perform set_config('bvx_import_ipc.own', '', true);
end
$$;

create or replace procedure bvx_import_ipc.line_mark_to_skip(a_ipc_file_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_ipc', 'E');
  update ipc_file_lines set process_state = '.', process_msg = null
   where ipc_file_line_id = a_ipc_file_line_id and process_state in (' ', '-', 'E');
  update ipc_files f
     set skp_cnt = nullif((select count(*) from ipc_file_lines l where l.ipc_file_id = f.ipc_file_id and l.process_state in ('-', '.')), 0),
         err_cnt = nullif((select count(*) from ipc_file_lines l where l.ipc_file_id = f.ipc_file_id and l.process_state = 'E'), 0)
   where f.ipc_file_id = (select ipc_file_id from ipc_file_lines where ipc_file_line_id = a_ipc_file_line_id);
end
$$;

create or replace procedure bvx_import_ipc.line_unmark_to_skip(a_ipc_file_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('import_ipc', 'E');
  update ipc_file_lines set process_state = ' ' where ipc_file_line_id = a_ipc_file_line_id and process_state = '.';
  update ipc_files f
     set skp_cnt = nullif((select count(*) from ipc_file_lines l where l.ipc_file_id = f.ipc_file_id and l.process_state in ('-', '.')), 0)
   where f.ipc_file_id = (select ipc_file_id from ipc_file_lines where ipc_file_line_id = a_ipc_file_line_id);
end
$$;
