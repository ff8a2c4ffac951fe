create schema if not exists bvx_win_srv_queue;
