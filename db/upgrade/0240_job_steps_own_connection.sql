-- The agent's steps made before ran over an address written into them when their job was made
-- (the server's socket and port, this database's name): a server moved, or a copy restored
-- elsewhere, kept running its jobs against the old one. Each fixed step now names no address:
-- it runs in its job's database over the agent's own connection (db/core/0320_server_jobs.sql).
-- The steps are written by the superuser only.
reset role;
update pgagent.pga_jobstep s
   set jstconnstr = '', jstdbname = pg_catalog.current_database()
 where s.jstcode = 'call bvx_jobs.run_job(' || s.jstjobid || ')'
   and (s.jstconnstr <> '' or s.jstdbname is distinct from pg_catalog.current_database());
