-- The records a batch rates, the codes of their schemes and the tariffing conditions they may take.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  ('tariff_rate_recs', 'rec_id bigint not null, tariff_plan_id bigint, phone varchar(64), call_dt timestamp(0), value numeric, stat_value numeric, service_group_id bigint, service_id bigint', 'drop'),
  ('tariff_rate_conds', 'lvl int, key bigint, ct text, lo timestamp, hi timestamp, method_id bigint, round_len int', 'drop'),
  ('tariff_rate_codes', 'code varchar, zone_group_id bigint, len int, simple boolean, zone_id bigint, phone_code_id bigint', 'drop')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);
