-- ---- Change history of the charge plans --------------------------------------------------------
-- The cards show what changed in a group or a plan; only columns the schema has are logged.
insert into lg_table_fields (table_name, column_name)
select upper(c.table_name), upper(c.column_name)
  from information_schema.columns c
  join (values
      ('charge_plan_groups', array['name', 'currency', 'period', 'accounting_type', 'service_class', 'stat_type',
                                   'is_subtable', 'is_auto', 'calc_day', 'auto_date_calc_type', 'use_wires',
                                   'wire_type_list', 'wire_subtype_list', 'private_sg_id', 'plan_category_id',
                                   'is_obsolete', 'lock_srv_wire_for_prev', 'company_id', 'company_info_id']),
      ('charge_plans', array['charge_plan_group_id', 'begin_dt', 'end_dt', 'qty_sum', 'note', 'can_charge_partly',
                             'discount_method_id', 'discount_method_params', 'group_func', 'prepaid_mode', 'bw_base',
                             'bw_value_type', 'bw_ignore_percent', 'wires_from', 'wires_till'])) as t(tbl, cols)
    on c.table_name = t.tbl and c.column_name = any (t.cols)
 where c.table_schema = current_schema()
on conflict do nothing;

do $$
declare
  r record;
begin
  for r in select * from (values ('charge_plan_groups', 'charge_plan_group_id'), ('charge_plans', 'charge_plan_id'))
    as t(tbl, col) loop
    execute format('drop trigger if exists %I on %I', r.tbl || '_lg', r.tbl);
    execute format('create trigger %I after insert or update or delete on %I for each row '
                   || 'execute function bvx_lg_track(%L)', r.tbl || '_lg', r.tbl, r.col);
  end loop;
end
$$;
