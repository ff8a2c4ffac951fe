-- Moving resources of a service group into another group. Each resource either ends in its old
-- group at the close date and goes on in the target group the day after (in a new resource of
-- the same name, or in one the target has already), or is deleted and goes on from its own
-- begin in the target. On request its usage records move along to the resource that goes on:
-- those dated after the close date, or all of them when the old resource is deleted (the copy
-- of a service group moves its group's records by the same rule); the moved records are
-- counted as queued for re-rating. All runs in the caller's transaction.

-- One row per resource of a move through move_client_wires (rows of cause 0).
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('client_wires_temp_fr_trans', 'wire_id bigint not null, move_srv_gr_id bigint, close_date timestamp(0), '
     'close_old_wire smallint, trans_rebill smallint, del_old_wire smallint, new_wire_id bigint, '
     'check_exists smallint, cause bigint not null default 0, primary key (wire_id, cause)', 'preserve rows')
on conflict do nothing;

