-- The recount queue's work key takes the row's turn: the former key without it goes. Applied once.
drop index if exists brovix.jt_rperiodic_wires_work_ux;
