-- What the database marks while contracts are written in a program's session: a contract written
-- without a number by a writer that asks for numbering is numbered by the contract numerator (or marked 3 when none can number it), a
-- start date before the client's is marked 5 while the program asks for marks instead of errors
-- (bvx_params.g_not_raise_error_begin_dt), and a number another contract has is marked 9. The
-- marks go into the session's client_contracts_temp, where the writer shows them for confirmation
-- before it commits; a session without that table (no program) writes no marks.

create or replace function bvx_contract_mark(a_contract_id bigint, a_cause bigint, a_error text)
returns void
language plpgsql
as $$
begin
  if to_regclass('client_contracts_temp') is null then
    return;
  end if;
  insert into client_contracts_temp (contract_id, cause, error)
  values (a_contract_id, coalesce(a_cause, 0), left(a_error, 4000))
  on conflict (contract_id, cause) do nothing;
end
$$;
