-- The month marks' changes say which month's usage records a statement changed. Before the
-- module files, which write it.
alter table if exists brovix.month_group_changes add column if not exists calls_month timestamp;
