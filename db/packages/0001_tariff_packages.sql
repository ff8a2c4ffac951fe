create schema if not exists bvx_tar_pack;
grant usage on schema bvx_tar_pack to brovix_staff;

-- A group and every group below it; a loop in the parents ends the walk.
create or replace function bvx_tar_pack.group_subtree(a_tpg_id bigint)
returns setof bigint
language sql stable
as $$
  with recursive t (id) as (
    select g.tariff_package_group_id from tariff_package_groups g where g.tariff_package_group_id = a_tpg_id
    union all
    select g.tariff_package_group_id from tariff_package_groups g join t on g.parent_tpg_id = t.id
  ) cycle id set is_cycle using path
  select distinct id from t where not is_cycle
$$;

-- The groups that hold a package that is not an option, themselves or below them: each once.
create or replace function bvx_tar_pack.groups_for_create_srv_gr()
returns setof bigint
language sql stable
as $$
  with recursive up (id, par) as (
    select g.tariff_package_group_id, g.parent_tpg_id
      from tariff_package_groups g
     where exists (select 1 from tariff_packages tp
                    where tp.tariff_package_group_id = g.tariff_package_group_id and tp.is_option = 0)
    union all
    select g.tariff_package_group_id, g.parent_tpg_id
      from tariff_package_groups g join up on g.tariff_package_group_id = up.par
  ) cycle id set is_cycle using path
  select distinct id from up where not is_cycle
$$;

-- Who uses a package: the service groups that have it (any period) and the resources that hold
-- it as an option.
create or replace function bvx_tar_pack.usage(a_tariff_package_id bigint)
returns table (tariff_package_id bigint, client_id bigint, client_name varchar, contract_id bigint,
               contract_name varchar, service_group_id bigint, sg_name varchar, wire_id bigint, cw_name varchar,
               is_active bigint)
language sql stable
as $$
  select sgp.tariff_package_id, c.client_id, c.code::varchar, cc.contract_id, cc.ident::varchar,
         sg.service_group_id, sg.name::varchar, null::bigint, null::varchar,
         bvx_get.obj_is_active('g', sg.service_group_id)::bigint
    from service_group_packages sgp
    join service_groups sg on sg.service_group_id = sgp.service_group_id
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
   where sgp.tariff_package_id = a_tariff_package_id
  union all
  select o.tariff_package_id, c.client_id, c.code::varchar, cc.contract_id, cc.ident::varchar,
         sg.service_group_id, sg.name::varchar, cw.wire_id, cw.name::varchar,
         bvx_get.obj_is_active('w', cw.wire_id)::bigint
    from client_wire_opt_packages o
    join client_wires cw on cw.wire_id = o.wire_id
    join service_groups sg on sg.service_group_id = cw.service_group_id
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
   where o.tariff_package_id = a_tariff_package_id
   order by 3, 5, 7, 9 nulls first
$$;

-- 0, 1 or 2: whether service groups, and whether resources, use the package.
create or replace function bvx_tar_pack.usage_count(a_tariff_package_id bigint)
returns bigint
language sql stable
as $$
  select (exists (select 1 from service_group_packages where tariff_package_id = a_tariff_package_id))::int
       + (exists (select 1 from client_wire_opt_packages where tariff_package_id = a_tariff_package_id))::int
$$;

-- Whether the package is a member or a combined package, or allows or is an allowed option:
-- then its two kind flags stay as they are.
create or replace function bvx_tar_pack.is_linked(a_tariff_package_id bigint)
returns boolean
language sql stable
as $$
  select exists (select 1 from tariff_package_contents
                  where tariff_package_id = a_tariff_package_id or inc_tariff_package_id = a_tariff_package_id)
      or exists (select 1 from tariff_package_allowed_opts
                  where tariff_package_id = a_tariff_package_id or tariff_package_opt_id = a_tariff_package_id)
$$;

-- Saves a package: a new one when a_tariff_package_id is null, made as a copy of a_copy_of
-- when that is given (the copy takes the source's members when combined, else its details,
-- and its allowed options unless it is an option, in the same transaction). The id comes back.
create or replace function bvx_tar_pack.save_package(
  a_tariff_package_id bigint, a_name varchar, a_tariff_package_group_id bigint, a_remark varchar,
  a_is_obsolete bigint, a_is_option bigint, a_is_union bigint, a_service_class varchar, a_zone_group_id bigint,
  a_tariff_package_type_id bigint, a_start_round_period varchar, a_duration bigint, a_duration_period varchar,
  a_next_tariff_package_id bigint, a_company_id bigint, a_company_info_id bigint, a_copy_of bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_tariff_package_id;
  v_option_like boolean;
  v_duration_period varchar := nullif(a_duration_period, '');
  v_old record;
  v_union smallint;
begin
  perform bvx_rights.check('tariff_packages', case when v_id is null then 'C' else 'E' end);
  if nullif(trim(a_name), '') is null then
    perform raise_application_error(-20730, 'Не указано наименование пакета');
  end if;
  if coalesce(a_is_option, 0) = 1 and coalesce(a_is_union, 0) = 1 then
    perform raise_application_error(-20730, 'Комбинированный пакет не может быть тарифной опцией');
  end if;
  v_option_like := coalesce(a_is_option, 0) = 1
                   or coalesce((select weight from tariff_package_types
                                 where tariff_package_type_id = a_tariff_package_type_id), 0) > 0;
  if v_option_like then
    if a_duration is null then
      v_duration_period := null;
    elsif v_duration_period is null then
      perform raise_application_error(-20730, 'Не заполнено поле "Ед. измерения длительности"');
    end if;
    if a_next_tariff_package_id is not null then
      perform raise_application_error(-20730, 'Нельзя указать следующий пакет для опции ресурса');
    end if;
  elsif a_next_tariff_package_id is not null then
    if a_duration is null then
      perform raise_application_error(-20730, 'Не заполнено поле "Длительность, периодов"');
    elsif v_duration_period is null then
      perform raise_application_error(-20730, 'Не заполнено поле "Ед. измерения длительности"');
    end if;
  end if;
  if a_next_tariff_package_id is not null and exists
       (select 1 from tariff_packages where tariff_package_id = a_next_tariff_package_id and is_option = 1) then
    perform raise_application_error(-20730, 'Следующим пакетом не может быть тарифная опция');
  end if;
  if bvx_to_int(get_global_param('use_zone_groups_for_ph_codes'), 0) <> 0 and a_zone_group_id is null then
    perform raise_application_error(-20730, 'Не заполнено поле "Схема зон"');
  end if;

  if v_id is null then
    insert into tariff_packages (name, tariff_package_group_id, remark, is_obsolete, is_option, is_union,
                                 service_class, zone_group_id, tariff_package_type_id, start_round_period, duration,
                                 duration_period, next_tariff_package_id, company_id, company_info_id, create_dt, owner)
    values (trim(a_name), a_tariff_package_group_id, nullif(a_remark, ''), coalesce(a_is_obsolete, 0),
            coalesce(a_is_option, 0), coalesce(a_is_union, 0), nullif(a_service_class, ''), a_zone_group_id,
            a_tariff_package_type_id, nullif(a_start_round_period, ''), a_duration, v_duration_period,
            a_next_tariff_package_id, a_company_id, a_company_info_id, localtimestamp(0), bvx_current_personal_id())
    returning tariff_package_id into v_id;
  else
    select is_option, is_union into v_old from tariff_packages where tariff_package_id = v_id for update;
    if not found then
      perform raise_application_error(-20730, 'Тарификационный пакет не найден');
    end if;
    if (v_old.is_option <> coalesce(a_is_option, 0) or v_old.is_union <> coalesce(a_is_union, 0))
       and bvx_tar_pack.is_linked(v_id) then
      perform raise_application_error(-20730,
        'Пакет входит в комбинированный пакет или связан с опциями: его вид не меняется');
    end if;
    update tariff_packages
       set name = trim(a_name), tariff_package_group_id = a_tariff_package_group_id, remark = nullif(a_remark, ''),
           is_obsolete = coalesce(a_is_obsolete, 0), is_option = coalesce(a_is_option, 0),
           is_union = coalesce(a_is_union, 0), service_class = nullif(a_service_class, ''),
           zone_group_id = a_zone_group_id, tariff_package_type_id = a_tariff_package_type_id,
           start_round_period = nullif(a_start_round_period, ''), duration = a_duration,
           duration_period = v_duration_period, next_tariff_package_id = a_next_tariff_package_id,
           company_id = a_company_id, company_info_id = a_company_info_id,
           changed = localtimestamp(0), changer = bvx_current_personal_id()
     where tariff_package_id = v_id;
  end if;

  if a_tariff_package_id is null and a_copy_of is not null then
    if not exists (select 1 from tariff_packages where tariff_package_id = a_copy_of) then
      perform raise_application_error(-20730, 'Копируемый пакет не найден');
    end if;
    v_union := coalesce(a_is_union, 0);
    if v_union = 1 then
      insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id, begin_dt, end_dt)
      select v_id, inc_tariff_package_id, begin_dt, end_dt from tariff_package_contents
       where tariff_package_id = a_copy_of and inc_tariff_package_id <> v_id;
    else
      perform bvx_tar_pack.copy_details(a_copy_of, v_id);
    end if;
    if coalesce(a_is_option, 0) = 0 then
      insert into tariff_package_allowed_opts (tariff_package_id, tariff_package_opt_id, begin_dt, end_dt)
      select v_id, tariff_package_opt_id, begin_dt, end_dt from tariff_package_allowed_opts
       where tariff_package_id = a_copy_of;
    end if;
  end if;
  return v_id;
end
$$;

-- The details of one package copied to another: every column but the key and the package, so
-- that columns added later go along.
create or replace function bvx_tar_pack.copy_details(a_from bigint, a_to bigint)
returns void
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_cols text;
begin
  select string_agg(quote_ident(a.attname::text), ', ' order by a.attnum) into v_cols
    from pg_attribute a
   where a.attrelid = 'brovix.tariff_package_details'::regclass and a.attnum > 0 and not a.attisdropped
     and a.attname::text not in ('tariff_package_detail_id', 'tariff_package_id');
  execute format('insert into tariff_package_details (tariff_package_id, %1$s) '
                 'select $2, %1$s from tariff_package_details where tariff_package_id = $1 '
                 'order by tariff_package_detail_id', v_cols)
    using a_from, a_to;
end
$$;

revoke all on function bvx_tar_pack.copy_details(bigint, bigint) from public;
