-- 1 for a line that "Скрыть успешные" keeps in view: every line not processed successfully.
create or replace function bvx_import_bills.need_process_line(a_state varchar)
returns bigint
language sql immutable
as $$ select case when a_state = 'X' then 0 else 1 end::bigint $$;

-- Whether a line in this state may be processed (or marked to skip): not marked, not processed,
-- not failed with an error that only its cancelling clears.
create or replace function bvx_import_bills.can_process(a_state varchar)
returns boolean
language sql immutable
as $$ select coalesce(a_state, ' ') not in ('.', 'X', 'x') $$;

-- A new file with its lines, in the state "not processed"; the id of the file. The lines are a
-- json array of objects named as the columns of imp_bill_file_lines; unknown names are ignored.
create or replace function bvx_import_bills.add_file(a_imp_bill_code_id bigint, a_file_name varchar,
                                                     a_file_dt timestamp, a_lines jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
  v_cnt bigint;
begin
  perform bvx_rights.check('imp_bill_files', 'C');
  if not exists (select 1 from imp_bill_codes where imp_bill_code_id = a_imp_bill_code_id) then
    perform raise_application_error(-20870, 'Укажите "Метод"');
  end if;
  if coalesce(trim(a_file_name), '') = '' then
    perform raise_application_error(-20871, 'Не задано имя файла');
  end if;
  if a_lines is null or jsonb_typeof(a_lines) <> 'array' then
    perform raise_application_error(-20872, 'Строки файла переданы не списком');
  end if;
  v_cnt := jsonb_array_length(a_lines);
  insert into imp_bill_files (imp_bill_code_id, file_name, file_dt, cnt, personal_id)
  values (a_imp_bill_code_id, left(a_file_name, 256), a_file_dt, v_cnt, bvx_current_personal_id())
  returning imp_bill_file_id into v_id;
  insert into imp_bill_file_lines (
    imp_bill_file_id, file_line_no, client_guid, client_name, client_code, contract_guid, contract_name,
    contract_code, contract_date, bill_dt, bill_begin_dt, bill_end_dt, bill_number, invoice_number, act_number,
    service_name, currency, summ_wo_vat, vat_summ, total_summ, be_sum, be_value_sum, be_value_name, oper_code,
    bill_type, f01, f02, f03, f04, f05, f06, f07, f08, f09)
  select v_id, coalesce(l.file_line_no, n), l.client_guid, l.client_name, l.client_code, l.contract_guid,
         l.contract_name, l.contract_code, l.contract_date, l.bill_dt, l.bill_begin_dt, l.bill_end_dt, l.bill_number,
         l.invoice_number, l.act_number, l.service_name, upper(l.currency), l.summ_wo_vat, l.vat_summ, l.total_summ,
         l.be_sum, l.be_value_sum, l.be_value_name, l.oper_code, l.bill_type, l.f01, l.f02, l.f03, l.f04, l.f05,
         l.f06, l.f07, l.f08, l.f09
    from jsonb_array_elements(a_lines) with ordinality as e(j, n)
   cross join lateral jsonb_populate_record(null::imp_bill_file_lines, e.j) l;
  return v_id;
end
$$;

-- The counters and the state of a file from its lines. Lines whose document was deleted by hand
-- after processing turn to "z".
create or replace procedure bvx_import_bills.refresh_file(a_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_cnt bigint;
  v_skp bigint;
  v_err bigint;
  v_ok bigint;
  v_del bigint;
  v_new bigint;
  v_state char(1);
begin
  perform bvx_rights.check('imp_bill_files', 'E');
  update imp_bill_file_lines
     set process_state = 'z', del_cnt = del_cnt + 1, process_msg = null, doc_entry_id = null
   where imp_bill_file_id = a_file_id and process_state = 'X' and (bill_id is null or doc_entry_id is null);
  select count(*), count(*) filter (where process_state = '.'),
         count(*) filter (where process_state not in (' ', '.', 'X')),
         count(*) filter (where process_state = 'X'), coalesce(sum(del_cnt), 0),
         count(*) filter (where process_state = ' ')
    into v_cnt, v_skp, v_err, v_ok, v_del, v_new
    from imp_bill_file_lines where imp_bill_file_id = a_file_id;
  v_state := case when v_ok = 0 and v_err = 0 then ' '
                  when exists (select 1 from imp_bill_file_lines where imp_bill_file_id = a_file_id and process_state = 'z')
                    then 'z'
                  when v_err = 0 and v_new = 0 then 'X'
                  when v_ok = 0 then 'x'
                  else 'E' end;
  update imp_bill_files
     set cnt = v_cnt, skp_cnt = v_skp, err_cnt = v_err, del_cnt = v_del, process_state = v_state,
         process_dt = case when v_state = ' ' then null else localtimestamp(0) end,
         process_msg = case when v_state = ' ' then null
                            else format('Обработано строк: %s, пропущено: %s, с ошибками: %s', v_ok, v_skp, v_err) end
   where imp_bill_file_id = a_file_id;
end
$$;

-- Processes one line by its method's procedure, which leaves the line's state. A failure of the
-- procedure takes back what it did and leaves the line in "x" with the message.
create or replace procedure bvx_import_bills.run_line(a_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_method varchar;
  v_proc name;
  v_state char(1);
begin
  perform bvx_rights.check('imp_bill_files', 'E');
  select c.p_method into v_method
    from imp_bill_file_lines l join imp_bill_files f using (imp_bill_file_id)
    join imp_bill_codes c using (imp_bill_code_id)
   where l.imp_bill_file_line_id = a_line_id;
  select p.proname into v_proc
    from pg_proc p
   where p.pronamespace = 'bvx_imp_methods'::regnamespace and p.prokind = 'p'
     and p.proname = lower(trim(v_method)) and p.pronargs = 1 and p.proargtypes[0] = 'bigint'::regtype;
  if v_proc is null then
    update imp_bill_file_lines set process_state = 'U', process_msg = null where imp_bill_file_line_id = a_line_id;
    return;
  end if;
  update imp_bill_file_lines set process_state = ' ', process_msg = null where imp_bill_file_line_id = a_line_id;
  begin
    execute format('call bvx_imp_methods.%I($1)', v_proc) using a_line_id;
  exception when others then
    update imp_bill_file_lines set process_state = 'x', process_msg = left(sqlerrm, 4000), bill_id = null,
           doc_entry_id = null
     where imp_bill_file_line_id = a_line_id;
    return;
  end;
  select process_state into v_state from imp_bill_file_lines where imp_bill_file_line_id = a_line_id;
  if v_state = ' ' then
    update imp_bill_file_lines set process_state = 'u' where imp_bill_file_line_id = a_line_id;
  end if;
end
$$;

create or replace procedure bvx_import_bills.process_file(a_imp_bill_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_state char(1);
  v_line bigint;
begin
  perform bvx_rights.check('imp_bill_files', 'E');
  -- A second user on the same file is told at once instead of waiting for the first to finish.
  begin
    select process_state into v_state from imp_bill_files where imp_bill_file_id = a_imp_bill_file_id
       for update nowait;
  exception when lock_not_available then
    perform raise_application_error(-20880, 'Файл сейчас обрабатывает другой пользователь');
  end;
  if v_state is null then
    perform raise_application_error(-20874, format('Файл %s не найден', a_imp_bill_file_id));
  end if;
  if v_state = 'X' then
    perform raise_application_error(-20875, 'Файл уже обработан');
  end if;
  for v_line in select imp_bill_file_line_id from imp_bill_file_lines
                 where imp_bill_file_id = a_imp_bill_file_id and bvx_import_bills.can_process(process_state)
                 order by file_line_no, imp_bill_file_line_id loop
    call bvx_import_bills.run_line(v_line);
  end loop;
  call bvx_import_bills.refresh_file(a_imp_bill_file_id);
end
$$;
