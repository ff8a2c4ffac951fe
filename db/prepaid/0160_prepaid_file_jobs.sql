-- The files a re-billing job takes and the statistics keys a reload counts anew.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  ('bvx_frebill_taken', 'file_id bigint, request_id bigint', 'drop'),
  ('bvx_stat_keys', 'service_id bigint, call_dt timestamp(0)', 'drop')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);
