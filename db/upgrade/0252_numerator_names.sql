-- A numerator's name is not null (db/bills/0480_bills_numerators.sql makes it so, default ''). A
-- numerator made before names were kept has none: here, before the files run, the column is
-- made if it is missing and every numerator without a name gets the empty one, so that the
-- file's "set not null" finds its rows filled.
alter table brovix.numerators add column if not exists name varchar(64);
update brovix.numerators set name = '' where name is null;
