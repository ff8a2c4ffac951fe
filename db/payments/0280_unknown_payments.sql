-- Keeps a line of a payment file that matches nothing as an unidentified payment, and marks the
-- line as settled so that it is not booked from the file as well.
create or replace function bvx_cashdesk.keep_as_unknown(a_line_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  l payment_file_lines%rowtype;
  f payment_files%rowtype;
  a_unknown_id bigint;
begin
  perform bvx_rights.check('payment_file_lines', 'E');
  call import_payments.check_line_editable(a_line_id);
  select * into l from payment_file_lines where payment_file_line_id = a_line_id for update;
  if not found then
    perform raise_application_error(-20834, format('Строка файла платежей %s не найдена', a_line_id));
  end if;
  if l.payment_doc_id is not null or not import_payments.line_is_open(l.process_type) then
    perform raise_application_error(-20835, 'Платёж по этой строке уже зачтён или строка помечена');
  end if;
  if l.summ is null or l.summ <= 0 then
    perform raise_application_error(-20570, 'Сумма платежа должна быть больше нуля');
  end if;
  select * into f from payment_files where payment_file_id = l.payment_file_id;
  insert into unknown_payment_docs (payment_dt, payment_sum, currency, name, payment_code, transaction_no)
  values (coalesce(l.create_dt, l.oper_dt, localtimestamp(0)), l.summ, coalesce(f.currency, 'RUB'),
          left(concat_ws('; ', nullif(trim(l.fio), ''), nullif(trim(l.account_no), ''), nullif(trim(l.payment_info), '')), 1000),
          f.payment_code, case when l.reestr_num ~ '^[0-9]{1,18}$' then l.reestr_num::bigint end)
  returning unknown_payment_doc_id into a_unknown_id;
  update payment_file_lines set process_type = '.', err_msg = 'Оставлен как ошибочный платёж № ' || a_unknown_id
   where payment_file_line_id = a_line_id;
  call import_payments.update_err_count(l.payment_file_id);
  return a_unknown_id;
end
$$;

grant execute on function bvx_cashdesk.keep_as_unknown(bigint) to brovix_staff;
