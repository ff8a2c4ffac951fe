-- The classifier links of tariff packages, IP address pools and payment plans, and the parameter
-- values of advertising actions and protocols, get the key to their entity they lacked: a link or
-- a value goes with its entity. As for the other parameter tables, rows that already name a
-- missing entity keep the key unvalidated, so nothing stored is lost; every new row is checked,
-- at the commit (a writer may store the links before the entity).
do $$
declare
  r record;
begin
  for r in select * from (values
      ('tariff_package_classifiers', 'tariff_package_id', 'tariff_packages'),
      ('ip_pool_name_classifiers', 'ip_pool_name_id', 'ip_pool_names'),
      ('payment_plan_classifiers', 'payment_plan_id', 'payment_plans'),
      ('ads_action_params', 'ads_action_id', 'ads_actions'),
      ('protocol_params', 'protocol', 'protocols'))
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
      raise notice '%: rows of missing entities stay; new ones are checked', r.tbl;
    end;
  end loop;
end
$$;
