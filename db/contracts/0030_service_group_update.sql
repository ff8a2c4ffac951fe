-- The group's tariff packages are carried to its child groups (links they lack, same package and
-- start); with change_services_wires = 1 the services of the group and of its child groups also
-- lose their own plan, so that they are rated by the packages. No commit: the caller commits.
create or replace procedure update_sgroup(service_group_id bigint, change_services_wires bigint,
                                          change_type bigint)
language plpgsql as $$
declare
  root bigint := update_sgroup.service_group_id;
  ids  bigint[];
begin
  if root is null or not exists (select 1 from service_groups g where g.service_group_id = root) then
    perform raise_application_error(-20313, 'Группа услуг ' || coalesce(root::text, 'null') || ' не найдена');
  end if;
  if coalesce(change_type, 1) <> 1 then
    perform raise_application_error(-20314, 'Неизвестный вид изменения ' || change_type);
  end if;
  with recursive tree (id) as (
    select root
    union all
    select g.service_group_id from service_groups g join tree t on g.inner_par_service_group_id = t.id
  ) cycle id set is_cycle using path
  select array_agg(distinct id) into ids from tree where not is_cycle;
  insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt)
  select t.id, p.tariff_package_id, p.begin_dt, p.end_dt
    from unnest(ids) t (id)
    join service_group_packages p on p.service_group_id = root
   where t.id <> root
     and not exists (select 1 from service_group_packages x
                      where x.service_group_id = t.id and x.tariff_package_id = p.tariff_package_id
                        and x.begin_dt = p.begin_dt);
  if coalesce(change_services_wires, 0) = 1 then
    update services s set table_id = null, subtable_id = null, changed = localtimestamp(0)
     where s.service_group_id = any (ids)
       and (s.table_id is not null or s.subtable_id is not null);
  end if;
end;
$$;
