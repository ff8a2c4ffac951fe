create or replace trigger client_contracts_marks before insert or update on client_contracts
  for each row execute function bvx_client_contracts_marks();
