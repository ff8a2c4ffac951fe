-- The state of a payment's latest fiscal document of a kind (0 the receipt, 1 its return);
-- null when it has none.
create or replace function get_payment_doc_fiscal_status(a_payment_doc_id bigint, a_canceled bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select fd.status from fiscal_docs fd
   where fd.payment_doc_id = a_payment_doc_id and fd.canceled = a_canceled
   order by fd.create_dt desc, fd.fiscal_doc_id desc
   limit 1
$$;
grant execute on function get_payment_doc_fiscal_status(bigint, bigint) to brovix_staff;
