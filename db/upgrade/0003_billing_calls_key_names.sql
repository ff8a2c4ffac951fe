-- The rated records were made plain and then moved into a partitioned table, whose foreign keys
-- took the names with a "1" while the plain table still held the plain ones. A fresh database
-- makes the partitioned table at once; an earlier one takes the same names. Applied once.
do $$
declare
  r record;
begin
  for r in select c.conname from pg_catalog.pg_constraint c
            where c.conrelid = 'brovix.billing_calls'::regclass and c.contype = 'f' and c.conname like '%\_fkey1'
  loop
    execute format('alter table brovix.billing_calls rename constraint %I to %I', r.conname, left(r.conname, -1));
  end loop;
end
$$;
