-- A payment whose receipt the fiscal register did not take at the cash desk is marked as not
-- fiscalised: a failed fiscal document with the register's message, which the fiscal documents
-- list shows and payment_doc_reg_fiscal queues again. A payment that has a receipt queued or
-- made is refused, so that a failure is never written over work that was done.
create or replace procedure bvx_cashdesk.payment_doc_fiscal_failed(a_payment_doc_id bigint, a_error varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_status varchar;
begin
  perform bvx_rights.check('payment_docs:ecr', 'C');
  perform 1 from payment_docs pd where pd.payment_doc_id = a_payment_doc_id for update;
  if not found then
    perform raise_application_error(-20653, format('Платёж %s не найден', a_payment_doc_id));
  end if;
  select fd.status into v_status
    from fiscal_docs fd
   where fd.payment_doc_id = a_payment_doc_id
     and fd.canceled = 0
   order by fd.create_dt desc, fd.fiscal_doc_id desc
   limit 1;
  if found and v_status is distinct from 'fail' then
    perform raise_application_error(-20655,
      format('Чек платежа %s уже передан на фискализацию (%s)', a_payment_doc_id, v_status));
  end if;
  insert into fiscal_docs (payment_doc_id, canceled, status, error, status_dt)
  values (a_payment_doc_id, 0, 'fail',
          left(coalesce(nullif(trim(a_error), ''), 'Чек не зарегистрирован в ККМ'), 4000), localtimestamp(0));
end
$$;

revoke execute on procedure bvx_cashdesk.payment_doc_fiscal_failed(bigint, varchar) from public;

grant execute on procedure bvx_cashdesk.payment_doc_fiscal_failed(bigint, varchar) to brovix_staff;
