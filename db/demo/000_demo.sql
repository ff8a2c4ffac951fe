-- Demo data of the local default database (not loaded by the tests).
select 1;
