select bvx_rights.sync_privileges();
