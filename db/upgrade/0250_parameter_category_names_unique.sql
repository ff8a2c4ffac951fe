-- A category name is unique within its category type (db/core/0600_parameter_catalogue.sql makes
-- the index). A database made before the index had none when the module files ran again, so
-- their "on conflict do nothing" inserts of the suite's categories added a second row. Here,
-- before the files run: every reference to a later row of the same type and name moves to the
-- first, the later rows go, and the index is made, so that the files' inserts find their rows.
do $$
declare
  r record;
  -- Each later row of a type and name with the first one's id; read where it is needed, since the
  -- categories themselves change only at the end.
  v_twins constant text := '(select twin_id, kept_id from (select c.param_category_id as twin_id, '
    'first_value(c.param_category_id) over (partition by c.category_type, c.name order by c.param_category_id) as kept_id '
    'from brovix.parameter_categories c) f where twin_id <> kept_id)';
begin
  if to_regclass('brovix.parameter_categories') is null
     or to_regclass('brovix.parameter_categories_type_name_uk') is not null then
    return;
  end if;
  for r in select c.conrelid::regclass as tab, a.attname
             from pg_catalog.pg_constraint c
             join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
            where c.contype = 'f' and c.confrelid = 'brovix.parameter_categories'::regclass
              and cardinality(c.conkey) = 1
  loop
    execute format('update %s x set %I = t.kept_id from %s t where x.%I = t.twin_id',
                   r.tab, r.attname, v_twins, r.attname);
  end loop;
  execute format('delete from brovix.parameter_categories c using %s t where c.param_category_id = t.twin_id', v_twins);
  create unique index parameter_categories_type_name_uk on brovix.parameter_categories (category_type, name);
end
$$;
