-- Writes a tariff plan group with the service types it counts, in one unit: a switchable group
-- (a statistics type other than bandwidth) keeps exactly a_service_types, any other group none.
-- A new group passes the id its card drew (a_is_new 1). The statistics type of a group with
-- plans is changed only from none to one, and a switchable group stays switchable.
drop procedure if exists bvx_tariff.save_plan_group(bigint, bigint, varchar, varchar, char, bigint, char, bigint, bigint, bigint, char, char, char, bigint, bigint, bigint, bigint[]);
create or replace procedure bvx_tariff.save_plan_group(
  a_tariff_plan_group_id bigint, a_is_new bigint, a_name varchar, a_currency varchar, a_service_class char,
  a_zone_group_id bigint, a_tariff_plan_type char, a_plan_category_id bigint, a_is_subtable bigint,
  a_private_sg_id bigint, a_stat_type char, a_period char, a_group_func char, a_mv_free_trafic bigint,
  a_check_wire bigint, a_use_srv_cft bigint, a_service_types bigint[], a_company_id bigint, a_company_info_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_old tariff_plan_groups%rowtype;
  v_has_plans boolean;
begin
  perform bvx_rights.check('tariff_plan_groups', case when a_is_new = 1 then 'C' else 'E' end);
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20806, 'Укажите "Название группы"');
  end if;
  if a_service_class is null then
    perform raise_application_error(-20806, 'Укажите "Класс услуги"');
  end if;
  -- A bandwidth group counts its bandwidth by the month, each value or the maximum.
  if a_tariff_plan_type = 'B' then
    if a_group_func is null or a_group_func not in ('E', 'X') then
      perform raise_application_error(-20807, 'Необходимо указать способ расчёта');
    end if;
    a_stat_type := 't';
    a_period := 'M';
    a_mv_free_trafic := 0;
  elsif a_stat_type = 't' then
    perform raise_application_error(-20807, 'Статистика полосы пропускания только у группы полосы пропускания');
  end if;
  if a_stat_type is not null and a_stat_type <> 't' then
    if coalesce(cardinality(a_service_types), 0) = 0 then
      perform raise_application_error(-20807, 'Необходимо указать хотя бы один тип услуг для сбора статистики');
    end if;
    if a_period is null then
      perform raise_application_error(-20807, 'Необходимо указать период сбора статистики');
    end if;
  end if;
  -- A branch of another company is not the group's.
  if a_company_info_id is not null and a_company_id is not null and exists (
      select 1 from company_info i where i.company_info_id = a_company_info_id and i.company_id <> a_company_id) then
    perform raise_application_error(-20807, 'Филиал относится к другой компании');
  end if;
  if a_is_new = 1 then
    insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, zone_group_id,
                                    tariff_plan_type, plan_category_id, is_subtable, private_sg_id, stat_type,
                                    period, group_func, mv_free_trafic, check_wire, use_srv_cft, company_id,
                                    company_info_id)
    values (a_tariff_plan_group_id, btrim(a_name), a_currency, a_service_class, a_zone_group_id,
            coalesce(a_tariff_plan_type, 'T'), a_plan_category_id, coalesce(a_is_subtable, 0), a_private_sg_id,
            a_stat_type, case when a_stat_type is null then null else a_period end,
            case when a_stat_type is null then null else coalesce(a_group_func, 'S') end,
            case when a_stat_type is null then 0 else coalesce(a_mv_free_trafic, 0) end,
            coalesce(a_check_wire, 0), coalesce(a_use_srv_cft, 0), a_company_id, a_company_info_id);
  else
    select * into v_old from tariff_plan_groups where tariff_plan_group_id = a_tariff_plan_group_id for update;
    if not found then
      perform raise_application_error(-20808, format('Группа тарифных планов #%s не найдена', a_tariff_plan_group_id));
    end if;
    v_has_plans := exists (select 1 from tariff_groups g where g.tariff_plan_group_id = a_tariff_plan_group_id);
    if v_old.stat_type is not null and a_stat_type is null then
      perform raise_application_error(-20809, 'Переключаемую группу нельзя сделать обычной');
    end if;
    if v_has_plans and v_old.stat_type is not null and a_stat_type is distinct from v_old.stat_type then
      perform raise_application_error(-20809, 'Тип статистики группы с планами изменить нельзя');
    end if;
    if v_has_plans and v_old.zone_group_id is distinct from a_zone_group_id then
      perform raise_application_error(-20809, 'Схему тарифных зон группы с планами изменить нельзя');
    end if;
    update tariff_plan_groups
       set name = btrim(a_name), currency = a_currency, service_class = a_service_class,
           zone_group_id = a_zone_group_id, tariff_plan_type = coalesce(a_tariff_plan_type, tariff_plan_type),
           plan_category_id = a_plan_category_id, is_subtable = coalesce(a_is_subtable, 0),
           private_sg_id = a_private_sg_id, stat_type = a_stat_type,
           period = case when a_stat_type is null then null else a_period end,
           group_func = case when a_stat_type is null then null else coalesce(a_group_func, 'S') end,
           mv_free_trafic = case when a_stat_type is null then 0 else coalesce(a_mv_free_trafic, 0) end,
           check_wire = coalesce(a_check_wire, 0), use_srv_cft = coalesce(a_use_srv_cft, 0),
           company_id = a_company_id, company_info_id = a_company_info_id
     where tariff_plan_group_id = a_tariff_plan_group_id;
  end if;
  if a_stat_type is null or a_stat_type = 't' then
    delete from tgroup_service_types where tariff_plan_group_id = a_tariff_plan_group_id;
  else
    delete from tgroup_service_types
     where tariff_plan_group_id = a_tariff_plan_group_id and service_type_id <> all (a_service_types);
    insert into tgroup_service_types (tariff_plan_group_id, service_type_id)
    select a_tariff_plan_group_id, t from unnest(a_service_types) t
    on conflict do nothing;
  end if;
end
$$;
revoke all on procedure bvx_tariff.save_plan_group(bigint, bigint, varchar, varchar, char, bigint, char, bigint, bigint, bigint, char, char, char, bigint, bigint, bigint, bigint[], bigint, bigint) from public;
grant execute on procedure bvx_tariff.save_plan_group(bigint, bigint, varchar, varchar, char, bigint, char, bigint, bigint, bigint, char, char, char, bigint, bigint, bigint, bigint[], bigint, bigint) to brovix_staff;
