-- Two clerks mailing one selection: a mailing takes its documents for the whole run (a lock of
-- the session, kept across the run's commits) and leaves out those another session is mailing
-- now and those already sent, so that no document goes to its client twice.
set search_path = brovix, oracle, pg_catalog;
