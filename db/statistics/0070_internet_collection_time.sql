-- How long a source collected an internet usage record (seconds): the speed of a record is its
-- volume over this time. Rated records and their archive take it at the same place, so that
-- whole rows still move between them; records of sources that do not tell it keep null.
alter table billing_calls add column if not exists duration numeric check (duration >= 0);
alter table billing_calls_arc add column if not exists duration numeric check (duration >= 0);
