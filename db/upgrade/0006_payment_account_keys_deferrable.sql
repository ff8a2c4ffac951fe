-- A payment has its journal row's and document's account checked only once it holds the
-- account's lock (bvx_payments.book): the two keys onto accounts become deferrable, still
-- checked at once unless a routine says otherwise, under the names the routine gives. Applied once.
do $$
declare
  r record;
begin
  for r in select c.conrelid::regclass as tab, c.conname, cl.relname || '_account_id_fkey' as wanted
             from pg_catalog.pg_constraint c
             join pg_catalog.pg_class cl on cl.oid = c.conrelid
             join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
            where c.contype = 'f' and c.confrelid = 'brovix.accounts'::regclass
              and c.conrelid in ('brovix.joper'::regclass, 'brovix.payment_docs'::regclass)
              and a.attname = 'account_id' and cardinality(c.conkey) = 1
  loop
    execute format('alter table %s alter constraint %I deferrable initially immediate', r.tab, r.conname);
    if r.conname <> r.wanted then
      execute format('alter table %s rename constraint %I to %I', r.tab, r.conname, r.wanted);
    end if;
  end loop;
end
$$;
