create schema if not exists zntrs_clnt_wzrd;
