-- The server refuses a new column with a default on a table whose row type a routine's argument
-- with a default takes: the payment files' line routine goes before its tables get their
-- columns, and its file makes it again.
do $$
declare
  r regprocedure;
begin
  for r in select p.oid::regprocedure from pg_catalog.pg_proc p
             join pg_catalog.pg_namespace n on n.oid = p.pronamespace
            where n.nspname = 'import_payments' and p.proname = 'process_line' loop
    execute format('drop routine %s', r);
  end loop;
end
$$;
