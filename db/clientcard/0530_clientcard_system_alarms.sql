-- The client state of a given code, or null when the installation has none.
create or replace function bvx_alarms.state_by_code(a_code varchar)
returns bigint
language sql stable
as $$
  select min(client_state_id) from client_state_types where code = a_code
$$;
