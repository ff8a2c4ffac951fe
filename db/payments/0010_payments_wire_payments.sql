-- The resource card's payments, under its own right: a sum above zero is booked as every payment,
-- one below zero is taken back from the account as a debit document, paid by what the account
-- holds and owed for the rest. The card sends no zero; the server books nothing for one and says
-- so.
create or replace procedure bvx_add_account_payment(a_account_id bigint, a_qty_sum numeric,
                                                    a_oper_dt timestamp, a_remark varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('wires_add_payment', 'C');
  if a_qty_sum in ('NaN', 'Infinity', '-Infinity') then
    perform raise_application_error(-20582, 'Сумма платежа должна быть конечным числом');
  end if;
  if a_qty_sum is null or a_qty_sum = 0 then
    perform raise_application_error(-20440, 'Сумма платежа не указана');
  end if;
  if a_qty_sum < 0 then
    perform bvx_payments.book_debit_doc(a_account_id, a_oper_dt, a_remark, -a_qty_sum, false);
  else
    perform bvx_payments.book(a_account_id, a_oper_dt, a_qty_sum,
                              (select currency from accounts where account_id = a_account_id), '1', a_remark,
                              true, false, null, 0, null);
  end if;
end
$$;
