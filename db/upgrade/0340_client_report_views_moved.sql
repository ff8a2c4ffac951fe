-- The clients' first contracts and their resources are read by the client reports' schema now
-- (bvx_client_reports); the views of the former schema go. A view of the site's own that reads
-- them stops the upgrade by name rather than being dropped with them. Applied once.
drop view if exists bvx_pos_reports.first_contracts;
drop view if exists bvx_pos_reports.contract_wires;
