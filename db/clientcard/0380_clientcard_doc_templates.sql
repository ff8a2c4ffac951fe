alter table doc_templates
  add column if not exists doc_template_group_id bigint references doc_template_groups on delete set null,
  add column if not exists ext    varchar(16) check (ext is null or ext ~ '^[A-Za-z0-9_]*$'),
  add column if not exists remark varchar(256),
  add column if not exists report_id bigint references reports on delete set null;

create schema if not exists bvx_doc_templates authorization brovix_owner;
grant usage on schema bvx_doc_templates to brovix_staff;

-- A group, new (a_id 0 or null) or changed; a group may not move below itself.
create or replace function bvx_doc_templates.save_group(a_id bigint, a_parent_id bigint, a_name varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := nullif(a_id, 0);
begin
  perform bvx_rights.check('doc_templates', case when v_id is null then 'C' else 'E' end);
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20830, 'Не указано название группы');
  end if;
  if v_id is not null and nullif(a_parent_id, 0) is not null and exists (
       with recursive up (id) as (
         select nullif(a_parent_id, 0)
         union
         select g.parent_id from doc_template_groups g join up on g.doc_template_group_id = up.id
          where g.parent_id is not null)
       select 1 from up where id = v_id) then
    perform raise_application_error(-20831, 'Группа не может входить в саму себя');
  end if;
  if v_id is null then
    insert into doc_template_groups (parent_id, name) values (nullif(a_parent_id, 0), btrim(a_name))
    returning doc_template_group_id into v_id;
  else
    update doc_template_groups set parent_id = nullif(a_parent_id, 0), name = btrim(a_name)
     where doc_template_group_id = v_id;
  end if;
  return v_id;
end
$$;

create or replace procedure bvx_doc_templates.delete_group(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', 'D');
  delete from doc_template_groups where doc_template_group_id = a_id;
end
$$;

-- A template's properties, new (a_id 0 or null) or changed; its id.
create or replace function bvx_doc_templates.save_template(a_id bigint, a_group_id bigint, a_name varchar,
                                                           a_ext varchar, a_remark varchar, a_report_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := nullif(a_id, 0);
begin
  perform bvx_rights.check('doc_templates', case when v_id is null then 'C' else 'E' end);
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20832, 'Не указано название шаблона');
  end if;
  if v_id is null then
    insert into doc_templates (doc_template_group_id, name, ext, remark, report_id)
    values (nullif(a_group_id, 0), btrim(a_name), nullif(btrim(ltrim(a_ext, '.')), ''), a_remark, nullif(a_report_id, 0))
    returning doc_template_id into v_id;
  else
    update doc_templates
       set doc_template_group_id = nullif(a_group_id, 0), name = btrim(a_name),
           ext = nullif(btrim(ltrim(a_ext, '.')), ''), remark = a_remark, report_id = nullif(a_report_id, 0)
     where doc_template_id = v_id;
  end if;
  return v_id;
end
$$;

-- The body as the bytes of its file: any code page, kept exactly.
create or replace procedure bvx_doc_templates.set_body(a_id bigint, a_body bytea)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', 'E');
  -- An empty text is an empty body, not a missing one.
  update doc_templates set body = coalesce(a_body, ''::bytea) where doc_template_id = a_id;
  if not found then
    perform raise_application_error(-20833, format('Шаблон %s не найден', a_id));
  end if;
end
$$;

create or replace procedure bvx_doc_templates.delete_template(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('doc_templates', 'D');
  delete from doc_templates where doc_template_id = a_id;
end
$$;
