-- The import tables after the staff privileges' pass (0010), which takes every write away: each
-- tmp_mgr_* table of the schema, the ones imports have made since included, insertable behind
-- its guard (db/core/0510_sequences_import.sql).
select bvx_import.open_table(c.relname)
  from pg_catalog.pg_class c
 where c.relnamespace = 'brovix'::regnamespace and c.relkind = 'r' and c.relname ~ '^tmp_mgr_[a-z0-9_]+$';
