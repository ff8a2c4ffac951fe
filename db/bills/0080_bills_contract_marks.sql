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
      new.ident := bvx_numerate.next_contract_number(new);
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
