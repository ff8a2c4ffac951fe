-- The seal picture of a company branch: written with the branch on OK of its card.
alter table company_info add column if not exists seal bytea;
