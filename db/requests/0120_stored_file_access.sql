-- The bytes of a stored file go only to a caller who may see one of its owners: a request, an
-- older complaint, a client or a branch. Staff read the other columns of files as before; the
-- content comes through bvx_stored_files.content. The files of older complaints and of clients
-- are renamed and replaced through bvx_stored_files.update_file, which keep who stored the file and when
-- and stamp who changed it.

create schema if not exists bvx_stored_files authorization brovix_owner;
grant usage on schema bvx_stored_files to brovix_staff;

do $$
declare
  v_cols text;
begin
  select string_agg(quote_ident(a.attname), ', ' order by a.attnum) into v_cols
    from pg_catalog.pg_attribute a
   where a.attrelid = 'brovix.files'::regclass and a.attnum > 0 and not a.attisdropped
     and a.attname <> 'rawdata';
  execute 'revoke select on brovix.files from public, brovix_staff';
  execute format('grant select (%s) on brovix.files to brovix_staff', v_cols);
end
$$;

-- Whether the caller sees the older complaint: its own, or others' by "complaints:nonowned"
-- (as the rows' rules of the complaints decide it for the verb).
create or replace function bvx_stored_files.complaint_allowed(a_complaint_id bigint, a_verb char)
returns boolean
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select exists (select 1 from brovix.complaints c
                  where c.complaint_id = a_complaint_id
                    and (bvx_rights.allowed_or('complaints:nonowned', a_verb, true)
                         or c.owner = brovix.bvx_current_personal_id()))
$$;
revoke execute on function bvx_stored_files.complaint_allowed(bigint, char) from public;

-- True when the caller may see one of the file's owners; refused (and logged) otherwise.
create or replace function bvx_stored_files.check_read(a_file_id bigint)
returns boolean
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if not (exists (select 1 from brovix.iz36_cmplnt_files l where l.file_id = a_file_id)
          or exists (select 1 from brovix.complaint_files l where l.file_id = a_file_id)
          or exists (select 1 from brovix.client_files l where l.file_id = a_file_id)
          or exists (select 1 from brovix.company_info_files l where l.file_id = a_file_id)) then
    perform raise_application_error(-20642, 'Файл не найден в БД');
  end if;
  -- One owner the caller may see is enough.
  if not ((exists (select 1 from brovix.iz36_cmplnt_files l where l.file_id = a_file_id)
           and bvx_rights.allowed_or('iz36_cmplnts', 'B', true) and bvx_rights.allowed_or('iz36_cmplnt_files', 'B', true))
          or (bvx_rights.allowed_or('complaint_files', 'B', true)
              and exists (select 1 from brovix.complaint_files l
                           where l.file_id = a_file_id and bvx_stored_files.complaint_allowed(l.complaint_id, 'B')))
          or (exists (select 1 from brovix.client_files l where l.file_id = a_file_id)
              and bvx_rights.allowed_or('client_files', 'B', true))
          or (exists (select 1 from brovix.company_info_files l where l.file_id = a_file_id)
              and bvx_rights.allowed_or('company_info', 'B', true))) then
    perform bvx_rights.refuse('files', 'B');
  end if;
  return true;
end
$$;
revoke execute on function bvx_stored_files.check_read(bigint) from public, brovix_staff;

-- The file's bytes after that check. Plain SQL hands the stored value on without copying it into a
-- variable first (a file may be hundreds of megabytes).
create or replace function bvx_stored_files.content(a_file_id bigint)
returns bytea
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select case when bvx_stored_files.check_read(a_file_id)
              then coalesce((select f.rawdata from brovix.files f where f.file_id = a_file_id), '\x'::bytea) end
$$;
revoke execute on function bvx_stored_files.content(bigint) from public;
grant execute on function bvx_stored_files.content(bigint) to brovix_staff;

-- Renames a stored file (an empty name keeps the old one) and changes its remark; a_data not null
-- replaces its content too, with the date of the new content. The row keeps its author and
-- creation time; the trigger stamps the change. The owners' routines call it after their checks.
create or replace procedure bvx_stored_files.rewrite(a_file_id bigint, a_file_name varchar, a_remark varchar,
                                                     a_data bytea, a_file_date timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set plan_cache_mode = force_generic_plan
as $$
begin
  update brovix.files
     set file_name = coalesce(nullif(btrim(a_file_name), ''), file_name), remark = nullif(a_remark, ''),
         file_date = case when a_data is null then file_date else coalesce(a_file_date, localtimestamp(0)) end,
         rawdata = coalesce(a_data, rawdata), file_size = coalesce(octet_length(a_data), file_size)
   where file_id = a_file_id;
end
$$;
revoke execute on procedure bvx_stored_files.rewrite(bigint, varchar, varchar, bytea, timestamp)
  from public, brovix_staff;

-- Renames or replaces a file of an older complaint (a_owner_kind 'K') or of a client ('C'): the
-- right to that owner's files, the file linked to that owner, and for a complaint the right to
-- change that complaint.
create or replace procedure bvx_stored_files.update_file(a_owner_kind char, a_owner_id bigint, a_file_id bigint,
                                                         a_file_name varchar, a_remark varchar, a_data bytea,
                                                         a_file_date timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set plan_cache_mode = force_generic_plan
as $$
begin
  if a_owner_kind = 'K' then
    perform bvx_rights.check('complaint_files', 'E');
    if not exists (select 1 from brovix.complaint_files l where l.complaint_id = a_owner_id and l.file_id = a_file_id) then
      perform raise_application_error(-20642, 'Файл не найден в БД');
    end if;
    if not bvx_stored_files.complaint_allowed(a_owner_id, 'E') then
      perform bvx_rights.refuse('complaints:nonowned', 'E');
    end if;
  elsif a_owner_kind = 'C' then
    perform bvx_rights.check('client_files', 'E');
    if not exists (select 1 from brovix.client_files l where l.client_id = a_owner_id and l.file_id = a_file_id) then
      perform raise_application_error(-20642, 'Файл не найден в БД');
    end if;
  else
    perform raise_application_error(-20644, 'Неизвестный владелец файла');
  end if;
  call bvx_stored_files.rewrite(a_file_id, a_file_name, a_remark, a_data, a_file_date);
end
$$;
revoke execute on procedure bvx_stored_files.update_file(char, bigint, bigint, varchar, varchar, bytea, timestamp)
  from public;
grant execute on procedure bvx_stored_files.update_file(char, bigint, bigint, varchar, varchar, bytea, timestamp)
  to brovix_staff;

-- The rights the routines check, for the rights editor to set.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'BCED', v.area
  from (values ('Файлы клиентов', 'client_files', 'Клиенты'),
               ('Вложения (файлы) контактов (сообщений)', 'complaint_files', 'Заявки')) v (obj_name, obj_code, area)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);

-- The installation's filter and size limit of the clients' stored files, for the global
-- parameters dialog to set (the file dialog reads them; empty: no filter, no limit).
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, remark)
select v.code, c.param_category_id, v.name, 'C', null, v.remark
  from parameter_categories c,
       (values ('client_files:file_name_filter', 'Фильтр файлов клиента',
                'Фильтр выбора файла клиента: описание и маски через "|", маски одного описания через ";"'),
               ('client_files:file_max_size', 'Наибольший размер файла клиента, Мб',
                'Наибольший размер файла клиента в мегабайтах (десятичное число); пусто - без ограничения'))
         v (code, name, remark)
 where c.code = 'SYSTEM'
on conflict (param_code) do nothing;
