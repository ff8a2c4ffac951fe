-- The shown values of each entity's parameters, one row per entity, kept by the values tables'
-- own writes: the lists' parameter columns join it by the entity's key (a hash join for a long
-- list, an index probe for a short one) instead of reading the entity's value rows one by one.
-- pv_values maps each parameter code to its values joined by ', ' in value order; a code with
-- a value bound to a period (which the work date decides) or of the password type maps to null,
-- and the list reads that one from the values table itself. The triggers fire in every
-- replication role, so rows loaded with the others off keep it true.
set search_path = brovix, oracle, pg_catalog;
