create schema if not exists bvx_money authorization brovix_owner;
grant usage on schema bvx_money to brovix_staff;
