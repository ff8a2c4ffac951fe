-- The references of printed documents written by staff: the file types of stored document
-- files, the parameter codes of document templates and which templates and print codes use
-- each code. Staff read the tables; each write goes through a routine here after its right.

create schema if not exists bvx_doc_refs authorization brovix_owner;
grant usage on schema bvx_doc_refs to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Типы файлов документов', 'bill_file_types', 'CBED', 'Документы'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'bill_file_types');

-- The file types of the documents' stored files (bill_files, the bills', refer to them).
create sequence if not exists bill_file_types_seq;
create table if not exists bill_file_types (
  bill_file_type_id bigint primary key default nextval('bill_file_types_seq'),
  code              varchar(16) not null unique,
  ext               varchar(16) not null check (ext ~ '^[A-Za-z0-9]+$'),
  description       varchar(256)
);
comment on table bill_file_types is 'Тип файла для документов: each type makes one file per exported document';

-- A file type, new (a_id null) or changed; its id.
create or replace function bvx_doc_refs.save_bill_file_type(a_id bigint, a_code varchar, a_ext varchar,
                                                            a_description varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('bill_file_types', case when a_id is null then 'C' else 'E' end);
  if nullif(btrim(a_code), '') is null then
    perform brovix.raise_application_error(-20401, 'Укажите код типа файла');
  end if;
  -- The extension names the export filter and ends the stored file's name: letters and digits.
  if coalesce(btrim(a_ext), '') !~ '^[A-Za-z0-9]+$' then
    perform brovix.raise_application_error(-20402, format('Расширение файла "%s": только латинские буквы и цифры, без точки',
                                                           coalesce(a_ext, '')));
  end if;
  if a_id is null then
    insert into brovix.bill_file_types (code, ext, description)
    values (btrim(a_code), btrim(a_ext), nullif(btrim(a_description), ''))
    returning bill_file_type_id into v_id;
  else
    update brovix.bill_file_types
       set code = btrim(a_code), ext = btrim(a_ext), description = nullif(btrim(a_description), '')
     where bill_file_type_id = a_id
    returning bill_file_type_id into v_id;
    if v_id is null then
      perform brovix.raise_application_error(-20403, format('Тип файла %s не найден', a_id));
    end if;
  end if;
  return v_id;
end
$$;

-- A file type that no stored file has.
create or replace procedure bvx_doc_refs.delete_bill_file_type(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('bill_file_types', 'D');
  begin
    delete from brovix.bill_file_types where bill_file_type_id = a_id;
  exception when foreign_key_violation then
    -- The stored files (the bills') keep their type.
    perform brovix.raise_application_error(-20404, 'Есть файлы документов этого типа: удалить нельзя');
  end;
  if not found then
    perform brovix.raise_application_error(-20403, format('Тип файла %s не найден', a_id));
  end if;
end
$$;

-- A template parameter code, new or changed.
create or replace procedure bvx_doc_refs.save_template_param(a_code varchar, a_db_table varchar, a_db_field varchar,
  a_format varchar, a_options varchar, a_prefix varchar, a_suffix varchar, a_remark varchar,
  a_linked_doc_type_id bigint, a_description varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', case when exists (select 1 from brovix.template_params p
                                                               where p.templ_param_code = a_code) then 'E' else 'C' end);
  -- A body writes the code between angle brackets: the code itself holds none.
  if nullif(btrim(a_code), '') is null or a_code ~ '[<>]' then
    perform brovix.raise_application_error(-20405, 'Укажите код параметра шаблона без знаков < и >');
  end if;
  insert into brovix.template_params (templ_param_code, db_table, db_field, format, options, prefix, suffix, remark,
                                      linked_doc_type_id, description)
  values (btrim(a_code), nullif(a_db_table, ''), nullif(a_db_field, ''), nullif(a_format, ''), nullif(a_options, ''),
          nullif(a_prefix, ''), nullif(a_suffix, ''), nullif(a_remark, ''), a_linked_doc_type_id, nullif(a_description, ''))
  on conflict (templ_param_code) do update
    set db_table = excluded.db_table, db_field = excluded.db_field, format = excluded.format,
        options = excluded.options, prefix = excluded.prefix, suffix = excluded.suffix, remark = excluded.remark,
        linked_doc_type_id = excluded.linked_doc_type_id, description = excluded.description;
end
$$;

-- A new code: one that exists already is refused, not overwritten.
create or replace procedure bvx_doc_refs.add_template_param(a_code varchar, a_db_table varchar, a_db_field varchar,
  a_format varchar, a_options varchar, a_prefix varchar, a_suffix varchar, a_remark varchar,
  a_linked_doc_type_id bigint, a_description varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', 'C');
  if exists (select 1 from brovix.template_params p where p.templ_param_code = btrim(a_code)) then
    perform brovix.raise_application_error(-20408, format('Параметр шаблона %s уже есть', btrim(a_code)));
  end if;
  call bvx_doc_refs.save_template_param(a_code, a_db_table, a_db_field, a_format, a_options, a_prefix, a_suffix,
                                        a_remark, a_linked_doc_type_id, a_description);
end
$$;

-- A code changed, perhaps renamed: its links to templates follow the new code.
create or replace procedure bvx_doc_refs.change_template_param(a_old_code varchar, a_code varchar, a_db_table varchar,
  a_db_field varchar, a_format varchar, a_options varchar, a_prefix varchar, a_suffix varchar, a_remark varchar,
  a_linked_doc_type_id bigint, a_description varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', 'E');
  if not exists (select 1 from brovix.template_params p where p.templ_param_code = a_old_code) then
    perform brovix.raise_application_error(-20406, format('Параметр шаблона %s не найден', a_old_code));
  end if;
  if btrim(a_code) is distinct from a_old_code
     and exists (select 1 from brovix.template_params p where p.templ_param_code = btrim(a_code)) then
    perform brovix.raise_application_error(-20408, format('Параметр шаблона %s уже есть', btrim(a_code)));
  end if;
  if nullif(btrim(a_code), '') is null or a_code ~ '[<>]' then
    perform brovix.raise_application_error(-20405, 'Укажите код параметра шаблона без знаков < и >');
  end if;
  if btrim(a_code) is distinct from a_old_code then
    -- The new code first, so that the links may move to it before the old one goes.
    insert into brovix.template_params (templ_param_code) values (btrim(a_code));
    update brovix.doc_template_params set templ_param_code = btrim(a_code) where templ_param_code = a_old_code;
    delete from brovix.template_params where templ_param_code = a_old_code;
  end if;
  update brovix.template_params
     set db_table = nullif(a_db_table, ''), db_field = nullif(a_db_field, ''), format = nullif(a_format, ''),
         options = nullif(a_options, ''), prefix = nullif(a_prefix, ''), suffix = nullif(a_suffix, ''),
         remark = nullif(a_remark, ''), linked_doc_type_id = a_linked_doc_type_id,
         description = nullif(a_description, '')
   where templ_param_code = btrim(a_code);
end
$$;

-- A code with its links to templates.
create or replace procedure bvx_doc_refs.delete_template_param(a_code varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', 'D');
  delete from brovix.template_params where templ_param_code = a_code;
  if not found then
    perform brovix.raise_application_error(-20406, format('Параметр шаблона %s не найден', a_code));
  end if;
end
$$;

-- A code offered to a template and a print code (null: any); a link there already stays one.
create or replace procedure bvx_doc_refs.link_template_param(a_code varchar, a_doc_template_id bigint,
                                                             a_doc_print_code varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', 'E');
  if not exists (select 1 from brovix.template_params p where p.templ_param_code = a_code) then
    perform brovix.raise_application_error(-20406, format('Параметр шаблона %s не найден', a_code));
  end if;
  insert into brovix.doc_template_params (templ_param_code, doc_template_id, doc_print_code)
  select a_code, a_doc_template_id, nullif(a_doc_print_code, '')
   where not exists (select 1 from brovix.doc_template_params d
                      where d.templ_param_code = a_code and d.doc_template_id is not distinct from a_doc_template_id
                        and d.doc_print_code is not distinct from nullif(a_doc_print_code, ''));
end
$$;

create or replace procedure bvx_doc_refs.unlink_template_param(a_code varchar, a_doc_template_id bigint,
                                                               a_doc_print_code varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', 'E');
  delete from brovix.doc_template_params d
   where d.templ_param_code = a_code and d.doc_template_id is not distinct from a_doc_template_id
     and d.doc_print_code is not distinct from nullif(a_doc_print_code, '');
  if not found then
    perform brovix.raise_application_error(-20407, format('Параметр %s не связан с этим шаблоном', a_code));
  end if;
end
$$;

-- One link changed: its code, template or print code.
create or replace procedure bvx_doc_refs.relink_template_param(a_old_code varchar, a_old_doc_template_id bigint,
  a_old_doc_print_code varchar, a_code varchar, a_doc_template_id bigint, a_doc_print_code varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', 'E');
  if not exists (select 1 from brovix.template_params p where p.templ_param_code = a_code) then
    perform brovix.raise_application_error(-20406, format('Параметр шаблона %s не найден', a_code));
  end if;
  update brovix.doc_template_params d
     set templ_param_code = a_code, doc_template_id = a_doc_template_id, doc_print_code = nullif(a_doc_print_code, '')
   where d.templ_param_code = a_old_code and d.doc_template_id is not distinct from a_old_doc_template_id
     and d.doc_print_code is not distinct from nullif(a_old_doc_print_code, '');
  if not found then
    perform brovix.raise_application_error(-20407, format('Параметр %s не связан с этим шаблоном', a_old_code));
  end if;
end
$$;

revoke execute on function bvx_doc_refs.save_bill_file_type(bigint, varchar, varchar, varchar) from public, brovix_staff;
revoke execute on procedure bvx_doc_refs.delete_bill_file_type(bigint),
  bvx_doc_refs.save_template_param(varchar, varchar, varchar, varchar, varchar, varchar, varchar, varchar, bigint, varchar),
  bvx_doc_refs.delete_template_param(varchar),
  bvx_doc_refs.link_template_param(varchar, bigint, varchar),
  bvx_doc_refs.unlink_template_param(varchar, bigint, varchar),
  bvx_doc_refs.add_template_param(varchar, varchar, varchar, varchar, varchar, varchar, varchar, varchar, bigint, varchar),
  bvx_doc_refs.change_template_param(varchar, varchar, varchar, varchar, varchar, varchar, varchar, varchar, varchar, bigint, varchar),
  bvx_doc_refs.relink_template_param(varchar, bigint, varchar, varchar, bigint, varchar) from public, brovix_staff;
grant execute on function bvx_doc_refs.save_bill_file_type(bigint, varchar, varchar, varchar) to brovix_staff;
grant execute on procedure bvx_doc_refs.delete_bill_file_type(bigint),
  bvx_doc_refs.save_template_param(varchar, varchar, varchar, varchar, varchar, varchar, varchar, varchar, bigint, varchar),
  bvx_doc_refs.delete_template_param(varchar),
  bvx_doc_refs.link_template_param(varchar, bigint, varchar),
  bvx_doc_refs.unlink_template_param(varchar, bigint, varchar),
  bvx_doc_refs.add_template_param(varchar, varchar, varchar, varchar, varchar, varchar, varchar, varchar, bigint, varchar),
  bvx_doc_refs.change_template_param(varchar, varchar, varchar, varchar, varchar, varchar, varchar, varchar, varchar, bigint, varchar),
  bvx_doc_refs.relink_template_param(varchar, bigint, varchar, varchar, bigint, varchar) to brovix_staff;
