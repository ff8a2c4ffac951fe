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

create or replace function bvx_client_contracts_marks()
returns trigger
language plpgsql
as $$
declare
  v_client_begin timestamp(0);
  v_others bigint;
begin
  -- Only a writer that asks for numbering (bvx_params.g_numerate_contracts) leaves the number to
  -- the numerators; elsewhere an empty number is refused as before.
  if (new.ident is null or new.ident = '')
     and coalesce(current_setting('bvx_params.g_numerate_contracts', true), '') = 'true' then
    begin
      new.ident := bvx_numerate.next_number(1, null);
    exception when others then
      -- Not numbered: the key stands in for the number until a numerator gives one.
      new.ident := 'S' || new.contract_id;
      perform bvx_contract_mark(new.contract_id, 3, sqlerrm);
    end;
  end if;
  if tg_op = 'INSERT' or new.begin_dt is distinct from old.begin_dt or new.client_id is distinct from old.client_id then
    select begin_dt into v_client_begin from clients where client_id = new.client_id;
    if v_client_begin is not null and new.begin_dt < v_client_begin
       and coalesce(current_setting('bvx_params.g_not_raise_error_begin_dt', true), '') = 'true' then
      perform bvx_contract_mark(new.contract_id, 5,
        'Дата начала договора ' || to_char(new.begin_dt, 'DD.MM.YYYY') || ' раньше даты начала клиента '
        || to_char(v_client_begin, 'DD.MM.YYYY'));
    end if;
  end if;
  if tg_op = 'INSERT' or new.ident is distinct from old.ident then
    select count(1) into v_others from client_contracts
     where ident = new.ident and contract_id <> new.contract_id;
    if v_others > 0 then
      perform bvx_contract_mark(new.contract_id, 9,
        'Договор с номером "' || new.ident || '" уже есть (' || v_others || ' шт.)');
    end if;
  end if;
  return new;
end
$$;

create or replace trigger client_contracts_marks before insert or update on client_contracts
  for each row execute function bvx_client_contracts_marks();
