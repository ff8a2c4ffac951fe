do $$
declare
  r record;
begin
  for r in select * from (values
      ('client_group_classifiers', 'client_group_id'),
      ('client_classifiers', 'client_id'),
      ('contract_classifiers', 'contract_id'),
      ('service_group_classifiers', 'service_group_id'),
      ('service_classifiers', 'service_id'),
      ('client_wire_classifiers', 'wire_id')) as t(tbl, key_col) loop
    if to_regclass(r.tbl) is not null then
      execute format('create or replace view %I as select u as %I from bvx_classifier_ux_ids(%L, %L) u',
                     r.tbl || '_ux', r.key_col, r.tbl, r.key_col);
    end if;
  end loop;
end
$$;
