-- The parameters tables made before their entity's table get the key to it they lacked: a
-- parameter value goes with its classifier, document template, tariff package or notification.
-- Rows that already name a missing entity keep the key unvalidated, so no stored value is lost;
-- every new row is checked, at the commit (a writer may store the values before the entity).
do $$
declare
  r record;
begin
  for r in select * from (values
      ('classifier_params', 'classifier_id', 'classifiers'),
      ('doc_templ_params', 'doc_template_id', 'doc_templates'),
      ('tariff_package_params', 'tariff_package_id', 'tariff_packages'),
      ('notification_params', 'notification_id', 'notifications'))
    as t(tbl, key_col, entity) loop
    if to_regclass(r.tbl) is null or to_regclass(r.entity) is null then
      continue;
    end if;
    if exists (select 1 from pg_constraint c
                 join pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
                where c.contype = 'f' and c.conrelid = to_regclass(r.tbl) and a.attname = r.key_col
                  and c.confrelid = to_regclass(r.entity)) then
      continue;
    end if;
    execute format('alter table %I add constraint %I foreign key (%I) references %I on delete cascade deferrable initially deferred not valid',
                   r.tbl, r.tbl || '_entity_fk', r.key_col, r.entity);
    begin
      execute format('alter table %I validate constraint %I', r.tbl, r.tbl || '_entity_fk');
    exception when foreign_key_violation then
      raise notice '%: values of missing entities stay; new ones are checked', r.tbl;
    end;
  end loop;
end
$$;
