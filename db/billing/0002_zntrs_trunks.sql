create or replace function zntrs_clnt_wzrd.get_oper_client_group()
returns bigint
language sql stable
as $$ select nullif(bvx_wire_global_param('49.OPER_CLIENT_GROUP'), '')::bigint $$;
