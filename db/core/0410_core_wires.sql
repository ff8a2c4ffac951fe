-- One resource serves one service through one link at a time: a second link in force with it
-- counts the resource twice in the service's wires_count. The screens test, but two sessions
-- can pass a test together: the database decides. Periods are closed, an empty end open. The
-- check waits for the commit, so that a routine may end one period and begin the next in
-- either order; a screen that wants the answer inside its own work calls bvx_check_wire_links.
create extension if not exists btree_gist schema brovix;
