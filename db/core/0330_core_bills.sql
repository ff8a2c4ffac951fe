create schema if not exists bvx_numerate authorization brovix_owner;
