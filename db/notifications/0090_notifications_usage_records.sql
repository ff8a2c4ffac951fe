-- The tables of a batch being priced.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  ('billing_rate_recs', 'rec_id bigint not null, file_id bigint, line_no bigint, source_id bigint, service_class char(1), wire varchar(256), phone varchar(64), call_dt timestamp(0), value numeric, call_type char(1), ext_in varchar(64), ext_out varchar(64), hwa varchar(64), flags varchar(32), duration numeric', 'drop'),
  ('billing_rate_found', 'rec_id bigint not null, wire_id bigint, service_id bigint, service_group_id bigint, currency varchar(3), tariff_plan_id bigint, plan_group_id bigint, stat_from_dt timestamp(0), stat_value numeric, reason varchar(256)', 'drop'),
  ('billing_rate_names', 'source_id bigint, wire varchar(256), service_class char(1), wire_id bigint, service_id bigint, service_group_id bigint, currency varchar(3), tariff_plan_id bigint', 'drop'),
  ('billing_rate_rest', 'rec_id bigint not null', 'drop'),
  ('billing_rate_unpriced', 'rec_id bigint not null, file_id bigint, line_no bigint, source_id bigint, service_class char(1), wire varchar(256), phone varchar(64), call_dt timestamp(0), value numeric, call_type char(1), service_id bigint, reason varchar(256), ext_in varchar(64), ext_out varchar(64), hwa varchar(64), flags varchar(32), duration numeric, wire_id bigint, tariff_plan_id bigint, phone_code_id bigint', 'drop'),
  ('billing_rate_sums', 'kind varchar(8) not null, priced boolean not null, service_id bigint, month timestamp(0), wire_id bigint, file_id bigint, phone_code_id bigint, zone_id bigint, currency varchar(3), plan_group_id bigint, stat_from_dt timestamp(0), qty bigint not null, value_sum numeric, cost_sum numeric, plan_id bigint', 'drop')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);

-- The lines of one file being read, cut into their fields.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  ('bvx_read_lines', 'n bigint, raw text, wire text, phone text, ctype text, val numeric, dt timestamp(0), ext_in text, ext_out text, hwa text, flags text, dur numeric, errmsg text', 'drop')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);
