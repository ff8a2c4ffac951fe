-- The grouped pages group the rated records by a time unit of their date. Without statistics of
-- those expressions the planner takes a day's groups for as many as the distinct seconds, and
-- over a month of millions of records plans to sort them all to group them instead of hashing
-- the few groups there are. The parent's statistics (the partitions' own are not used for a
-- grouping over the table) are made here once; ANALYZE of the table keeps them.
create statistics if not exists billing_calls_time_units_st (ndistinct) on
  (date_trunc('hour', call_dt)), (date_trunc('day', call_dt)), (date_trunc('week', call_dt)),
  (date_trunc('month', call_dt)), (cast(extract(year from call_dt) as integer))
  from billing_calls;
analyze billing_calls;
