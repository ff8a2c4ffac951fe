create schema if not exists bvx_get authorization brovix_owner;
