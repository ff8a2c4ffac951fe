-- Tariff plan groups as their card edits them: the statistics by which the plans of a group
-- switch, the service types counted, the plans of a group for their periods and value ranges,
-- and the tariffing conditions kept free of overlaps.
--
-- A plan may sit in a group for several periods, which never overlap; in a group that collects
-- statistics, the value ranges [from, to) of two plans whose periods meet never overlap either,
-- or two plans would apply to one statistics value. An empty bound is open; the older markers
-- of an open upper bound (-1, 0 and 1.7e308) are read as open.

create extension if not exists btree_gist schema brovix;
