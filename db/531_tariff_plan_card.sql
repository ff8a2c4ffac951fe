-- The writing of a tariff plan by its card: the plan's own fields and, on request, a new plan
-- group that holds the plan. The zone scheme of a plan stays while anything hangs on it (a parent,
-- child plans, rows, group memberships): their zones belong to it.

create or replace function bvx_tariff.save_plan(
  a_tariff_plan_id bigint, a_name varchar, a_currency varchar, a_service_class char, a_zone_group_id bigint,
  a_par_tariff_plan_id bigint, a_tariff_units_qty numeric, a_round_len bigint, a_begin_dt timestamp,
  a_end_dt timestamp, a_is_active bigint, a_remark varchar, a_plan_category_id bigint, a_discount_method_id bigint,
  a_tariff_plan_type char, a_make_group boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_tariff_plan_id;
  v_old_zg bigint;
  v_group bigint;
begin
  perform bvx_rights.check('tariff_plans', case when a_tariff_plan_id is null then 'C' else 'E' end);
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20473, 'Укажите "Название тарифного плана"');
  end if;
  if a_service_class is null then
    perform raise_application_error(-20473, 'Укажите "Класс услуги"');
  end if;
  if a_begin_dt is not null and a_end_dt is not null and a_end_dt < a_begin_dt then
    perform raise_application_error(-20537, 'Конец действия плана раньше его начала');
  end if;
  if a_tariff_units_qty is not null and a_tariff_units_qty <= 0 then
    perform raise_application_error(-20537, 'Тарифная единица должна быть больше нуля');
  end if;

  if v_id is null then
    v_id := nextval('tariff_plans_seq');
    insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, par_tariff_plan_id,
                              tariff_units_qty, round_len, begin_dt, end_dt, is_active, remark, plan_category_id,
                              discount_method_id, tariff_plan_type, create_dt, owner)
    values (v_id, btrim(a_name), a_currency, a_service_class, a_zone_group_id, a_par_tariff_plan_id,
            coalesce(a_tariff_units_qty, 60), coalesce(a_round_len, -1), a_begin_dt, a_end_dt,
            coalesce(a_is_active, 1), a_remark, a_plan_category_id, a_discount_method_id,
            coalesce(a_tariff_plan_type, 'T'), localtimestamp(0), bvx_current_personal_id());
  else
    select p.zone_group_id into v_old_zg from tariff_plans p where p.tariff_plan_id = v_id for update;
    if not found then
      perform raise_application_error(-20531, format('Тарифный план #%s не найден', v_id));
    end if;
    if v_old_zg is distinct from a_zone_group_id and (
         exists (select 1 from tariff_plans p where p.par_tariff_plan_id = v_id)
         or exists (select 1 from tariff_tables t where t.tariff_plan_id = v_id)
         or exists (select 1 from tariff_groups g where g.tariff_plan_id = v_id)
         or a_par_tariff_plan_id is not null) then
      perform raise_application_error(-20538,
        'Схему тарифных зон плана нельзя изменить: у плана есть строки тарифа, дочерние планы, родитель или группы');
    end if;
    update tariff_plans
       set name = btrim(a_name), currency = a_currency, service_class = a_service_class,
           zone_group_id = a_zone_group_id, par_tariff_plan_id = a_par_tariff_plan_id,
           tariff_units_qty = coalesce(a_tariff_units_qty, tariff_units_qty), round_len = coalesce(a_round_len, -1),
           begin_dt = a_begin_dt, end_dt = a_end_dt, is_active = coalesce(a_is_active, 1), remark = a_remark,
           plan_category_id = a_plan_category_id, discount_method_id = a_discount_method_id,
           tariff_plan_type = coalesce(a_tariff_plan_type, tariff_plan_type),
           changed = localtimestamp(0), changer = bvx_current_personal_id()
     where tariff_plan_id = v_id;
  end if;

  if coalesce(a_make_group, false) then
    perform bvx_rights.check('tariff_plan_groups', 'C');
    v_group := nextval('tariff_plan_groups_seq');
    insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, zone_group_id,
                                    plan_category_id, tariff_plan_type)
    values (v_group, btrim(a_name), a_currency, a_service_class, a_zone_group_id, a_plan_category_id,
            coalesce(a_tariff_plan_type, 'T'));
    insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt)
    values (v_group, v_id, coalesce(a_begin_dt, date_trunc('day', localtimestamp)));
  end if;
  return v_id;
end
$$;
