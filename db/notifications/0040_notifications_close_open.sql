-- Closing and opening client objects at a date, with everything under them: a client's
-- contracts, a contract's sub-contracts and service groups, a group's inner groups, services and
-- resources. The program lists the objects in the per-session table of their kind (processed 0);
-- each routine handles them, adds the objects it reaches below to the tables of their kinds and
-- writes every object's outcome there (result 1 done, 0 left out by the selection, -1 refused,
-- with the reason in err_msg, for clients in error). What lies under an object is handled before
-- it, and the object is written only when nothing under it keeps it from its new period: a refused
-- object changes nothing of its own; the rest stays in the caller's transaction, whose commit or
-- rollback takes all or none.
-- The count of refused objects of the last call is read with get_has_err.

-- The clients handed to the routines: cause 5 marks them; processed and error are their outcome.
update bvx_temp_table_defs set columns = columns || ', processed smallint, error varchar(4000)'
 where table_name = 'clients_temp' and columns not like '%processed%';

-- The groups one call of set_groups_active switches.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  ('bvx_activate_groups', 'service_group_id bigint primary key', 'drop')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);
