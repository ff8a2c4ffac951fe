create schema if not exists bvx_groupops authorization brovix_owner;
