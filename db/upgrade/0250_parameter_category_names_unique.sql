-- A category name is unique within its category type (db/core/961_parameter_catalogue.sql makes
-- the index). A database made before the index had none when the module files ran again, so
-- their "on conflict do nothing" inserts of the suite's categories added a second row. Here,
-- before the files run: every reference to a later row of the same type and name moves to the
-- first, the later rows go, and the index is made, so that the files' inserts find their rows.
do $$
declare
  r record;
begin
  if to_regclass('brovix.parameter_categories') is null
     or to_regclass('brovix.parameter_categories_type_name_uk') is not null then
    return;
  end if;
  create temp table bvx_category_twins on commit drop as
  select c.param_category_id as twin_id,
         first_value(c.param_category_id) over (partition by c.category_type, c.name order by c.param_category_id) as kept_id
    from brovix.parameter_categories c;
  delete from bvx_category_twins where twin_id = kept_id;
  for r in select c.conrelid::regclass as tab, a.attname
             from pg_catalog.pg_constraint c
             join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
            where c.contype = 'f' and c.confrelid = 'brovix.parameter_categories'::regclass
              and cardinality(c.conkey) = 1
  loop
    execute format('update %s x set %I = t.kept_id from pg_temp.bvx_category_twins t where x.%I = t.twin_id',
                   r.tab, r.attname, r.attname);
  end loop;
  delete from brovix.parameter_categories c using pg_temp.bvx_category_twins t where c.param_category_id = t.twin_id;
  create unique index parameter_categories_type_name_uk on brovix.parameter_categories (category_type, name);
end
$$;
