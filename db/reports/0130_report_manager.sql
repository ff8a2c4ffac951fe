-- The template manager's moves: a template into another folder of its application, a link from
-- one context code to another. Each checks the right on "reports" as the catalogue's other
-- routines do.

create or replace procedure bvx_reports.move_report(a_report_id bigint, a_group_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_app bigint;
begin
  perform bvx_rights.check('reports', 'E');
  select application_id into v_app from reports where report_id = a_report_id for update;
  if not found then
    perform raise_application_error(-20492, format('Шаблон отчёта с кодом %s не найден', a_report_id));
  end if;
  if nullif(a_group_id, 0) is not null and not exists (
       select 1 from report_groups g where g.report_group_id = a_group_id and g.application_id is not distinct from v_app) then
    perform raise_application_error(-20491, 'Папка отчётов не найдена');
  end if;
  update reports set report_group_id = nullif(a_group_id, 0) where report_id = a_report_id;
end
$$;

-- A folder into another folder (0: the top level); never below itself.
create or replace procedure bvx_reports.move_group(a_group_id bigint, a_parent_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_app bigint;
begin
  perform bvx_rights.check('reports', 'E');
  select application_id into v_app from report_groups where report_group_id = a_group_id for update;
  if not found then
    perform raise_application_error(-20491, 'Папка отчётов не найдена');
  end if;
  if nullif(a_parent_id, 0) is not null then
    if not exists (select 1 from report_groups g where g.report_group_id = a_parent_id
                      and g.application_id is not distinct from v_app) then
      perform raise_application_error(-20491, 'Папка отчётов не найдена');
    end if;
    if exists (
         with recursive up(id) as (
           select a_parent_id
           union
           select g.parent_id from report_groups g join up u on g.report_group_id = u.id where g.parent_id is not null)
         select 1 from up where id = a_group_id) then
      perform raise_application_error(-20494, 'Папку нельзя перенести в неё саму или в её подпапку');
    end if;
  end if;
  update report_groups set parent_id = nullif(a_parent_id, 0) where report_group_id = a_group_id;
end
$$;

-- A link moves from one code to another; an existing link of the target stays as it is.
create or replace procedure bvx_reports.move_link(a_report_id bigint, a_obj_id bigint, a_new_obj_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('reports', 'E');
  if not exists (select 1 from app_sec_objects where obj_id = a_new_obj_id) then
    perform raise_application_error(-20496, 'Объект отчётов не найден');
  end if;
  delete from rep_app_sec where report_id = a_report_id and obj_id = a_obj_id;
  if not found then
    perform raise_application_error(-20497, 'Связь не найдена');
  end if;
  insert into rep_app_sec (report_id, obj_id) values (a_report_id, a_new_obj_id) on conflict do nothing;
end
$$;

-- A link of a template to an existing code.
create or replace procedure bvx_reports.link_report_obj(a_report_id bigint, a_obj_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('reports', 'E');
  insert into rep_app_sec (report_id, obj_id) values (a_report_id, a_obj_id) on conflict do nothing;
end
$$;

revoke execute on procedure bvx_reports.move_report(bigint, bigint), bvx_reports.move_group(bigint, bigint),
  bvx_reports.move_link(bigint, bigint, bigint), bvx_reports.link_report_obj(bigint, bigint) from public;
grant execute on procedure bvx_reports.move_report(bigint, bigint), bvx_reports.move_group(bigint, bigint),
  bvx_reports.move_link(bigint, bigint, bigint), bvx_reports.link_report_obj(bigint, bigint) to brovix_staff;
