-- The actions' editing: their rows and subscribers (the tables are the month run's, db/billing/).

create schema if not exists bvx_ads authorization brovix_owner;
grant usage on schema bvx_ads to brovix_staff;
