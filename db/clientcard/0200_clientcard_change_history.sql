-- The client of a changed row, where the table names one directly or through its entity.
create or replace function get_client_by_table(a_pk_ids varchar, a_table_name varchar)
returns varchar
language plpgsql stable
as $$
declare
  v_id bigint;
  v_key text := split_part(a_pk_ids, '|', 1);
begin
  if v_key !~ '^[0-9]+$' then
    return null;
  end if;
  v_id := v_key::bigint;
  case upper(a_table_name)
    when 'CLIENTS', 'CLIENT_PARAMS', 'CLIENT_CONTACTS' then
      null;
    when 'CLIENT_CONTRACTS', 'CONTRACT_PARAMS' then
      select client_id into v_id from client_contracts where contract_id = v_id;
    when 'SERVICE_GROUPS', 'SERVICE_GROUP_PARAMS' then
      select cc.client_id into v_id from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
       where sg.service_group_id = v_id;
    else
      return null;
  end case;
  return (select name from clients where client_id = v_id);
end
$$;

-- The tables logged from the start: clients, contracts, service groups and their parameters.
insert into lg_table_fields (table_name, column_name) values
  ('CLIENTS', 'NAME'), ('CLIENTS', 'STATE_ID'), ('CLIENTS', 'MANAGER_ID'), ('CLIENTS', 'INN'),
  ('CLIENT_CONTRACTS', 'CONTRACT_STATE_ID'), ('CLIENT_CONTRACTS', 'MANAGER_ID'),
  ('CLIENT_PARAMS', 'VALUE'), ('CLIENT_PARAMS', 'BEGIN_DATE'), ('CLIENT_PARAMS', 'END_DATE'),
  ('CONTRACT_PARAMS', 'VALUE'), ('SERVICE_GROUP_PARAMS', 'VALUE'), ('GLOBAL_PARAMS', 'VALUE')
  on conflict do nothing;
