-- The credit limit of an account's scheme in force on the date: the account's own row, whose empty
-- value stands for the default, else the default row; none is 0. In plpgsql, so that its query
-- keeps its plan when the debtor test asks it per account (an SQL function was planned again on
-- every call there).
create or replace function zntrs_account_qty_limit(a_account_id bigint, a_payment_scheme_id bigint, a_on_date timestamp)
returns numeric
language plpgsql stable
as $$
begin
  return coalesce(
    (select l.qty_lmt from zntrs_acc_qty_lmt l
      where l.account_id = a_account_id and l.payment_scheme_id = coalesce(a_payment_scheme_id, 1)
        and l.on_date <= coalesce(a_on_date, localtimestamp(0))
      order by l.on_date desc limit 1),
    (select l.qty_lmt from zntrs_acc_qty_lmt l
      where l.account_id is null and l.payment_scheme_id = coalesce(a_payment_scheme_id, 1)
        and l.on_date <= coalesce(a_on_date, localtimestamp(0))
      order by l.on_date desc limit 1),
    0);
end
$$;
