-- Removes the payment a line made and opens the line again ("Z"); removing payments is the
-- right to delete payments, and a payment bound to bills or fiscalised stays.
create or replace procedure bvx_cashdesk.clear_links(a_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  l payment_file_lines%rowtype;
begin
  perform bvx_rights.check('payment_file_lines', 'E');
  call import_payments.check_line_editable(a_line_id);
  select * into l from payment_file_lines where payment_file_line_id = a_line_id for update;
  if not found then
    perform raise_application_error(-20834, format('Строка файла платежей %s не найдена', a_line_id));
  end if;
  if l.payment_doc_id is not null then
    perform bvx_rights.check('payment_cancel', 'D');
    perform 1 from accounts where account_id = (select account_id from payment_docs where payment_doc_id = l.payment_doc_id)
       for update;
    if exists (select 1 from payment_bill_links where payment_doc_id = l.payment_doc_id) then
      perform raise_application_error(-20839, 'Платёж строки привязан к счетам: сначала отвяжите его');
    end if;
    if exists (select 1 from fiscal_docs fd where fd.payment_doc_id = l.payment_doc_id and fd.status <> 'fail') then
      perform raise_application_error(-20760, 'Платёж фискализирован: он остаётся, удалить его нельзя');
    end if;
    delete from joper where payment_doc_id = l.payment_doc_id;
    delete from payment_docs where payment_doc_id = l.payment_doc_id;
  end if;
  update payment_file_lines set process_type = case when l.payment_doc_id is not null then 'Z' end,
         err_msg = null, payment_doc_id = null
   where payment_file_line_id = a_line_id;
  call import_payments.update_err_count(l.payment_file_id);
end
$$;
grant execute on procedure import_payments.process_file(bigint), import_payments.process_file_line(bigint),
                           import_payments.reg_imp_payment(bigint, bigint, varchar, bigint),
                           import_payments.mark_non_payment(bigint), bvx_cashdesk.clear_links(bigint),
                           import_payments.delete_file(bigint), import_payments.run_analysis(bigint, bigint)
  to brovix_staff;
