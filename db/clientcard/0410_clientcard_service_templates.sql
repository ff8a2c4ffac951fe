create schema if not exists bvx_srv_tmpl;
grant usage on schema bvx_srv_tmpl to brovix_staff;

-- A template's header, new (a_tmpl_header_id null) or existing; returns its id.
create or replace function bvx_srv_tmpl.save_header(a_tmpl_header_id bigint, a_name varchar, a_note varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_tmpl_header_id;
begin
  perform bvx_rights.check('service_templates', case when v_id is null then 'C' else 'E' end);
  if coalesce(trim(a_name), '') = '' then
    perform raise_application_error(-20919, 'Укажите название');
  end if;
  if v_id is null then
    insert into tmpl_headers (name, note) values (trim(a_name), a_note) returning tmpl_header_id into v_id;
  else
    update tmpl_headers set name = trim(a_name), note = a_note where tmpl_header_id = v_id;
    if not found then
      perform raise_application_error(-20919, 'Шаблон не найден');
    end if;
  end if;
  return v_id;
end
$$;

-- A group name of a template, new (a_tmpl_sg_name_id null) or existing; its parent must be a
-- group name of the same template that is not below it.
create or replace function bvx_srv_tmpl.save_sg_name(a_tmpl_sg_name_id bigint, a_tmpl_header_id bigint,
                                                     a_par_tmpl_sg_name_id bigint, a_service_class varchar,
                                                     a_name varchar, a_service_group_type_id bigint,
                                                     a_tariff_package_id bigint, a_zone_group_id bigint,
                                                     a_tp_begin_dt timestamp, a_tp_end_dt timestamp,
                                                     a_is_active bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_tmpl_sg_name_id;
begin
  perform bvx_rights.check('service_templates', 'E');
  if coalesce(trim(a_name), '') = '' then
    perform raise_application_error(-20919, 'Укажите "Название"');
  end if;
  if a_par_tmpl_sg_name_id is not null then
    if not exists (select 1 from tmpl_sg_names
                    where tmpl_sg_name_id = a_par_tmpl_sg_name_id and tmpl_header_id = a_tmpl_header_id) then
      perform raise_application_error(-20919, 'Родительская группа не принадлежит шаблону');
    end if;
    if v_id is not null and exists (
         with recursive up(id) as (
           select a_par_tmpl_sg_name_id
           union
           select s.par_tmpl_sg_name_id from tmpl_sg_names s join up on s.tmpl_sg_name_id = up.id
            where s.par_tmpl_sg_name_id is not null)
         select 1 from up where id = v_id) then
      perform raise_application_error(-20919, 'Группа не может быть вложена в свою подгруппу');
    end if;
  end if;
  if v_id is null then
    insert into tmpl_sg_names (tmpl_header_id, par_tmpl_sg_name_id, service_class, name, service_group_type_id,
                               tariff_package_id, zone_group_id, tp_begin_dt, tp_end_dt, is_active)
    values (a_tmpl_header_id, a_par_tmpl_sg_name_id, nullif(a_service_class, ''), trim(a_name),
            a_service_group_type_id, a_tariff_package_id, a_zone_group_id,
            case when a_tariff_package_id is not null then a_tp_begin_dt end,
            case when a_tariff_package_id is not null then a_tp_end_dt end, coalesce(a_is_active, 1))
    returning tmpl_sg_name_id into v_id;
  else
    update tmpl_sg_names
       set par_tmpl_sg_name_id = a_par_tmpl_sg_name_id, service_class = nullif(a_service_class, ''),
           name = trim(a_name), service_group_type_id = a_service_group_type_id,
           tariff_package_id = a_tariff_package_id, zone_group_id = a_zone_group_id,
           tp_begin_dt = case when a_tariff_package_id is not null then a_tp_begin_dt end,
           tp_end_dt = case when a_tariff_package_id is not null then a_tp_end_dt end,
           is_active = coalesce(a_is_active, 1)
     where tmpl_sg_name_id = v_id and tmpl_header_id = a_tmpl_header_id;
    if not found then
      perform raise_application_error(-20919, 'Группа шаблона не найдена');
    end if;
  end if;
  return v_id;
end
$$;

-- Removes a group name. One with sub-groups or services goes only with a_with_subtree = 1, and
-- then with all of them; else it is refused.
create or replace procedure bvx_srv_tmpl.delete_sg_name(a_tmpl_sg_name_id bigint, a_with_subtree bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('service_templates', 'E');
  if coalesce(a_with_subtree, 0) = 0
     and (exists (select 1 from tmpl_sg_names where par_tmpl_sg_name_id = a_tmpl_sg_name_id)
          or exists (select 1 from tmpl_details where tmpl_sg_name_id = a_tmpl_sg_name_id)) then
    perform raise_application_error(-20919, 'Группа содержит подгруппы или услуги');
  end if;
  with recursive sub(id) as (
    select a_tmpl_sg_name_id
    union
    select s.tmpl_sg_name_id from tmpl_sg_names s join sub on s.par_tmpl_sg_name_id = sub.id
  ), gone as (
    delete from tmpl_details d using sub where d.tmpl_sg_name_id = sub.id
  )
  delete from tmpl_sg_names s using sub where s.tmpl_sg_name_id = sub.id;
end
$$;

-- A service of a group name, new (a_tmpl_detail_id null) or existing; returns its id. The method,
-- its parameters, precision and cost are the line's own; a_do_copy 0 keeps the line in the template
-- without making it when the template is applied.
drop function if exists bvx_srv_tmpl.save_detail(bigint, bigint, bigint, bigint, bigint, bigint);
create or replace function bvx_srv_tmpl.save_detail(a_tmpl_detail_id bigint, a_tmpl_sg_name_id bigint,
                                                    a_service_type_id bigint, a_plan_group_id bigint,
                                                    a_subtable_id bigint, a_is_active bigint,
                                                    a_discount_method_id bigint default null,
                                                    a_discount_method_params varchar default null,
                                                    a_round_len bigint default null,
                                                    a_qty_sum numeric default null,
                                                    a_do_copy bigint default 1)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_tmpl_detail_id;
  v_method bigint := nullif(a_discount_method_id, 0);
begin
  perform bvx_rights.check('service_templates', 'E');
  if a_service_type_id is null or a_service_type_id = 0 then
    perform raise_application_error(-20919, 'Укажите "Тип услуги"');
  end if;
  if a_round_len is not null and a_round_len not between -10 and 10 then
    perform raise_application_error(-20919, 'Точность округления должна быть от -10 до 10 знаков');
  end if;
  if v_id is null then
    insert into tmpl_details (tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id, is_active,
                              discount_method_id, discount_method_params, round_len, qty_sum, do_copy)
    values (a_tmpl_sg_name_id, a_service_type_id, nullif(a_plan_group_id, 0), nullif(a_subtable_id, 0),
            coalesce(a_is_active, 1), v_method, case when v_method is not null then nullif(a_discount_method_params, '') end,
            a_round_len, a_qty_sum, case when coalesce(a_do_copy, 1) = 0 then 0 else 1 end)
    returning tmpl_detail_id into v_id;
  else
    update tmpl_details
       set tmpl_sg_name_id = a_tmpl_sg_name_id, service_type_id = a_service_type_id,
           plan_group_id = nullif(a_plan_group_id, 0), subtable_id = nullif(a_subtable_id, 0),
           is_active = coalesce(a_is_active, 1), discount_method_id = v_method,
           discount_method_params = case when v_method is not null then nullif(a_discount_method_params, '') end,
           round_len = a_round_len, qty_sum = a_qty_sum,
           do_copy = case when coalesce(a_do_copy, 1) = 0 then 0 else 1 end
     where tmpl_detail_id = v_id;
    if not found then
      perform raise_application_error(-20919, 'Услуга шаблона не найдена');
    end if;
  end if;
  return v_id;
exception
  -- The method's key is checked by the table (its constraint comes with the packages module).
  when foreign_key_violation then
    if v_method is not null and sqlerrm like '%tmpl_details_discount_method_fk%' then
      perform raise_application_error(-20919, 'Метод расчета не найден');
    end if;
    raise;
end
$$;

create or replace procedure bvx_srv_tmpl.delete_detail(a_tmpl_detail_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('service_templates', 'E');
  delete from tmpl_details where tmpl_detail_id = a_tmpl_detail_id;
end
$$;

create or replace procedure bvx_srv_tmpl.delete_header(a_tmpl_header_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('service_templates', 'D');
  delete from tmpl_headers where tmpl_header_id = a_tmpl_header_id;
end
$$;

-- A copy of a template under a new name: every group name with a new id and the same nesting,
-- each service under the copy of its group. Returns the new template's id.
create or replace function bvx_srv_tmpl.copy_template(a_tmpl_header_id bigint, a_name varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
  v_old bigint[];
  v_new bigint[];
begin
  perform bvx_rights.check('service_templates', 'C');
  if coalesce(trim(a_name), '') = '' then
    perform raise_application_error(-20919, 'Укажите название');
  end if;
  insert into tmpl_headers (name, note)
  select trim(a_name), note from tmpl_headers where tmpl_header_id = a_tmpl_header_id
  returning tmpl_header_id into v_id;
  if v_id is null then
    perform raise_application_error(-20919, 'Шаблон не найден');
  end if;
  -- The group names' new ids beside the old ones (a template has tens of them).
  select coalesce(array_agg(x.old_id order by x.old_id), '{}'), coalesce(array_agg(x.new_id order by x.old_id), '{}')
    into v_old, v_new
    from (select tmpl_sg_name_id as old_id, nextval('tmpl_sg_names_seq') as new_id
            from tmpl_sg_names where tmpl_header_id = a_tmpl_header_id) x;
  -- Parents first, so that each row's parent is there when it is written.
  insert into tmpl_sg_names (tmpl_sg_name_id, tmpl_header_id, par_tmpl_sg_name_id, service_class, name,
                             service_group_type_id, zone_group_id, tariff_package_id, tp_begin_dt, tp_end_dt,
                             is_active)
  with recursive t(id, lvl) as (
    select tmpl_sg_name_id, 0 from tmpl_sg_names
     where tmpl_header_id = a_tmpl_header_id and par_tmpl_sg_name_id is null
    union all
    select s.tmpl_sg_name_id, t.lvl + 1 from tmpl_sg_names s join t on s.par_tmpl_sg_name_id = t.id
  )
  select m.new_id, v_id, p.new_id, s.service_class, s.name, s.service_group_type_id, s.zone_group_id,
         s.tariff_package_id, s.tp_begin_dt, s.tp_end_dt, s.is_active
    from t join tmpl_sg_names s on s.tmpl_sg_name_id = t.id
    join unnest(v_old, v_new) m(old_id, new_id) on m.old_id = s.tmpl_sg_name_id
    left join unnest(v_old, v_new) p(old_id, new_id) on p.old_id = s.par_tmpl_sg_name_id
   order by t.lvl, s.tmpl_sg_name_id;
  insert into tmpl_details (tmpl_sg_name_id, service_type_id, plan_group_id, subtable_id, is_active,
                            discount_method_id, discount_method_params, round_len, qty_sum, do_copy)
  select m.new_id, d.service_type_id, d.plan_group_id, d.subtable_id, d.is_active,
         d.discount_method_id, d.discount_method_params, d.round_len, d.qty_sum, d.do_copy
    from tmpl_details d join unnest(v_old, v_new) m(old_id, new_id) on m.old_id = d.tmpl_sg_name_id
   order by d.tmpl_detail_id;
  return v_id;
end
$$;

revoke execute on all functions in schema bvx_srv_tmpl from public;
revoke execute on all procedures in schema bvx_srv_tmpl from public;
grant execute on all functions in schema bvx_srv_tmpl to brovix_staff;
grant execute on all procedures in schema bvx_srv_tmpl to brovix_staff;
