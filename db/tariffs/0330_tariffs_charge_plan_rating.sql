-- The services of a plan group: the few groups with included traffic, statistics or bands find
-- their services without reading all of them.
create index if not exists services_table_ix on services (table_id);
