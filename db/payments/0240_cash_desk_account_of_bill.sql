-- Whether a bill's payment goes on its account (1) rather than on the bill (0): its payment
-- plan says so; no plan, or a plan without the mark, pays the bill.
create or replace function bvx_cashdesk.bill_no_reg_account(a_bill_id bigint)
returns integer
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce((select pp.no_reg_account
                     from bills b join payment_plans pp on pp.payment_plan_id = b.payment_plan_id
                    where b.bill_id = a_bill_id), 0)
$$;

grant execute on function bvx_cashdesk.bill_no_reg_account(bigint) to brovix_staff;
