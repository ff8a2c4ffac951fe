-- The rest of the classifier selections (the entities with the staged classifier elements) and
-- the document types a payment may be bound to, as the finance program reads them.
do $$
declare
  r record;
begin
  for r in select * from (values
      ('known_building_classifiers', 'known_building_id'),
      ('source_classifiers', 'source_id'),
      ('tariff_package_classifiers', 'tariff_package_id')) as t(tbl, key_col) loop
    execute format('create or replace view %I as select u as %I from bvx_classifier_uc_ids(%L, %L) u',
                   r.tbl || '_uc', r.key_col, r.tbl, r.key_col);
  end loop;
end
$$;
