
-- The address a group's listings go to: its own parameter, else the client's documents address.
create or replace function get_list_email(a_service_group_id bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(nullif(btrim(get_sgroup_param(g.service_group_id, 'email_calls_rep', 0)), ''),
                  bvx_send_bills.client_email(k.client_id))
    from service_groups g join client_contracts k on k.contract_id = g.contract_id
   where g.service_group_id = a_service_group_id
$$;
grant execute on function get_list_email(bigint) to brovix_staff;
