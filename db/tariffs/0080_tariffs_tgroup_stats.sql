-- Statistics of switchable tariff plan groups: per plan group, service group (and resource) and
-- period the collected value, and the plan of the group that the value selects. The recount
-- chooses the plan again from the value and the bounds of the group's plans and marks the rows
-- whose plan changed for re-rating.

alter table tariff_plans add column if not exists tariff_units_qty numeric;
