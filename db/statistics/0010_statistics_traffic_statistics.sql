-- Traffic statistics: the search templates of the statistics pages. A template is known by its
-- page and its name; its parameters are kept as the page wrote them (UTF-16LE text). Saving under
-- a name that the page already has overwrites that template and keeps its id; a template of
-- another user is overwritten or deleted only with the right to edit the templates of all.

-- A period search reads the days of its period: the records come in roughly in time order, so a
-- block range index on the time finds a day's blocks at little cost to the loading.
create index if not exists billing_calls_dt_brin on billing_calls using brin (call_dt);
create index if not exists unknown_calls_dt_brin on unknown_calls using brin (call_dt);

create schema if not exists bvx_stat authorization brovix_owner;
grant usage on schema bvx_stat to brovix_staff;

create sequence if not exists search_templates_seq;
create table if not exists search_templates (
  template_id bigint not null default nextval('search_templates_seq'),
  frame_id    varchar(64) not null,
  name        varchar(256) not null check (btrim(name) <> ''),
  remark      varchar(2000),
  owner       varchar(64) not null default session_user,
  created_dt  timestamp(0) not null default localtimestamp(0),
  changed_dt  timestamp(0) not null default localtimestamp(0),
  rawdata     bytea,
  primary key (template_id, frame_id)
);
create unique index if not exists search_templates_name_ux on search_templates (frame_id, name);
create index if not exists search_templates_id_ix on search_templates (template_id);
grant select on search_templates to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Шаблоны поиска статистики', 'search_templates', 'CED', 'Статистика'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'search_templates');

-- Saves a page's template under a name; returns its id (the old one when the name was taken).
create or replace function bvx_stat.save_template(a_frame_id varchar, a_name varchar, a_remark varchar,
                                                  a_rawdata bytea)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_name varchar := btrim(coalesce(a_name, ''));
  v_id bigint;
  v_owner varchar;
begin
  perform bvx_rights.check('search_templates', 'C');
  if coalesce(btrim(a_frame_id), '') = '' then
    perform raise_application_error(-20640, 'Не указана страница шаблона');
  end if;
  if v_name = '' then
    perform raise_application_error(-20641, 'Не указано название шаблона');
  end if;
  select template_id, owner into v_id, v_owner
    from search_templates where frame_id = a_frame_id and name = v_name for update;
  if v_id is null then
    insert into search_templates (frame_id, name, remark, rawdata)
    values (a_frame_id, v_name, nullif(btrim(a_remark), ''), a_rawdata)
    returning template_id into v_id;
  else
    if v_owner <> session_user then
      perform bvx_rights.check('search_templates', 'E');
    end if;
    update search_templates
       set remark = nullif(btrim(a_remark), ''), rawdata = a_rawdata, changed_dt = localtimestamp(0)
     where template_id = v_id and frame_id = a_frame_id;
  end if;
  return v_id;
end
$$;

create or replace procedure bvx_stat.delete_template(a_template_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_owner varchar;
begin
  perform bvx_rights.check('search_templates', 'D');
  select owner into v_owner from search_templates where template_id = a_template_id for update;
  if v_owner is null then
    return;
  end if;
  if v_owner <> session_user then
    perform bvx_rights.check('search_templates', 'E');
  end if;
  delete from search_templates where template_id = a_template_id;
end
$$;
