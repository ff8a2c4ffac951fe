do $$
declare
  t text;
begin
  foreach t in array array['tariff_tables', 'tariff_plans', 'tariff_plan_groups', 'tariff_groups',
                           'service_group_packages', 'tariff_package_details', 'tariff_package_contents', 'services',
                           'client_wires', 'locked_services'] loop
    execute format('drop trigger if exists %1$s_rebill_i on brovix.%1$I', t);
    execute format('drop trigger if exists %1$s_rebill_u on brovix.%1$I', t);
    execute format('drop trigger if exists %1$s_rebill_d on brovix.%1$I', t);
    execute format('create trigger %1$s_rebill_i after insert on brovix.%1$I referencing new table as new_rows '
                   'for each statement execute function auto_rebill.rating_changed()', t);
    execute format('create trigger %1$s_rebill_u after update on brovix.%1$I referencing old table as old_rows '
                   'new table as new_rows for each statement execute function auto_rebill.rating_changed()', t);
    execute format('create trigger %1$s_rebill_d after delete on brovix.%1$I referencing old table as old_rows '
                   'for each statement execute function auto_rebill.rating_changed()', t);
  end loop;
end
$$;
