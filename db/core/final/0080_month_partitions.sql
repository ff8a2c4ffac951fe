-- The record tables' partitions of this and the next month, and of the months whose records wait in
-- the default partitions, are made at every load and upgrade, before any rating needs them.
call bvx_billing.prepare_months();
-- The staff read a month's partition as they read its table, whoever made it.
do $$
declare
  r record;
begin
  for r in select c.relname from pg_catalog.pg_inherits i join pg_catalog.pg_class c on c.oid = i.inhrelid
            where i.inhparent in ('brovix.billing_calls'::regclass, 'brovix.unknown_calls'::regclass,
                                  'brovix.broken_calls'::regclass) loop
    execute format('grant select on brovix.%I to brovix_staff', r.relname);
  end loop;
end
$$;
