-- The link tables: the entity key and the element; the dates are the database's own.
do $$
declare
  r record;
begin
  for r in select * from (values
      ('client_group_classifiers', 'client_group_id', 'client_groups'),
      ('client_classifiers', 'client_id', 'clients'),
      ('contract_classifiers', 'contract_id', 'client_contracts'),
      ('service_group_classifiers', 'service_group_id', 'service_groups'),
      ('service_classifiers', 'service_id', 'services'),
      ('client_wire_classifiers', 'wire_id', 'client_wires'),
      ('source_classifiers', 'source_id', 'sources'),
      ('tariff_package_classifiers', 'tariff_package_id', null),
      ('known_building_classifiers', 'known_building_id', 'known_buildings'),
      ('ip_pool_name_classifiers', 'ip_pool_name_id', null),
      ('payment_plan_classifiers', 'payment_plan_id', null),
      ('sign_doc_classifiers', 'sign_doc_id', null)) as t(tbl, key_col, entity) loop
    if to_regclass(r.tbl) is null then
      execute format('create table %I (%I bigint not null, '
                     || 'classifier_id bigint not null references classifiers on delete cascade, '
                     || 'from_dt timestamp(0) default localtimestamp(0), till_dt timestamp(0), '
                     || 'begin_dt timestamp(0), end_dt timestamp(0), primary key (%I, classifier_id))',
                     r.tbl, r.key_col, r.key_col);
      if r.entity is not null and to_regclass(r.entity) is not null then
        execute format('alter table %I add foreign key (%I) references %I on delete cascade',
                       r.tbl, r.key_col, r.entity);
      end if;
    end if;
  end loop;
end
$$;
