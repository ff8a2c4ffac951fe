create schema if not exists bvx_listing authorization brovix_owner;
