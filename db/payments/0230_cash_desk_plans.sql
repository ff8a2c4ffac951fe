create schema if not exists bvx_cashdesk;
grant usage on schema bvx_cashdesk to brovix_staff;

-- The client's lines on the cash desk: phone and postal address.
create or replace function bvx_cashdesk.client_info(a_client_id bigint)
returns table (phone varchar, address varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select get_client_param_f(c.client_id, 'C_PHONE|client_contacts$WORK.PHONE/client_contacts$PHONE.FAX'),
         c.postal_address_fmt
    from clients c
   where c.client_id = a_client_id
$$;

grant execute on function bvx_cashdesk.client_info(bigint) to brovix_staff;
