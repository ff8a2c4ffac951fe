create schema if not exists bvx_contract_marks;
-- The contract card confirms a contract's marks in the operator's own session.
grant usage on schema bvx_contract_marks to brovix_staff;

-- Tries again what one mark of the contract stands for: a contract without a number (3) is
-- numbered by the contract numerator, a start date before the client's (5) and a number another
-- contract has (9) are checked again. True when nothing is wrong any more (or the contract has no
-- such mark); then, with a_drop_mark, the mark goes. Otherwise the mark keeps the error of this
-- try (raised as well with a_raise_error).
create or replace function bvx_contract_marks.process(a_contract_id bigint, a_cause bigint, a_raise_error boolean,
                                                      a_drop_mark boolean)
returns boolean
language plpgsql
as $$
declare
  v_error text;
  v_ident varchar;
  v_begin timestamp(0);
  v_client_begin timestamp(0);
  v_others bigint;
begin
  if to_regclass('client_contracts_temp') is null then
    return false;
  end if;
  perform 1 from client_contracts_temp where contract_id = a_contract_id and cause = a_cause;
  if not found then
    return true;
  end if;
  select c.ident, c.begin_dt, cl.begin_dt into v_ident, v_begin, v_client_begin
    from client_contracts c left join clients cl on cl.client_id = c.client_id
   where c.contract_id = a_contract_id;
  if not found then
    v_error := 'Договор ' || a_contract_id || ' не найден';
  elsif a_cause = 3 then
    begin
      -- The mark goes first so that the writer's own checks may mark the new number.
      delete from client_contracts_temp where contract_id = a_contract_id and cause = 3;
      update client_contracts c set ident = bvx_numerate.next_contract_number(c) where c.contract_id = a_contract_id;
      if not a_drop_mark then
        insert into client_contracts_temp (contract_id, cause, error) values (a_contract_id, 3, null)
        on conflict (contract_id, cause) do nothing;
      end if;
      return true;
    exception when others then
      v_error := sqlerrm;
    end;
  elsif a_cause = 5 then
    if v_client_begin is not null and v_begin < v_client_begin then
      v_error := 'Дата начала договора ' || to_char(v_begin, 'DD.MM.YYYY') || ' раньше даты начала клиента '
                 || to_char(v_client_begin, 'DD.MM.YYYY');
    end if;
  elsif a_cause = 9 then
    select count(1) into v_others from client_contracts where ident = v_ident and contract_id <> a_contract_id;
    if v_others > 0 then
      v_error := 'Договор с номером "' || v_ident || '" уже есть (' || v_others || ' шт.)';
    end if;
  end if;
  if v_error is null then
    if a_drop_mark then
      delete from client_contracts_temp where contract_id = a_contract_id and cause = a_cause;
    end if;
    return true;
  end if;
  insert into client_contracts_temp (contract_id, cause, error) values (a_contract_id, a_cause, left(v_error, 4000))
  on conflict (contract_id, cause) do update set error = excluded.error;
  if a_raise_error then
    raise exception '%', v_error;
  end if;
  return false;
end
$$;

-- Tries again every mark of the contract, numbering first (a new number is then checked for
-- doubles as well); true when none is left wrong. The first error is raised with a_raise_error.
create or replace function bvx_contract_marks.process(a_contract_id bigint, a_raise_error boolean,
                                                      a_drop_mark boolean)
returns boolean
language plpgsql
as $$
declare
  v_cause bigint;
  v_done bigint[] := '{}';
  v_ok boolean := true;
begin
  if to_regclass('client_contracts_temp') is null then
    return false;
  end if;
  -- Marks that the tries add (a double of the new number) are tried too, each cause once.
  loop
    select min(cause) into v_cause from client_contracts_temp
     where contract_id = a_contract_id and cause <> all (v_done);
    exit when v_cause is null;
    v_done := v_done || v_cause;
    if not bvx_contract_marks.process(a_contract_id, v_cause, a_raise_error, a_drop_mark) then
      v_ok := false;
    end if;
  end loop;
  return v_ok;
end
$$;
