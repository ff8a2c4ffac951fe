-- Usage records from the sources' files: the protocol that reads a file, the files loaded with
-- their counts, and the states a record ends in: staged (read, waiting for the rating), rated
-- (billing_calls), unknown (no price, with the reason) or broken (unreadable or a repeat, with the
-- error). A file's counts always add up: total = staged + rated + unknown + broken + deleted.
-- Record tables are partitioned by month, so that a month can be archived or dropped alone.

