create schema if not exists bvx_tar_pack;
