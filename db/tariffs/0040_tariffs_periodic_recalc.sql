create schema if not exists bvx_periodic authorization brovix_owner;
