-- Display helpers.
create schema if not exists bvx_fmt authorization brovix_owner;
