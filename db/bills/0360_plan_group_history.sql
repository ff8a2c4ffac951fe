-- Change history of the tariff plan groups, the discount plans and the minimum-payment plans,
-- with their groups: their cards show what changed. Only columns the schema has are logged.
insert into lg_table_fields (table_name, column_name)
select upper(c.table_name), upper(c.column_name)
  from information_schema.columns c
  join (values
      ('tariff_plan_groups', array['name', 'currency', 'service_class', 'zone_group_id', 'plan_category_id',
                                   'is_subtable', 'private_sg_id', 'tariff_plan_type', 'stat_type', 'period',
                                   'value_type', 'group_func', 'mv_free_trafic', 'check_wire', 'use_srv_cft',
                                   'company_id', 'company_info_id']),
      ('discount_plan_groups', array['name', 'currency', 'stat_type', 'period', 'use_wires', 'wire_type_list',
                                     'plan_category_id', 'is_auto', 'calc_day', 'auto_date_calc_type',
                                     'private_sg_id', 'company_id', 'company_info_id']),
      ('discount_plans', array['discount_plan_group_id', 'begin_dt', 'end_dt', 'note', 'discount_method_id',
                               'discount_method_params', 'group_func', 'sort_type']),
      ('minpaymt_plan_groups', array['name', 'currency', 'plan_category_id', 'is_subtable', 'stat_type', 'period',
                                     'is_auto', 'charge_type', 'calc_day', 'use_wires', 'wire_type_list',
                                     'use_wires_separate', 'private_sg_id', 'company_id', 'company_info_id']),
      ('minpaymt_plans', array['minpaymt_plan_group_id', 'begin_dt', 'end_dt', 'note', 'qty_sum', 'group_func']))
    as t(tbl, cols)
    on c.table_name = t.tbl and c.column_name = any (t.cols)
 where c.table_schema = current_schema()
on conflict do nothing;

do $$
declare
  r record;
begin
  for r in select * from (values ('tariff_plan_groups', 'tariff_plan_group_id'),
                                  ('discount_plan_groups', 'discount_plan_group_id'),
                                  ('discount_plans', 'discount_plan_id'),
                                  ('minpaymt_plan_groups', 'minpaymt_plan_group_id'),
                                  ('minpaymt_plans', 'minpaymt_plan_id'))
    as t(tbl, col) loop
    execute format('drop trigger if exists %I on %I', r.tbl || '_lg', r.tbl);
    execute format('create trigger %I after insert or update or delete on %I for each row '
                   || 'execute function bvx_lg_track(%L)', r.tbl || '_lg', r.tbl, r.col);
  end loop;
end
$$;
