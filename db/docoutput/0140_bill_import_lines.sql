create schema if not exists bvx_imp_methods authorization brovix_owner;

-- Takes back what processing made of a line: its entry leaves the document, and a document left
-- without entries is deleted. The line returns to "not processed".
create or replace procedure bvx_import_bills.undo_line(a_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  l imp_bill_file_lines%rowtype;
  v_entries jsonb;
  b bills%rowtype;
begin
  perform bvx_rights.check('imp_bill_files', 'E');
  select * into l from imp_bill_file_lines where imp_bill_file_line_id = a_line_id for update;
  if l.bill_id is not null then
    select * into b from bills where bill_id = l.bill_id for update;
    if exists (select 1 from doc_entries where bill_id = l.bill_id and doc_entry_id is distinct from l.doc_entry_id) then
      select jsonb_agg(jsonb_build_object(
               'id', e.doc_entry_id, 'name', e.name, 'entry_type_id', e.entry_type_id, 'total', e.amount,
               'nds', e.nds_sum, 'total_c', e.total_sum_c, 'nds_c', e.nds_sum_c, 'currency', e.currency,
               'rate', e.rate, 'value_sum', e.value_sum, 'value_name', e.value_name, 'sort_order', e.sort_order)
             order by e.sort_order, e.doc_entry_id)
        into v_entries
        from doc_entries e where e.bill_id = l.bill_id and e.doc_entry_id is distinct from l.doc_entry_id;
      perform bvx_bill_edit.save_bill(b.bill_id, b.client_id, b.contract_id, b.service_group_id, b.service_group_ids,
                                 b.doc_type_id, b.oper_code, b.currency, b.account_id, b.bill_group_id, b.bill_base,
                                 b.bill_number, b.remark, b.bill_date, b.begin_date, b.end_date, b.nds_usage,
                                 v_entries);
    else
      perform bvx_bill_edit.delete_bills(array[l.bill_id], 0);
      if exists (select 1 from bills where bill_id = l.bill_id) then
        perform raise_application_error(-20873,
          format('Документ %s не удаляется: у него есть вторичные документы', coalesce(b.bill_number, '#' || b.bill_id)));
      end if;
    end if;
  end if;
  update imp_bill_file_lines
     set process_state = ' ', process_msg = null, bill_id = null, doc_entry_id = null, client_id = null,
         contract_id = null, account_id = null
   where imp_bill_file_line_id = a_line_id;
end
$$;

create or replace procedure bvx_import_bills.cancel_process_file(a_imp_bill_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_line bigint;
begin
  perform bvx_rights.check('imp_bill_files', 'E');
  perform 1 from imp_bill_files where imp_bill_file_id = a_imp_bill_file_id for update;
  if not found then
    perform raise_application_error(-20874, format('Файл %s не найден', a_imp_bill_file_id));
  end if;
  for v_line in select imp_bill_file_line_id from imp_bill_file_lines
                 where imp_bill_file_id = a_imp_bill_file_id and process_state not in (' ', '.')
                 order by file_line_no desc, imp_bill_file_line_id desc loop
    call bvx_import_bills.undo_line(v_line);
  end loop;
  call bvx_import_bills.refresh_file(a_imp_bill_file_id);
end
$$;

create or replace procedure bvx_import_bills.delete_file(a_imp_bill_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('imp_bill_files', 'D');
  call bvx_import_bills.cancel_process_file(a_imp_bill_file_id);
  delete from imp_bill_files where imp_bill_file_id = a_imp_bill_file_id;
end
$$;

-- The line procedures: each acts only on a line whose state allows it and leaves the file's
-- counters as its lines now stand.
create or replace procedure bvx_import_bills.line_action(a_line_id bigint, a_action varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_file bigint;
  v_state char(1);
begin
  perform bvx_rights.check('imp_bill_files', 'E');
  select imp_bill_file_id, process_state into v_file, v_state
    from imp_bill_file_lines where imp_bill_file_line_id = a_line_id;
  if not found then
    perform raise_application_error(-20876, format('Строка %s не найдена', a_line_id));
  end if;
  perform 1 from imp_bill_files where imp_bill_file_id = v_file for update;
  if a_action = 'skip' and bvx_import_bills.can_process(v_state) then
    update imp_bill_file_lines set process_state = '.', process_msg = null where imp_bill_file_line_id = a_line_id;
  elsif a_action = 'unskip' and v_state = '.' then
    update imp_bill_file_lines set process_state = ' ', process_msg = null where imp_bill_file_line_id = a_line_id;
  elsif a_action = 'process' and bvx_import_bills.can_process(v_state) then
    call bvx_import_bills.run_line(a_line_id);
  elsif a_action = 'cancel' and v_state not in (' ', '.') then
    call bvx_import_bills.undo_line(a_line_id);
  end if;
  call bvx_import_bills.refresh_file(v_file);
end
$$;

create or replace procedure bvx_import_bills.line_mark_to_skip(a_imp_bill_file_line_id bigint)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call bvx_import_bills.line_action(a_imp_bill_file_line_id, 'skip'); end $$;
create or replace procedure bvx_import_bills.line_unmark_to_skip(a_imp_bill_file_line_id bigint)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call bvx_import_bills.line_action(a_imp_bill_file_line_id, 'unskip'); end $$;
create or replace procedure bvx_import_bills.process_file_line(a_imp_bill_file_line_id bigint)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call bvx_import_bills.line_action(a_imp_bill_file_line_id, 'process'); end $$;
create or replace procedure bvx_import_bills.cancel_process_file_line(a_imp_bill_file_line_id bigint)
language plpgsql security definer set search_path = brovix, oracle, pg_catalog, pg_temp
as $$ begin call bvx_import_bills.line_action(a_imp_bill_file_line_id, 'cancel'); end $$;

-- The standard method: the client by its code (else by its name when only one client has it),
-- the contract of that client by its number or export code (else its only contract), the
-- client's balance account in the line's currency (of the contract or of none). Lines of one
-- file with the same contract, number, type and dates make one document, one entry a line.
create or replace procedure bvx_imp_methods.standard(a_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  l imp_bill_file_lines%rowtype;
  m imp_bill_codes%rowtype;
  v_client bigint;
  v_contract bigint;
  v_account bigint;
  v_group bigint;
  v_type bigint;
  v_currency varchar;
  v_bill bigint;
  v_total numeric;
  v_nds numeric;
  v_entries jsonb;
  v_entry bigint;
  v_begin timestamp;
  v_end timestamp;
  b bills%rowtype;
begin
  select * into l from imp_bill_file_lines where imp_bill_file_line_id = a_line_id for update;
  select c.* into m from imp_bill_codes c join imp_bill_files f using (imp_bill_code_id)
   where f.imp_bill_file_id = l.imp_bill_file_id;
  select client_id into v_client from clients where upper(code) = upper(trim(l.client_code)) order by client_id limit 1;
  if v_client is null and nullif(trim(l.client_name), '') is not null then
    select min(client_id) into v_client from clients where name = trim(l.client_name)
    having count(*) = 1;
  end if;
  if v_client is null then
    update imp_bill_file_lines set process_state = 'C' where imp_bill_file_line_id = a_line_id;
    return;
  end if;
  select contract_id into v_contract from client_contracts
   where client_id = v_client
     and ((nullif(trim(l.contract_name), '') is not null and ident = trim(l.contract_name))
          or (nullif(trim(l.contract_code), '') is not null and export_code = trim(l.contract_code)))
   order by contract_id limit 1;
  if v_contract is null and nullif(trim(l.contract_name), '') is null and nullif(trim(l.contract_code), '') is null then
    select min(contract_id) into v_contract from client_contracts where client_id = v_client having count(*) = 1;
  end if;
  if v_contract is null then
    update imp_bill_file_lines set process_state = 'D', client_id = v_client where imp_bill_file_line_id = a_line_id;
    return;
  end if;
  v_currency := coalesce(nullif(trim(l.currency), ''), m.currency, 'RUB');
  select account_id into v_account from accounts
   where client_id = v_client and coalesce(contract_id, v_contract) = v_contract
     and coalesce(currency, v_currency) = v_currency
   order by (contract_id is null), account_id limit 1;
  if v_account is null then
    update imp_bill_file_lines set process_state = 'A', client_id = v_client, contract_id = v_contract
     where imp_bill_file_line_id = a_line_id;
    return;
  end if;
  select service_group_id into v_group from service_groups
   where contract_id = v_contract and inner_par_service_group_id is null order by service_group_id limit 1;
  if v_group is null then
    perform raise_application_error(-20877, 'У договора нет группы услуг');
  end if;
  select doc_type_id into v_type from doc_types
   where nullif(trim(l.bill_type), '') is not null and (upper(code) = upper(trim(l.bill_type)) or name = trim(l.bill_type))
   order by doc_type_id limit 1;
  v_type := coalesce(v_type, m.doc_type_id);
  if v_type is null then
    perform raise_application_error(-20878, 'Не определён тип документа');
  end if;
  v_total := coalesce(l.total_summ, l.summ_wo_vat + coalesce(l.vat_summ, 0));
  if v_total is null then
    perform raise_application_error(-20879, 'Не задана сумма строки');
  end if;
  v_nds := coalesce(l.vat_summ, v_total - l.summ_wo_vat, 0);
  v_begin := coalesce(l.bill_begin_dt, date_trunc('month', coalesce(l.bill_dt, localtimestamp(0))));
  v_end := coalesce(l.bill_end_dt, v_begin);

  -- The document made for an earlier line of this file with the same key.
  select o.bill_id into v_bill
    from imp_bill_file_lines o join bills x on x.bill_id = o.bill_id
   where o.imp_bill_file_id = l.imp_bill_file_id and o.imp_bill_file_line_id <> l.imp_bill_file_line_id
     and o.process_state = 'X' and x.contract_id = v_contract and x.doc_type_id = v_type
     and x.bill_number is not distinct from nullif(trim(l.bill_number), '')
     and x.begin_date = v_begin and x.end_date = v_end and nullif(trim(l.bill_number), '') is not null
   order by o.imp_bill_file_line_id limit 1;

  v_entries := jsonb_build_array(jsonb_build_object(
    'name', coalesce(nullif(trim(l.service_name), ''), 'Услуга'), 'total', v_total, 'nds', v_nds,
    'total_c', v_total, 'nds_c', v_nds, 'currency', v_currency, 'rate', 1, 'value_sum', l.be_value_sum,
    'value_name', l.be_value_name, 'sort_order', coalesce(l.file_line_no, 0)));
  if v_bill is null then
    v_bill := bvx_bill_edit.save_bill(0, v_client, v_contract, v_group, null, v_type,
                                 coalesce(nullif(trim(l.oper_code), ''), null), v_currency, v_account,
                                 m.bill_group_id, 'Импорт: ' || (select file_name from imp_bill_files
                                                                  where imp_bill_file_id = l.imp_bill_file_id),
                                 nullif(trim(l.bill_number), ''), null, coalesce(l.bill_dt, v_end), v_begin, v_end,
                                 1, v_entries);
  else
    select * into b from bills where bill_id = v_bill for update;
    select coalesce(jsonb_agg(jsonb_build_object(
             'id', e.doc_entry_id, 'name', e.name, 'entry_type_id', e.entry_type_id, 'total', e.amount,
             'nds', e.nds_sum, 'total_c', e.total_sum_c, 'nds_c', e.nds_sum_c, 'currency', e.currency,
             'rate', e.rate, 'value_sum', e.value_sum, 'value_name', e.value_name, 'sort_order', e.sort_order)
           order by e.sort_order, e.doc_entry_id), '[]'::jsonb) || v_entries
      into v_entries
      from doc_entries e where e.bill_id = v_bill;
    perform bvx_bill_edit.save_bill(b.bill_id, b.client_id, b.contract_id, b.service_group_id, b.service_group_ids,
                               b.doc_type_id, b.oper_code, b.currency, b.account_id, b.bill_group_id, b.bill_base,
                               b.bill_number, b.remark, b.bill_date, b.begin_date, b.end_date, b.nds_usage, v_entries);
  end if;
  select max(e.doc_entry_id) into v_entry from doc_entries e
   where e.bill_id = v_bill
     and not exists (select 1 from imp_bill_file_lines o where o.doc_entry_id = e.doc_entry_id);
  update imp_bill_file_lines
     set process_state = 'X', process_msg = null, client_id = v_client, contract_id = v_contract,
         account_id = v_account, bill_id = v_bill, doc_entry_id = v_entry
   where imp_bill_file_line_id = a_line_id;
end
$$;
-- Run for its method by the file's processing (bvx_import_bills.run_line), never called by hand.
revoke execute on procedure bvx_imp_methods.standard(bigint) from public, brovix_staff, brovix_shell_runner, brovix_accounts;
