do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'tariff_tables_speed_ck') then
    alter table tariff_tables add constraint tariff_tables_speed_ck
      check ((speed_limit_in is null or speed_limit_in >= 0) and (speed_limit_out is null or speed_limit_out >= 0))
      not valid;
  end if;
end $$;

drop trigger if exists tariff_tables_lg on tariff_tables;
create or replace trigger tariff_tables_lg after insert or update or delete on tariff_tables for each row
  execute function bvx_lg_track('tariff_table_id');

-- save_row, then the card's second page on the rows written, in the same unit of work. The
-- extras need no right of their own: save_row checked create or edit already.
create or replace function bvx_tariff.save_row_ext(
  a_tariff_table_id bigint, a_tariff_plan_id bigint, a_zone_ids bigint[], a_day_group_id bigint,
  a_start_dt timestamp, a_end_dt timestamp, a_time_start varchar, a_time_end varchar, a_qty_units numeric,
  a_no_tariff bigint, a_is_active bigint, a_value_from numeric, a_value_to numeric, a_value_type char,
  a_v_discount_method_id bigint, a_q_discount_method_id bigint, a_no_stat bigint, a_is_flex bigint,
  a_use_tariff_4_b bigint, a_phone_code_ids bigint[], a_masks varchar[],
  a_speed_limit_in bigint, a_speed_limit_out bigint, a_access_group bigint, a_rad_attr_list varchar,
  a_isg_service_id bigint)
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_ids bigint[];
begin
  if coalesce(a_speed_limit_in, 0) < 0 or coalesce(a_speed_limit_out, 0) < 0 then
    perform raise_application_error(-20478, 'Ограничение скорости не может быть отрицательным');
  end if;
  if a_v_discount_method_id is not null
     and not exists (select 1 from discount_methods m
                      where m.discount_method_id = a_v_discount_method_id and m.discount_type = 'V') then
    perform raise_application_error(-20478, 'Метод округления значения должен быть методом значения (V)');
  end if;
  if a_q_discount_method_id is not null
     and not exists (select 1 from discount_methods m
                      where m.discount_method_id = a_q_discount_method_id and m.discount_type = 'Q') then
    perform raise_application_error(-20478, 'Метод расчёта скидки на тариф должен быть методом стоимости (Q)');
  end if;
  if a_isg_service_id is not null and not exists (select 1 from isg_services s where s.isg_service_id = a_isg_service_id) then
    perform raise_application_error(-20478, 'Услуга ISG не найдена');
  end if;
  v_ids := bvx_tariff.save_row(a_tariff_table_id, a_tariff_plan_id, a_zone_ids, a_day_group_id, a_start_dt, a_end_dt,
                               a_time_start, a_time_end, a_qty_units, a_no_tariff, a_is_active, a_value_from,
                               a_value_to, a_value_type, a_v_discount_method_id, a_q_discount_method_id, a_no_stat,
                               a_is_flex, a_use_tariff_4_b, a_phone_code_ids, a_masks);
  update tariff_tables
     set speed_limit_in = a_speed_limit_in, speed_limit_out = a_speed_limit_out, access_group = a_access_group,
         rad_attr_list = nullif(btrim(a_rad_attr_list), ''), isg_service_id = a_isg_service_id
   where tariff_table_id = any (v_ids)
     and (speed_limit_in, speed_limit_out, access_group, rad_attr_list, isg_service_id)
         is distinct from (a_speed_limit_in, a_speed_limit_out, a_access_group, nullif(btrim(a_rad_attr_list), ''),
                           a_isg_service_id);
  return v_ids;
end
$$;
