-- The report store: the templates of reports and documents with their bytes, folders and links to
-- the context codes of the applications, written only through bvx_reports after its right.

create sequence if not exists reports_seq;
create table if not exists reports (
  report_id       bigint primary key default nextval('reports_seq'),
  name            varchar(256) not null,
  report_group_id bigint,
  remark          varchar(1000)
);

-- rep_app_sec (0010_reports.sql) refers to reports.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.rep_app_sec'::regclass and conname = 'rep_app_sec_report_id_fkey') then
    alter table brovix.rep_app_sec add constraint rep_app_sec_report_id_fkey foreign key (report_id) references reports on delete cascade;
  end if;
end
$$;

alter table reports
  add column if not exists application_id  bigint references applications on delete cascade,
  add column if not exists modified_dt     timestamp(0),
  add column if not exists rawsize         bigint not null default 0,
  add column if not exists rawhash         varchar(64),
  add column if not exists rawdata         bytea,
  add column if not exists version         varchar(32),
  add column if not exists created_dt      timestamp(0) not null default localtimestamp(0),
  add column if not exists changed_dt      timestamp(0),
  add column if not exists owner_id        bigint references personal,
  add column if not exists changer_id      bigint references personal,
  add column if not exists state_ch        char(1) not null default 'I' references report_states,
  add column if not exists company_id      bigint,
  add column if not exists company_info_id bigint;
alter table reports drop constraint if exists reports_group_fk;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'reports'::regclass and k.conname = 'reports_group_fk') then
    alter table reports add constraint reports_group_fk foreign key (report_group_id) references report_groups;
  end if;
end
$$;
create index if not exists reports_group_ix on reports (report_group_id);
drop trigger if exists reports_changed_t on reports;
create or replace trigger reports_changed_t before insert or update on reports
  for each row execute function bvx_reports_changed();

-- The rights on templates, folders and links.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Шаблоны отчётов', 'reports', 'CBED', 'Отчеты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'reports');

create schema if not exists bvx_reports;
grant usage on schema bvx_reports to brovix_staff;

-- A new template row (no bytes yet) in a folder of its application.
create or replace function bvx_reports.create_report(a_application_id bigint, a_group_id bigint,
                                                     a_name varchar, a_remark varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('reports', 'C');
  if nullif(trim(a_name), '') is null then
    perform raise_application_error(-20490, 'Не указано название шаблона');
  end if;
  if a_group_id is not null and not exists (
       select 1 from report_groups g where g.report_group_id = a_group_id
          and g.application_id is not distinct from a_application_id) then
    perform raise_application_error(-20491, 'Папка отчётов не найдена');
  end if;
  insert into reports (application_id, report_group_id, name, remark)
  values (a_application_id, a_group_id, trim(a_name), nullif(trim(a_remark), ''))
  returning report_id into v_id;
  return v_id;
end
$$;

-- Name, remark, folder, state and company of a template. A user bound to one set of requisites
-- keeps the template's company (that the requisites belong to the company is the client card's
-- check on the row).
drop procedure if exists bvx_reports.update_report(bigint, bigint, varchar, varchar, char);
create or replace procedure bvx_reports.update_report(a_report_id bigint, a_group_id bigint, a_name varchar,
                                                      a_remark varchar, a_state_ch char,
                                                      a_company_id bigint, a_company_info_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_company      bigint;
  v_company_info bigint;
  v_bound        bigint;
begin
  perform bvx_rights.check('reports', 'E');
  if nullif(trim(a_name), '') is null then
    perform raise_application_error(-20490, 'Не указано название шаблона');
  end if;
  select r.company_id, r.company_info_id into v_company, v_company_info
    from reports r where r.report_id = a_report_id;
  if not found then
    perform raise_application_error(-20492, format('Шаблон отчёта с кодом %s не найден', a_report_id));
  end if;
  select nullif(p.company_info_id, 0) into v_bound from personal p where p.personal_id = bvx_current_personal_id();
  if v_bound is not null and (a_company_id is distinct from v_company
                              or a_company_info_id is distinct from v_company_info) then
    perform raise_application_error(-20489, 'Компанию шаблона может изменить только пользователь, не привязанный к реквизитам компании');
  end if;
  update reports set report_group_id = a_group_id, name = trim(a_name), remark = nullif(trim(a_remark), ''),
                     state_ch = coalesce(a_state_ch, state_ch),
                     company_id = a_company_id, company_info_id = a_company_info_id
   where report_id = a_report_id;
end
$$;

-- Stores a template's bytes. The modified date is the server's, and always at least a second
-- after the stored one, so that no cache of any client takes the old bytes for the new ones.
create or replace function bvx_reports.save_template(a_report_id bigint, a_rawdata bytea, a_version varchar)
returns timestamp
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_dt timestamp(0);
begin
  perform bvx_rights.check('reports', 'E');
  update reports
     set rawdata = a_rawdata,
         rawsize = coalesce(length(a_rawdata), 0),
         rawhash = encode(sha256(coalesce(a_rawdata, ''::bytea)), 'hex'),
         version = a_version,
         modified_dt = greatest(date_trunc('second', localtimestamp),
                                coalesce(modified_dt + interval '1 second', '-infinity'))
   where report_id = a_report_id
  returning modified_dt into v_dt;
  if not found then
    perform raise_application_error(-20492, format('Шаблон отчёта с кодом %s не найден', a_report_id));
  end if;
  return v_dt;
end
$$;

create or replace procedure bvx_reports.delete_report(a_report_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('reports', 'D');
  delete from reports where report_id = a_report_id;
end
$$;

-- A folder; its parent must be a folder of the same application.
create or replace function bvx_reports.create_group(a_application_id bigint, a_parent_id bigint, a_name varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('reports', 'C');
  if nullif(trim(a_name), '') is null then
    perform raise_application_error(-20493, 'Не указано название папки');
  end if;
  if nullif(a_parent_id, 0) is not null and not exists (
       select 1 from report_groups g where g.report_group_id = a_parent_id
          and g.application_id is not distinct from a_application_id) then
    perform raise_application_error(-20491, 'Папка отчётов не найдена');
  end if;
  insert into report_groups (application_id, parent_id, name)
  values (a_application_id, nullif(a_parent_id, 0), trim(a_name))
  returning report_group_id into v_id;
  return v_id;
end
$$;

-- Renames or moves a folder; a folder never moves below itself.
create or replace procedure bvx_reports.update_group(a_group_id bigint, a_parent_id bigint, a_name varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('reports', 'E');
  if nullif(trim(a_name), '') is null then
    perform raise_application_error(-20493, 'Не указано название папки');
  end if;
  if nullif(a_parent_id, 0) is not null and exists (
       with recursive up(id, depth) as (
         select a_parent_id, 0
         union all
         select g.parent_id, u.depth + 1 from report_groups g join up u on g.report_group_id = u.id
          where g.parent_id is not null and u.depth < 1000)
       select 1 from up where id = a_group_id) then
    perform raise_application_error(-20494, 'Папку нельзя перенести в неё саму или в её подпапку');
  end if;
  update report_groups set parent_id = nullif(a_parent_id, 0), name = trim(a_name) where report_group_id = a_group_id;
end
$$;

-- A folder is deleted only when empty.
create or replace procedure bvx_reports.delete_group(a_group_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('reports', 'D');
  if exists (select 1 from report_groups where parent_id = a_group_id)
     or exists (select 1 from reports where report_group_id = a_group_id) then
    perform raise_application_error(-20495, 'Папка не пуста');
  end if;
  delete from report_groups where report_group_id = a_group_id;
end
$$;

-- The context code of an application (made when missing) and a template's link to it.
create or replace procedure bvx_reports.link_report(a_report_id bigint, a_application_id bigint, a_obj_code varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_obj bigint;
begin
  perform bvx_rights.check('reports', 'E');
  select obj_id into v_obj from app_sec_objects
   where application_id is not distinct from a_application_id and obj_code = a_obj_code;
  if v_obj is null then
    insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
    values (a_application_id, a_obj_code, a_obj_code, 'B', 'Отчеты')
    returning obj_id into v_obj;
  end if;
  insert into rep_app_sec (report_id, obj_id) values (a_report_id, v_obj) on conflict do nothing;
end
$$;

create or replace procedure bvx_reports.unlink_report(a_report_id bigint, a_obj_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('reports', 'E');
  delete from rep_app_sec where report_id = a_report_id and obj_id = a_obj_id;
end
$$;

revoke execute on all functions in schema bvx_reports from public;
revoke execute on all procedures in schema bvx_reports from public;
grant execute on all functions in schema bvx_reports to brovix_staff;
grant execute on all procedures in schema bvx_reports to brovix_staff;
grant select on reports, report_groups, report_states, rep_app_sec to brovix_staff;
revoke insert, update, delete on reports, report_groups, rep_app_sec from brovix_staff;
