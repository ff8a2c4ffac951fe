create or replace function bvx_tariff.save_plan(
  a_tariff_plan_id bigint, a_name varchar, a_currency varchar, a_service_class char, a_zone_group_id bigint,
  a_par_tariff_plan_id bigint, a_tariff_units_qty numeric, a_round_len bigint, a_begin_dt timestamp,
  a_end_dt timestamp, a_is_active bigint, a_remark varchar, a_plan_category_id bigint, a_discount_method_id bigint,
  a_tariff_plan_type char, a_make_group boolean,
  a_discount_method_call_types varchar default null, a_discount_method_id_2 bigint default null,
  a_discount_method_call_types_2 varchar default null, a_val_limit numeric default null,
  a_dur_limit numeric default null, a_bw_min_cnt numeric default null, a_rc_code varchar default null,
  a_company_id bigint default null, a_company_info_id bigint default null)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_tariff_plan_id;
  v_old_zg bigint;
  v_group bigint;
  v_ct1 varchar := nullif(btrim(a_discount_method_call_types), '');
  v_ct2 varchar := nullif(btrim(a_discount_method_call_types_2), '');
  v_dm2 bigint := a_discount_method_id_2;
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
  if coalesce(a_val_limit, 1) <= 0 or coalesce(a_dur_limit, 1) <= 0 then
    perform raise_application_error(-20537, 'Ограничение на месяц должно быть больше нуля');
  end if;
  -- The second method rounds the call types the first leaves out: without the first's types
  -- there is no second, and no call type is rounded by both.
  if v_ct1 is null then
    v_ct2 := null;
    v_dm2 := null;
  elsif v_ct2 is not null and exists (select 1 from regexp_split_to_table(v_ct2, '') c where strpos(v_ct1, c) > 0) then
    perform raise_application_error(-20537, 'Тип направления не может относиться к обоим методам округления');
  end if;
  if a_company_info_id is not null and a_company_id is not null
     and exists (select 1 from company_info i where i.company_info_id = a_company_info_id
                  and i.company_id is not null and i.company_id <> a_company_id) then
    perform raise_application_error(-20537, 'Филиал относится к другой компании');
  end if;

  if v_id is null then
    v_id := nextval('tariff_plans_seq');
    insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, par_tariff_plan_id,
                              tariff_units_qty, round_len, begin_dt, end_dt, is_active, remark, plan_category_id,
                              discount_method_id, tariff_plan_type, create_dt, owner,
                              discount_method_call_types, discount_method_id_2, discount_method_call_types_2,
                              val_limit, dur_limit, bw_min_cnt, rc_code, company_id, company_info_id)
    values (v_id, btrim(a_name), a_currency, a_service_class, a_zone_group_id, a_par_tariff_plan_id,
            coalesce(a_tariff_units_qty, 60), coalesce(a_round_len, -1), a_begin_dt, a_end_dt,
            coalesce(a_is_active, 1), a_remark, a_plan_category_id, a_discount_method_id,
            coalesce(a_tariff_plan_type, 'T'), localtimestamp(0), bvx_current_personal_id(),
            v_ct1, v_dm2, v_ct2, a_val_limit, a_dur_limit, a_bw_min_cnt, a_rc_code, a_company_id,
            a_company_info_id);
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
           discount_method_call_types = v_ct1, discount_method_id_2 = v_dm2, discount_method_call_types_2 = v_ct2,
           val_limit = a_val_limit, dur_limit = a_dur_limit, bw_min_cnt = a_bw_min_cnt, rc_code = a_rc_code,
           company_id = a_company_id, company_info_id = a_company_info_id,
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
    insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, priority)
    values (v_group, v_id, coalesce(a_begin_dt, date_trunc('day', localtimestamp)), 0);
  end if;
  return v_id;
end
$$;
